// The pocket router's status against a fake router on the gateway: the login form, the
// status query, every answer the router gives and every way the request can fail.
#include "connectivity/router/RouterMF920U.h"
#include "connectivity/router/router_answers.h"
#include "connectivity/router/tests/router_fixture.h"

#include <gtest/gtest.h>

using namespace router_test;

namespace {

class RouterStatus : public cRouterTest {};

}  // namespace

// One report makes two requests in a fixed order: the login POST, then the status GET that carries
// the login's cookie. The rest of the test checks both down to their headers.
TEST_F(RouterStatus, LogsInWithTheFormAndQueriesTheStatusWithItsCookie)
{
  // The rssi is empty and only lte_rsrp is given, so the one level spoken is the second kind,
  // which has a pause between ROUTER_NETWORK_LEVEL and the word.
  m_fake.statusAnswer(200, statusJson("modem_init_complete", "LTE", "", "-93", "80"));
  const Ids said = report(true);
  const auto requests = m_fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/goform/goform_set_cmd_process");
  // The password is sent as Base64 and then form-escaped: "Pz8+Pw==" becomes "Pz8%2BPw%3D%3D". An
  // unescaped "+" would be read as a space by a form decoder.
  EXPECT_EQ(requests[0].body, "goformId=LOGIN&isTest=false&password=Pz8%2BPw%3D%3D");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].referer, "http://" + m_fake.gateway() + "/index.html");
  EXPECT_EQ(requests[0].requestedWith, "XMLHttpRequest");
  EXPECT_EQ(requests[1].method, "GET");
  // The commas inside the cmd value are escaped as %2C, while the "&" between the parameters stays
  // plain.
  EXPECT_EQ(requests[1].target,
            "/goform/goform_get_cmd_process?cmd=modem_main_state%2Cnetwork_type%2Cnetwork_provider%2Crssi%2Crscp%2C"
            "lte_rsrp%2Cbattery_value&isTest=false&multi_data=1");
  EXPECT_EQ(requests[1].referer, "http://" + m_fake.gateway() + "/index.html");
  EXPECT_EQ(requests[1].cookie, "stok=session42");
  EXPECT_EQ(said, (Ids{"ROUTER_BATLEVEL", "80", "PERCENT3", "silence", "text:Тип мобильного подключения эл тэ йе",
                       "silence", "ROUTER_NETWORK_LEVEL", "silence", "WEAK", "silence"}));
  // The cookie jar outlives the request.
  EXPECT_NE(m_root.readFile("/Internal Card/RUNTIME/zte_cookie.txt").find("session42"), std::string::npos);
}

TEST_F(RouterStatus, ThePasswordNeverReachesTheLog)
{
  m_fake.statusAnswer(200, statusJson("modem_init_complete", "LTE", "-60", "", "50"));
  report(true);
  // Two requests prove that the login with the password really took place; without that the search
  // below could pass on a log that never had a chance to hold it.
  ASSERT_EQ(m_fake.requests().size(), 2u);
  for (const auto& line : m_log.lines()) {
    EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
    // "Pz8" begins both the Base64 text and its form-escaped version, so this one search covers
    // the two.
    EXPECT_EQ(line.text.find("Pz8"), std::string::npos) << line.text;
  }
  EXPECT_TRUE(m_log.contains("RouterMF920U::_read_password_from_db: admin found in database"));
}

// A login counts as successful when its result is 0, as text or as a number, with the key in
// another case or with spaces around the digit. Any other result in valid JSON ends the full
// report in silence, whereas an empty or non-JSON body is told as PARSE_ERROR.
TEST_F(RouterStatus, TheLoginResultDecides)
{
  m_fake.statusAnswer(200, statusJson("modem_init_complete", "LTE", "-50", "", "100"));
  const struct {
    const char* body;
    bool loggedIn;
    Ids said;
  } cases[] = {
      {R"({"result":"0"})", true, {"ROUTER_BATLEVEL", "100", "PERCENT3", "silence"}},
      {R"({"result":0})", true, {"ROUTER_BATLEVEL", "100", "PERCENT3", "silence"}},
      {R"({"RESULT":" 0 "})", true, {"ROUTER_BATLEVEL", "100", "PERCENT3", "silence"}},
      {R"({"result":"3"})", false, {}},
      {R"({"result":3})", false, {}},
      {R"({"result":"failure"})", false, {}},
      {R"({"result":true})", false, {}},
      {R"({"answer":"0"})", false, {}},
      {"", false, {"PARSE_ERROR", "silence"}},
      {"<html>login</html>", false, {"PARSE_ERROR", "silence"}},
  };
  for (const auto& c : cases) {
    m_fake.loginAnswer(200, c.body);
    // The fake keeps its requests from row to row, so the difference is what counts: 2 for login
    // and status, 1 when the report stopped after the login.
    const size_t before = m_fake.requests().size();
    Ids said = report(true);
    // Only the battery part of a successful report matters here.
    if (said.size() > 4) said.resize(4);
    EXPECT_EQ(said, c.said) << c.body;
    EXPECT_EQ(m_fake.requests().size() - before, c.loggedIn ? 2u : 1u) << c.body;
  }
  EXPECT_TRUE(m_log.contains("RouterMF920U::_login: \xee\xf8\xe8\xe1\xea\xe0 \xf0\xe0\xe7\xe1\xee\xf0\xe0 \xee\xf2\xe2\xe5\xf2\xe0 <html>login</html>"));
}

