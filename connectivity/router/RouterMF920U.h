// The ZTE MF920U pocket 4G router reached as the Wi-Fi gateway: the program logs in with the
// administrator password kept for the joined network's SSID and reads the router's battery,
// SIM, service and signal state, which it tells in words.
#pragma once

#include "connectivity/router/WifiRouterWebInterface.h"

class cComplexPhrase;

class RouterMF920U : public WifiRouterWebInterface {
public:
  // The passwords of known routers, by SSID.
  static constexpr const char* kPasswordDb = "/Internal Card/bin/zte_base.sqlite3";

  // The process-wide router object, built on first use; it holds nothing that needs an order
  // of destruction.
  static RouterMF920U& getInstance();

  // GET of the router's command endpoint with `params` (plus "isTest"="false") as query.
  bool get_cmd(RouterParams params, int& curlCode, uint16_t& httpStatus, std::string& body);
  // Form POST to the router's setting endpoint with `params` (plus "isTest"="false").
  bool set_cmd(RouterParams params, int& curlCode, uint16_t& httpStatus, std::string& body);

  // Looks the administrator login and password of `ssid` up; false after appending why.
  bool _read_password_from_db(const std::string& ssid, cComplexPhrase& phrase);
  // Logs in to the router of the joined network; false after appending why (when it can say).
  bool _login(cComplexPhrase& phrase);

  // Appends the router's report to `out`: with `full` everything and every failure; without
  // it only the signal levels (the Sleep key's short form).
  void GetHumanReadableStatus(cComplexPhrase& out, bool full);

protected:
  // The SSID of the network the Wi-Fi module is joined to; false when none.
  virtual bool joinedSsid(std::string& ssid);

private:
  std::vector<std::string> endpointHeaders() const;
};

// The router's short status for the Sleep key's report (the device report sources'
// routerStatus).
void RouterReportStatus(cComplexPhrase& status);

// Speaks the router's full report (the network menu's router item); the flush result.
int RouterSayStatus();
