/*
 * Logs in to the pocket router that is the gateway of the joined Wi-Fi network, asks for its state
 * and appends the answer to a phrase. A status query runs in a fixed order: joined SSID, gateway
 * address, password stored for that SSID, login POST, status GET. The base class carries the HTTP
 * requests and the router_answers functions turn the JSON into words. The gateway and the
 * credentials are members guarded by the recursive m_lock, and _login has to fill them before
 * get_cmd or set_cmd has a host to talk to.
 */
#include "connectivity/router/RouterMF920U.h"

#include "app/log/sdlog.h"
#include "app/text/base64.h"
#include "app/text/cu_convert.h"
#include "app/win32any/io_path.h"
#include "boardctl/boardctl/boardctl.h"
#include "connectivity/router/router_answers.h"
#include "connectivity/wifi_bt_if/wifi_lock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// "%s: ошибка разбора ответа %s"
constexpr const char* kParseErrorLog = "%s: \xee\xf8\xe8\xe1\xea\xe0 \xf0\xe0\xe7\xe1\xee\xf0\xe0 \xee\xf2\xe2\xe5\xf2\xe0 %s";

// Owns the connection and statement of one lookup. The statement is finalized first because
// sqlite3_close refuses a connection that still has one. Both calls accept null, and a failed open
// can still leave a handle to close, so every early return below relies on this destructor.
struct cDatabase {
  sqlite3* handle = nullptr;
  sqlite3_stmt* statement = nullptr;
  ~cDatabase()
  {
    sqlite3_finalize(statement);
    sqlite3_close(handle);
  }
};

// SQL NULL becomes an empty string. The text is copied because SQLite's pointer does not outlive
// the next step or the finalize.
std::string columnText(sqlite3_stmt* statement, int column)
{
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

void dbError(cComplexPhrase& phrase)
{
  phrase.appendMessage("MSGID_DB_ERROR");
  phrase.appendPause();
}

}  // namespace

RouterMF920U& RouterMF920U::getInstance()
{
  static RouterMF920U instance;
  return instance;
}

// Reads m_gateway, so the caller must hold m_lock, as get_cmd and set_cmd do.
std::vector<std::string> RouterMF920U::endpointHeaders() const
{
  return {"Referer: http://" + m_gateway + "/index.html", "X-Requested-With: XMLHttpRequest"};
}

// The map is taken by value, so setting "isTest" leaves the caller's map alone and replaces a
// value given there. WebRequest locks m_lock again on the same thread, which works only because
// the mutex is recursive.
bool RouterMF920U::get_cmd(RouterParams params, int& curlCode, uint16_t& httpStatus, std::string& body)
{
  std::lock_guard guard(m_lock);
  params["isTest"] = "false";
  return WebRequest("http://" + m_gateway + "/goform/goform_get_cmd_process", curlCode, httpStatus, body,
                    endpointHeaders(), params, nullptr);
}

// The parameters travel as the form body and the query stays empty. WebRequest encodes the map
// before it returns, so a pointer to the local copy is enough.
bool RouterMF920U::set_cmd(RouterParams params, int& curlCode, uint16_t& httpStatus, std::string& body)
{
  std::lock_guard guard(m_lock);
  params["isTest"] = "false";
  return WebRequest("http://" + m_gateway + "/goform/goform_set_cmd_process", curlCode, httpStatus, body,
                    endpointHeaders(), {}, &params);
}

