// The web client's process-wide configuration: cookie file, diagnostics folder, the client
// version numbers of the catalogue's version header and the proxy. Written by the main
// thread (start-up, the internet mode, the proxy import) and read by every transfer.
#pragma once

#include <string>

// Stores the configuration. The cookie path is kept in device form (every "/" a "\", a
// leading "\" unless it already has one or holds a drive colon); the folder gets a "/"
// appended. `unused` is accepted and ignored.
void WebClientSetConfig(const char* cookieFile, const char* logFolder, const char* unused, unsigned hardwareFamily,
                        unsigned minor, unsigned build);

// Null or empty clears the proxy; any other text ("host:port") is used by every later handle.
void WebClientSetProxy(const char* proxy);

// The client version numbers sent in the catalogue's "Vocamor-Ver" header.
struct WebVersion {
  unsigned hardwareFamily = 0;
  unsigned minor = 0;
  unsigned build = 0;
};
WebVersion webVersion();

// The cookie file in device form ("\Internal Card\RUNTIME\WebClient2.cookie"); empty: none.
std::string webCookieFile();
// The cookie file as a host path for libcurl; empty when none is set or it cannot be placed.
std::string webCookieHostFile();
// The diagnostics folder in device form with its trailing "/"; empty until configured.
std::string webLogFolder();
// The proxy ("host:port"); empty when none.
std::string webProxy();
