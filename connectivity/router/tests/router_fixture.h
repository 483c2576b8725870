// What the router tests share: a device root with the spoken-report setup, the password
// database with one router, a fake router reached as the Wi-Fi adapter's gateway, and a
// router object whose joined network the test names.
#pragma once

#include "connectivity/router/RouterMF920U.h"
#include "connectivity/router/tests/fake_router.h"
#include "platform/iphlp/iphlpapi.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"

#include <sqlite3.h>

#include <optional>
#include <string>

namespace router_test {

using spoken_test::Ids;

constexpr const char* kSsid = "MF920U_A1";
// Its standard Base64 "Pz8+Pw==" needs escaping in a form.
constexpr const char* kPassword = "?\?>?";

// The answer of a router in service.
inline std::string statusJson(const std::string& state, const std::string& type, const std::string& rssi,
                              const std::string& rsrp, const std::string& battery)
{
  return R"({"modem_main_state":")" + state + R"(","network_type":")" + type +
         R"(","network_provider":"Beeline","rssi":")" + rssi + R"(","rscp":"","lte_rsrp":")" + rsrp +
         R"(","battery_value":")" + battery + R"("})";
}

// The router with the joined network given by the test.
class cTestRouter : public RouterMF920U {
public:
  std::optional<std::string> joined;

protected:
  bool joinedSsid(std::string& ssid) override
  {
    if (!joined) return false;
    ssid = *joined;
    return true;
  }
};

inline void makePasswordDb(const std::string& hostPath, const char* ssid, const char* login, const char* password)
{
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(hostPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE routers_data (ssid TEXT PRIMARY KEY, admin_login TEXT, admin_pass TEXT)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO routers_data VALUES (?1, ?2, ?3)", -1, &insert, nullptr), SQLITE_OK);
  sqlite3_bind_text(insert, 1, ssid, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, login, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 3, password, -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

class cRouterTest : public spoken_test::cSpokenTest {
protected:
  cRouterTest()
  {
    known({"silence", "ROUTER_BATLEVEL", "ROUTER_NOSIMCARD", "UNKNOWS_SIMCADRD_STATE", "ROUTER_NOCONNECTION",
           "ROUTER_LIMITEDSERVICE", "ROUTER_NETWORK_LEVEL", "VERY_WEAK", "WEAK", "STRONG", "VERY_STRONG",
           "MROUTER_NOCONNECT", "ACCESS_DENIED", "PAGE_NOT_FOUND", "INTERNAL_SERVER_ERROR", "ROUTER_AUTH_ERROR",
           "PARSE_ERROR", "ROUTER_NOTINDB", "DB_ERROR", "NOCONN_MBROUTER", "PERCENT1", "PERCENT2", "PERCENT3", "NOTCAPITAL", "EN_A",
           "EN_B"});
    makePasswordDb(m_root.hostPath(RouterMF920U::kPasswordDb), kSsid, "admin", kPassword);
    iphlp_reset();
    iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.50", m_fake.gateway());
    m_router.joined = kSsid;
  }
  ~cRouterTest() override { iphlp_reset(); }

  // What the status report says, spoken.
  Ids report(bool full)
  {
    cComplexPhrase phrase(0);
    m_router.GetHumanReadableStatus(phrase, full);
    phrase.flush(2);
    return heard();
  }

  cFakeRouter m_fake;
  cTestRouter m_router;
  cLogCapture m_log;
};

}  // namespace router_test
