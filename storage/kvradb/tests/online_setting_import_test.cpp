// Import of DAISY Online library servers from "OnlineSetting.ini" fixtures.
#include "app/text/cp1251_convert.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Each test writes an ini file into a temporary device tree, imports it with append_online_setting
// and compares the rows of inet_libraries through a probe connection. The fixture also replaces
// the speech hook with one that collects the spoken texts, and puts the earlier hook back
// afterwards. The second argument of the import silences speech, so tests that pass true look at
// rows and logs, and those that pass false also check what was said. The database must be open
// before an import, which SetUp ensures.
const char* const kIni = "/External Card/OnlineSetting.ini";

class OnlineSettingImport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(m_wrapper->getDatabase(), nullptr);
    // The hook receives Windows-1251 text, which is converted here so that it can be compared with
    // the UTF-8 literals in the tests. The lambda holds a pointer to the fixture, so it must be
    // uninstalled before the fixture is destroyed.
    m_previous = db_hooks_set_say_text([this](const std::string& text) {
      m_spoken.push_back(cp1251_to_utf8_str(text));
    });
  }
  void TearDown() override { db_hooks_set_say_text(m_previous); }

  // "address|service|issued|name|user|password" of every library, by address.
  std::vector<std::string> libraries() {
    cDbProbe probe(m_root);
    // Sorting by address makes the result independent of the import order. In SQLite a NULL
    // operand makes the whole || expression NULL, so a complete line also proves that none of its
    // columns is NULL.
    return probe.rows("SELECT server_address || '|' || service_type || '|' || issued_type || "
                      "'|' || server_name || '|' || user_name || '|' || password "
                      "FROM inet_libraries ORDER BY server_address");
  }

  cTempDeviceRoot m_root;
  cCompexDbWrapper* m_wrapper = cCompexDbWrapper::getInstance();
  std::vector<std::string> m_spoken;
  DbSayTextHook m_previous;
};

TEST_F(OnlineSettingImport, FixturesImportAsTheyShould) {
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"two numbered entries in one section",
       "[Common]\nONLINE_SERVICE_SETTING_TOTAL=2\n[OnlineServiceSetting]\n"
       "SERVER_NAME=First\nSERVER_ADDRESS=HTTP://Lib.Example.ORG/\nSERVER_UID=u1\n"
       "SERVER_PASS=p1\nISSUED_TYPE=1\nDAISY_ONLINE_SERVICE_TYPE=2\n"
       "SERVER_NAME_1=Second\nSERVER_ADDRESS_1=http://two.example\n",
       {"http://lib.example.org|2|1|First|u1|p1", "http://two.example|0|0|Second||"}},
      {"no address, hexadecimal total, keys in any case",
       "[common]\nonline_service_setting_total=0x1\n[ONLINESERVICESETTING]\nserver_name=Nameless\n",
       {"unknown|0|0|Nameless||"}},
      {"Windows-1251 name", "[Common]\nONLINE_SERVICE_SETTING_TOTAL=1\n[OnlineServiceSetting]\n"
       "SERVER_ADDRESS=http://ru\nSERVER_NAME=" + utf8_to_cp1251_str("Библиотека") + "\n",
       {"http://ru|0|0|Библиотека||"}},
      {"apostrophes stay values",
       "[Common]\nONLINE_SERVICE_SETTING_TOTAL=1\n[OnlineServiceSetting]\n"
       "SERVER_ADDRESS=http://q\nSERVER_NAME=O'Brien's\nSERVER_PASS=a'); DROP TABLE x; --\n",
       {"http://q|0|0|O'Brien's||a'); DROP TABLE x; --"}},
      {"no total", "[OnlineServiceSetting]\nSERVER_ADDRESS=http://ignored\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database, so rows from the case before would otherwise show up in the
    // comparison.
    ASSERT_TRUE(m_wrapper->execute("DELETE FROM [inet_libraries]", "test"));
    m_root.writeFile(kIni, c.ini);
    EXPECT_TRUE(m_wrapper->append_online_setting(kIni, true));
    EXPECT_THAT(libraries(), ElementsAreArray(c.rows));
  }
  EXPECT_TRUE(m_spoken.empty());
}