// Success stores both credentials in the members for _login; a failure leaves the earlier ones in
// place. A database error and an SSID without a row get different messages.
bool RouterMF920U::_read_password_from_db(const std::string& ssid, cComplexPhrase& phrase)
{
  static constexpr const char* kFunction = "RouterMF920U::_read_password_from_db";
  cDatabase db;
  std::string hostPath;
  // Read-only: a missing database must not be created empty.
  if (!io_host_path(kPasswordDb, hostPath) ||
      sqlite3_open_v2(hostPath.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    dbError(phrase);
    return false;
  }
  if (sqlite3_prepare_v2(db.handle, "SELECT admin_login, admin_pass FROM [routers_data] WHERE ssid=?1", -1,
                         &db.statement, nullptr) != SQLITE_OK) {
    sdlog_error("%s: sqlite3_prepare_v2 error", kFunction);
    dbError(phrase);
    return false;
  }
  // The SSID is bound as a value with its length, so a quote in a network name cannot change the
  // query.
  if (sqlite3_bind_text(db.statement, 1, ssid.data(), static_cast<int>(ssid.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    sdlog_error("%s: sqlite3_bind_text error", kFunction);
    dbError(phrase);
    return false;
  }
  // One step is enough: when several rows share the SSID, the first one SQLite returns is used,
  // and the query sets no order among them.
  const int step = sqlite3_step(db.statement);
  if (step == SQLITE_ROW) {
    const std::string login = columnText(db.statement, 0);
    const std::string password = columnText(db.statement, 1);
    {
      std::lock_guard guard(m_lock);
      m_adminLogin = login;
      m_adminPassword = password;
    }
    sdlog_message("%s: %s found in database", kFunction, utf8_for_log(login).c_str());
    return true;
  }
  if (step != SQLITE_DONE) {
    sdlog_error("%s: sqlite3_step error %d", kFunction, step);
    dbError(phrase);
    return false;
  }
  sdlog_message("%s: %s not found in database", kFunction, utf8_for_log(ssid).c_str());
  phrase.appendMessage("MSGID_ROUTER_NOTINDB");
  phrase.appendPause();
  return false;
}

bool RouterMF920U::joinedSsid(std::string& ssid)
{
  WifiScanRecord network{};
  char address[17] = {};
  int connected = 0;
  {
    // GetHumanReadableStatus gets here with m_lock already held, so code that needs both locks
    // must take m_lock first. This guard is released before any HTTP request starts.
    cWifiGlobalLockGuard guard("RouterMF920U::_login", __LINE__);
    connected = wifi_GetConnected(&network, address);
  }
  if (connected == 0) return false;
  // The SSID is counted bytes, not a terminated string, and the reported count is capped before it
  // drives the copy.
  ssid.assign(reinterpret_cast<const char*>(network.ssid), std::min<uint32_t>(network.ssidLength, WIFI_SSID_MAX));
  return true;
}

// Refreshes the gateway and credentials on each call, since the joined network may have changed.
// The session cookie set by the login answer is not kept in a member: it reaches the later get_cmd
// through the base class's cookie file.
bool RouterMF920U::_login(cComplexPhrase& phrase)
{
  static constexpr const char* kFunction = "RouterMF920U::_login";
  std::string ssid;
  if (!joinedSsid(ssid)) {
    phrase.appendMessage("MSGID_NOCONN_MBROUTER");
    return false;
  }
  const std::string gateway = get_gateway_ip_address();
  {
    std::lock_guard guard(m_lock);
    m_gateway = gateway;
  }
  if (!_read_password_from_db(ssid, phrase)) return false;

  RouterParams form{{"goformId", "LOGIN"}};
  {
    std::lock_guard guard(m_lock);
    // Base64 may contain '+', '/' and '='; encodeParams percent-encodes them later, so they must
    // not be escaped here.
    form["password"] = base64_encode_str(m_adminPassword, false);
  }
  int curlCode = 0;
  uint16_t httpStatus = 0;
  std::string body;
  // False covers both a curl failure and a status other than 200; curlCode and httpStatus tell
  // them apart for the phrase.
  if (!set_cmd(form, curlCode, httpStatus, body)) {
    phrase.appendMessage("MSGID_ROUTER_AUTH_ERROR");
    phrase.appendPause();
    routerHttpErrorPhrase(phrase, curlCode, httpStatus);
    phrase.appendPause();
    return false;
  }
  bool accepted = false;
  if (!routerParseLoginAnswer(body, accepted)) {
    sdlog_error(kParseErrorLog, kFunction, body.c_str());
    phrase.appendMessage("MSGID_PARSE_ERROR");
    phrase.appendPause();
    return false;
  }
  // A refused password returns false without adding words, unlike the failures above.
  return accepted;
}

void RouterMF920U::GetHumanReadableStatus(cComplexPhrase& out, bool full)
{
  static constexpr const char* kFunction = "RouterMF920U::GetHumanReadableStatus";
  // Messages collect here first, so that the short form can drop what _login said without touching
  // what the caller already has in the phrase.
  cComplexPhrase working(out.keyMode());
  int curlCode = 0;
  uint16_t httpStatus = 0;
  std::string body;
  bool answered = false;
  {
    // Held across login and query, so another thread using this object cannot change the gateway
    // or the session between the two. Parsing and wording below use locals only and run unlocked.
    std::lock_guard guard(m_lock);
    const bool loggedIn = _login(working);
    if (!full) working.clear();
    if (!loggedIn) {
      out.append(working, false);
      return;
    }
    // These names must match the fields routerParseStatusAnswer reads; one left out here arrives
    // there as an empty string.
    answered = get_cmd({{"multi_data", "1"},
                        {"cmd", "modem_main_state,network_type,network_provider,rssi,rscp,lte_rsrp,battery_value"}},
                       curlCode, httpStatus, body);
  }
  if (!answered) {
    if (full) {
      routerHttpErrorPhrase(working, curlCode, httpStatus);
      working.appendPause();
    }
    out.append(working, false);
    return;
  }
  RouterStatusFields fields;
  if (!routerParseStatusAnswer(body, fields)) {
    sdlog_error(kParseErrorLog, kFunction, body.c_str());
    if (full) {
      working.appendMessage("MSGID_PARSE_ERROR");
      working.appendPause();
    }
    out.append(working, false);
    return;
  }
  routerAppendStatus(working, fields, full);
  out.append(working, false);
}

void RouterReportStatus(cComplexPhrase& status) { RouterMF920U::getInstance().GetHumanReadableStatus(status, false); }

// Failures are spoken as well, because with full set their messages land in the same phrase.
int RouterSayStatus()
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  RouterMF920U::getInstance().GetHumanReadableStatus(phrase, true);
  return phrase.flush(eSoundProfileNarrator);
}