// The rows also show which field wins. A missing SIM is told although the same answer has a
// network type and two levels, and a missing or limited service likewise hides the levels.
TEST_F(RouterStatus, EachRouterStateIsToldInFullAndOnlyTheSignalInShort)
{
  // With both levels present, rssi comes first and lte_rsrp second: -91 gives STRONG, then -102
  // gives VERY_WEAK after an extra pause. An empty level is left out. In the last row the numeric
  // rssi counts as absent because it is not a string, "lte" matches in lower case, and the absent
  // battery value is spoken as unknown.
  const struct {
    const char* name;
    std::string answer;
    Ids full;
    Ids brief;
  } cases[] = {
      {"no SIM", statusJson("modem_sim_undetected", "LTE", "-50", "-50", "40"),
       {"ROUTER_BATLEVEL", "40", "PERCENT3", "silence", "ROUTER_NOSIMCARD", "silence"}, {}},
      {"no service", statusJson("modem_init_complete", "NO_SERVICE", "-50", "", "40"),
       {"ROUTER_BATLEVEL", "40", "PERCENT3", "silence", "ROUTER_NOCONNECTION", "silence"}, {}},
      {"limited service", statusJson("modem_init_complete", "Limited Service", "-50", "", "40"),
       {"ROUTER_BATLEVEL", "40", "PERCENT3", "silence", "ROUTER_LIMITEDSERVICE"}, {}},
      {"LTE with both levels", statusJson("modem_init_complete", "LTE", "-91", "-102", "40"),
       {"ROUTER_BATLEVEL", "40", "PERCENT3", "silence", "text:Тип мобильного подключения эл тэ йе", "silence",
        "ROUTER_NETWORK_LEVEL", "STRONG", "silence", "ROUTER_NETWORK_LEVEL", "silence", "VERY_WEAK", "silence"},
       {"ROUTER_NETWORK_LEVEL", "STRONG", "silence", "ROUTER_NETWORK_LEVEL", "silence", "VERY_WEAK", "silence"}},
      {"another network type", statusJson("modem_init_complete", "WCDMA", "-90", "", "40"),
       {"ROUTER_BATLEVEL", "40", "PERCENT3", "silence",
        "text:Неизвестный тип мобильного подключения. Пожалуйста, отправьте разработчикам информацию о работе плеера",
        "silence", "ROUTER_NETWORK_LEVEL", "VERY_STRONG", "silence"},
       {"ROUTER_NETWORK_LEVEL", "VERY_STRONG", "silence"}},
      {"empty battery", statusJson("modem_init_complete", "LTE", "", "", ""),
       {"ROUTER_BATLEVEL", "text:неизвестен", "silence", "text:Тип мобильного подключения эл тэ йе", "silence"}, {}},
      {"missing and mistyped fields", R"({"modem_main_state":"modem_init_complete","network_type":"lte","rssi":-70})",
       {"ROUTER_BATLEVEL", "text:неизвестен", "silence", "text:Тип мобильного подключения эл тэ йе", "silence"}, {}},
  };
  for (const auto& c : cases) {
    m_fake.statusAnswer(200, c.answer);
    // Both forms are asked against the same answer, so a difference between them comes from the
    // full flag alone.
    EXPECT_EQ(report(true), c.full) << c.name;
    EXPECT_EQ(report(false), c.brief) << c.name;
  }
  EXPECT_TRUE(m_log.contains("RouterMF920U::GetHumanReadableStatus: \xcd\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xee\xe5"));
}