TEST_F(OnlineSettingImport, EachAddedServerIsSpokenUnlessQuiet) {
  m_root.writeFile(kIni, "[Common]\nONLINE_SERVICE_SETTING_TOTAL=2\n[OnlineServiceSetting]\n"
                         "SERVER_NAME=" + utf8_to_cp1251_str("Первая") +
                         "\nSERVER_ADDRESS=http://a\nSERVER_NAME_1=B\nSERVER_ADDRESS_1=http://b\n");
  // The name is stored in the file as Windows-1251 and must reach the speech hook intact. There is
  // one message per server, in the order of the entries.
  EXPECT_TRUE(m_wrapper->append_online_setting(kIni, false));
  EXPECT_THAT(m_spoken, ElementsAre("Сервер библиотеки Первая добавлен успешно",
                                    "Сервер библиотеки B добавлен успешно"));
}

TEST_F(OnlineSettingImport, MissingFileWritesNothing) {
  EXPECT_FALSE(m_wrapper->append_online_setting("/External Card/none.ini", false));
  EXPECT_TRUE(libraries().empty());
  EXPECT_TRUE(m_spoken.empty());
}

TEST_F(OnlineSettingImport, HugeTotalIsCappedAndSecretsStayOutOfTheLog) {
  cLogCapture log;
  // Counting starts with the entry without a suffix, so suffix _99 marks the hundredth entry and
  // _100 lies beyond the limit.
  m_root.writeFile(kIni, "[Common]\nONLINE_SERVICE_SETTING_TOTAL=2000000000\n"
                         "[OnlineServiceSetting]\nSERVER_ADDRESS=http://a\nSERVER_UID=me\n"
                         "SERVER_PASS=Top$ecret\nSERVER_ADDRESS_99=http://last\n"
                         "SERVER_ADDRESS_100=http://beyond\n");
  EXPECT_TRUE(m_wrapper->append_online_setting(kIni, true));
  // Entries without an address all land on "unknown"; the hundredth entry is the last read.
  EXPECT_THAT(libraries(), ElementsAre("http://a|0|0||me|Top$ecret", "http://last|0|0|||",
                                       "unknown|0|0|||"));
  // The log shows the total as the file gives it, not the capped number.
  EXPECT_TRUE(log.contains("cCompexDbWrapper::append_online_setting: 2000000000 libraries in "));
  EXPECT_FALSE(log.contains("Top$ecret"));
}

TEST_F(OnlineSettingImport, AFailedRowIsLoggedAndTheNextOneStillImported) {
  cDbProbe probe(m_root);
  // The trigger refuses only this one address, so the first entry fails and the second can go
  // through.
  probe.run("CREATE TRIGGER refuse BEFORE INSERT ON inet_libraries "
            "WHEN NEW.server_address = 'http://bad' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  m_root.writeFile(kIni, "[Common]\nONLINE_SERVICE_SETTING_TOTAL=2\n[OnlineServiceSetting]\n"
                         "SERVER_ADDRESS=http://bad\nSERVER_PASS=hidden1\n"
                         "SERVER_ADDRESS_1=http://good\n");
  cLogCapture log;
  // The result is still true: it does not tell the caller that a row was refused.
  EXPECT_TRUE(m_wrapper->append_online_setting(kIni, false));
  EXPECT_THAT(libraries(), ElementsAre("http://good|0|0|||"));
  // Only the stored server is announced. It has no name, which leaves two spaces in a row in the
  // message.
  EXPECT_THAT(m_spoken, ElementsAre("Сервер библиотеки  добавлен успешно"));
  const std::string errorLog = m_root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG");
  EXPECT_THAT(errorLog, ::testing::HasSubstr("cCompexDbWrapper::append_online_setting"));
  EXPECT_THAT(errorLog, ::testing::HasSubstr("error: refused"));
  // The password of the refused row must appear neither in the captured log nor in the error file,
  // even though the failure itself is reported there.
  EXPECT_FALSE(log.contains("hidden1"));
  EXPECT_THAT(errorLog, ::testing::Not(::testing::HasSubstr("hidden1")));
}

}  // namespace
