// HTTP requests to the Wi-Fi network's gateway (the pocket router's web interface) with a
// cookie jar kept on the internal card, and the gateway's address from the adapter list.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Query or form parameters, sent in key order.
using RouterParams = std::map<std::string, std::string>;

class WifiRouterWebInterface {
public:
  // The cookie file and jar of every request.
  static constexpr const char* kCookieFile = "/Internal Card/RUNTIME/zte_cookie.txt";
  // The largest answer kept; a router's JSON is a few hundred bytes.
  static constexpr size_t kMaxResponseBytes = 1u << 20;

  WifiRouterWebInterface();
  virtual ~WifiRouterWebInterface() = default;
  WifiRouterWebInterface(const WifiRouterWebInterface&) = delete;
  WifiRouterWebInterface& operator=(const WifiRouterWebInterface&) = delete;

  // One GET (no `post`) or form POST; true only for HTTP status 200. `response` is the body
  // when the transfer worked, whatever the status, else curl's error text.
  bool WebRequest(const std::string& url, int& curlCode, uint16_t& httpStatus, std::string& response,
                  const std::vector<std::string>& headers, const RouterParams& query, const RouterParams* post);

  // The first gateway of the Wi-Fi adapter "ESP8266 DEVICE 1" (of the last adapter when it is
  // missing); empty when the list cannot be read. The simulator's gateway may carry a port.
  static std::string get_gateway_ip_address();

protected:
  std::string m_gateway;
  std::string m_cookieFile;
  std::string m_adminLogin;
  std::string m_adminPassword;
  std::string m_response;
  // Held for each request, and for a whole login and status query.
  std::recursive_mutex m_lock;
};