TEST_F(RouterStatus, AnUnknownModemStateIsSpelled)
{
  m_fake.statusAnswer(200, statusJson("ab", "LTE", "-50", "", "40"));
  const Ids said = report(true);
  // The battery part takes the first four ids, so the state message is at index 4 and the spelling
  // of "ab" starts at index 5.
  ASSERT_GE(said.size(), 5u);
  EXPECT_EQ(said[4], "UNKNOWS_SIMCADRD_STATE");
  EXPECT_EQ(Ids(said.begin() + 5, said.end()), (Ids{"NOTCAPITAL", "EN_A", "EN_B", "silence"}));
  EXPECT_TRUE(m_log.contains("RouterMF920U::GetHumanReadableStatus: modem_main_state ab is unknown"));
  EXPECT_TRUE(report(false).empty());
}

// The borders are -90 and up for very strong, -92 to -91 for strong, -101 to -93 for weak, and
// -102 and below for very weak.
TEST_F(RouterStatus, SignalLevelsFollowTheirThresholds)
{
  // These rows go through the short report, where ids are heard without their "MSGID_" prefix; the
  // second table calls routerSignalWord directly and sees the prefix.
  const struct {
    const char* rssi;
    const char* word;
  } cases[] = {{"-90", "VERY_STRONG"}, {"-91", "STRONG"}, {"-93", "WEAK"}, {"-102", "VERY_WEAK"}, {"-50", "VERY_STRONG"}};
  for (const auto& c : cases) {
    m_fake.statusAnswer(200, statusJson("modem_init_complete", "LTE", c.rssi, "", "40"));
    EXPECT_EQ(report(false), (Ids{"ROUTER_NETWORK_LEVEL", c.word, "silence"})) << c.rssi;
  }
  // The values stand on both sides of each border, and the far ones, -200 and 100, show that
  // out-of-range levels fall into the end classes.
  const struct {
    int dBm;
    const char* word;
  } words[] = {{-200, "MSGID_VERY_WEAK"}, {-110, "MSGID_VERY_WEAK"}, {-102, "MSGID_VERY_WEAK"}, {-101, "MSGID_WEAK"},
               {-93, "MSGID_WEAK"},      {-92, "MSGID_STRONG"},     {-91, "MSGID_STRONG"},     {-90, "MSGID_VERY_STRONG"},
               {0, "MSGID_VERY_STRONG"}, {100, "MSGID_VERY_STRONG"}};
  for (const auto& w : words) EXPECT_STREQ(routerSignalWord(w.dBm), w.word) << w.dBm;
}

// The failing step decides what is said. A failed status query gives its reason alone; a failed
// login puts ROUTER_AUTH_ERROR in front of the same reason. A 302 is treated as a failure just as
// 404 and 500 are.
TEST_F(RouterStatus, FailedRequestsAreToldByTheirReason)
{
  const struct {
    int status;
    const char* reason;
  } cases[] = {{302, "ACCESS_DENIED"}, {404, "PAGE_NOT_FOUND"}, {500, "INTERNAL_SERVER_ERROR"}};
  for (const auto& c : cases) {
    m_fake.statusAnswer(c.status, "{}");
    EXPECT_EQ(report(true), (Ids{c.reason, "silence"})) << c.status;
    EXPECT_TRUE(report(false).empty()) << c.status;
    // The status answer is put back to 200 first, so the reason heard next can only come from the
    // login.
    m_fake.statusAnswer(200, "{}");
    m_fake.loginAnswer(c.status, "{}");
    EXPECT_EQ(report(true), (Ids{"ROUTER_AUTH_ERROR", "silence", c.reason, "silence"})) << c.status;
    // The login has to work again before the next row, whose first half expects the status query
    // to be the one that fails.
    m_fake.loginAnswer(200, R"({"result":"0"})");
  }
  EXPECT_TRUE(m_log.contains("WifiRouterWebInterface::WebRequest: HTTP 302 in "));
}

TEST_F(RouterStatus, ARefusedConnectionIsNoConnection)
{
  // Nothing listens on port 1 of the loopback address.
  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.50", "127.0.0.1:1");
  // The login is the first request to meet the refused connection, hence ROUTER_AUTH_ERROR before
  // the reason.
  EXPECT_EQ(report(true), (Ids{"ROUTER_AUTH_ERROR", "silence", "MROUTER_NOCONNECT", "silence"}));
  EXPECT_TRUE(m_log.contains("curl_easy_perform() failed: "));
  EXPECT_TRUE(report(false).empty());
}

