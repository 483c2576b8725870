// Secrets planted where the program finds them (the proxy login on the card, a Wi-Fi key and a
// library login in books2.db, a login and a token in a library address) reach neither the log, at
// its most detailed level, nor the transcript, through start-up and the proxy import.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kSecrets = {"ProxyUser7", "ProxyPw9x", "WifiKey77x", "LibUser5x",
                                           "LibPw55x",   "UrlPw3x",   "Tok3nValue"};

// The tables as the program makes them, so that its own schema finds them in place.
const char kPlantSql[] =
    "CREATE TABLE IF NOT EXISTS [wifi_preffered] "
    "([cnt] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [ssid] CHAR(32) NOT NULL, "
    "[security] SMALLINT NULL, [encrypt] SMALLINT NULL, [key] CHAR(64) NOT NULL, "
    "[last_connected] INTEGER NULL);"
    "INSERT INTO [wifi_preffered] (ssid, security, encrypt, key, last_connected) "
    "VALUES ('HomeNet', 4, 4, 'WifiKey77x', 1);"
    "CREATE TABLE IF NOT EXISTS [inet_libraries] ([server_address] TEXT NOT NULL ON CONFLICT "
    "REPLACE, [service_type] INTEGER, [issued_type] INTEGER, [server_name] TEXT, "
    "[user_name] TEXT NOT NULL, [password] TEXT NOT NULL, "
    "CONSTRAINT [] PRIMARY KEY ([server_address]));"
    "INSERT INTO [inet_libraries] VALUES "
    "('http://LibUser5x:UrlPw3x@lib.example:83/service?id=2&token=Tok3nValue', 1, 1, 'Library', "
    "'LibUser5x', 'LibPw55x');";

}  // namespace

TEST(Secrets, NeverReachTheLogOrTheTranscript)
{
  cVocamorProcess vocamor;
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "5");
  vocamor.root.writeFile("/External Card/proxy.ini", "[Proxy]\nhost=ProxyUser7:ProxyPw9x@10.1.2.3:3128\n");
  ASSERT_TRUE(vocamor.setSetting("control_mode", 1));
  ASSERT_TRUE(vocamor.runSql(kPlantSql));

  // A clock before the build time makes the start-up announce the time it sets: the board link
  // is up by then and the cycle has not begun, so a key pressed now is held as it begins.
  vocamor.setBoardTime("2020-01-01 10:00:00");
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_DEFAULT_TIME_SET"));
  ASSERT_EQ(vocamor.control.command("press up"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
  ASSERT_EQ(vocamor.control.command("release"), "OK");
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_DONE"));
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_SIVRA_READY"));

  ASSERT_EQ(vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
  ASSERT_EQ(vocamor.control.command("press function+play"), "OK");
  ASSERT_EQ(vocamor.waitExit(), 2);

  const std::vector<std::string> lines = vocamor.transcript.allLines();
  // The offer was spoken (the fixed text and the endpoint, each hidden), then its question.
  bool offered = false;
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    offered =
        offered || (lines[i] == "***" && lines[i + 1] == "***" && lines[i + 2].rfind("MSGID_CONFIRM_PLEASE", 0) == 0);
  EXPECT_TRUE(offered);

  const std::string log = vocamor.logText();
  // The whole text, login included, went to the web client.
  EXPECT_NE(log.find("import_proxy_ini: proxy set (34 characters)"), std::string::npos);
  EXPECT_NE(log.find("cComplexPhrase::_flush: ***"), std::string::npos);
  for (const std::string& secret : kSecrets) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
    for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << secret << ": " << line;
  }
}
