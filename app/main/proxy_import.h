// The proxy import offered at start: a proxy host read from "proxy.ini" on the external card
// is confirmed by the user and then used by the web client's connections until the program
// ends (it is never stored in the settings).
#pragma once

#include <string>

// The endpoint offered when "proxy.ini" is missing or names no host.
extern const char kDefaultProxyEndpoint[];

// The host of "/External Card/proxy.ini" (section "Proxy", value "host"), else the default.
std::string read_proxy_ini();

// What the offer speaks of a proxy text: its host and port, without scheme, login or path.
std::string proxy_spoken_endpoint(const std::string& host);

// Offers the proxy of "proxy.ini", asks for confirmation and, when confirmed, keeps it as the
// process's proxy. The main cycle calls it when JoystickUp is held as it starts.
void import_proxy_ini();

// The proxy that the HTTP connections use ("host:port"); empty when none was confirmed.
std::string web_proxy();