// Four ways to fail before any request is made: a network without a row in the database, no joined
// network, a missing database file and a file that is no database.
TEST_F(RouterStatus, WithoutAKnownRouterThereIsNothingToAsk)
{
  m_router.joined = "SomeoneElse";
  EXPECT_EQ(report(true), (Ids{"ROUTER_NOTINDB", "silence"}));
  EXPECT_TRUE(m_log.contains("RouterMF920U::_read_password_from_db: SomeoneElse not found in database"));
  // An empty optional makes joinedSsid return false, which is a different case from an unknown
  // name and is told differently.
  m_router.joined.reset();
  EXPECT_EQ(report(true), (Ids{"NOCONN_MBROUTER"}));
  EXPECT_TRUE(report(false).empty());
  // The known network is set again so that the report gets as far as the database.
  m_router.joined = kSsid;
  m_root.remove(RouterMF920U::kPasswordDb);
  EXPECT_EQ(report(true), (Ids{"DB_ERROR", "silence"}));
  // By default sqlite3_open creates a missing file, so this checks that asking for a password
  // leaves no empty database behind.
  EXPECT_FALSE(m_root.exists(RouterMF920U::kPasswordDb));
  m_root.writeFile(RouterMF920U::kPasswordDb, "not a database at all, only text");
  EXPECT_EQ(report(true), (Ids{"DB_ERROR", "silence"}));
  // SQLite does not read the file's header on opening, so the bad content first shows when the
  // query is prepared.
  EXPECT_TRUE(m_log.contains("RouterMF920U::_read_password_from_db: sqlite3_prepare_v2 error"));
  EXPECT_TRUE(m_fake.requests().empty());
}

TEST_F(RouterStatus, AnOversizedAnswerIsRefused)
{
  // The digits alone reach the limit, and the JSON around them adds 11 bytes, so the answer is
  // just over it. The login has passed by then, so no ROUTER_AUTH_ERROR is heard.
  m_fake.statusAnswer(200, "{\"rssi\":\"" + std::string(WifiRouterWebInterface::kMaxResponseBytes, '1') + "\"}");
  EXPECT_EQ(report(true), (Ids{"MROUTER_NOCONNECT", "silence"}));
}

// The same PARSE_ERROR as for an unreadable login, but here the login succeeded and the short
// report stays silent.
TEST_F(RouterStatus, AnUnparsableStatusIsSaidInFullOnly)
{
  m_fake.statusAnswer(200, "<html>busy</html>");
  EXPECT_EQ(report(true), (Ids{"PARSE_ERROR", "silence"}));
  EXPECT_TRUE(report(false).empty());
}

// These free functions do not use m_router, so the network name the fixture gave it has no effect
// here.
TEST_F(RouterStatus, TheProcessWideRouterAsksTheWifiModuleForTheJoinedNetwork)
{
  // Without a Wi-Fi module nothing is joined.
  EXPECT_EQ(RouterSayStatus(), 1);
  EXPECT_EQ(heard(), (Ids{"NOCONN_MBROUTER"}));
  cComplexPhrase brief(0);
  RouterReportStatus(brief);
  // The phrase is inspected directly and not flushed: an empty chunk list means that nothing was
  // added to it.
  EXPECT_TRUE(brief.chunks().empty());
  EXPECT_TRUE(m_fake.requests().empty());
}

TEST(RouterGateway, TheWifiAdaptersGatewayIsTaken)
{
  // This test has no fixture, so it clears the simulated adapters itself, here and at its end.
  iphlp_reset();
  EXPECT_EQ(WifiRouterWebInterface::get_gateway_ip_address(), "");
  iphlp_set_adapter("USB MODEM", "10.0.0.2", "10.0.0.1");
  EXPECT_EQ(WifiRouterWebInterface::get_gateway_ip_address(), "10.0.0.1") << "the last adapter when none matches";
  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.50", "192.168.0.1");
  // This adapter is added last and has no gateway. If the last adapter were simply taken, the
  // result would be empty, so the address below proves that the matching one wins.
  iphlp_set_adapter("LOOPBACK", "127.0.0.1", "");
  EXPECT_EQ(WifiRouterWebInterface::get_gateway_ip_address(), "192.168.0.1");
  iphlp_reset();
}
