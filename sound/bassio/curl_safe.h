// The options every transfer of the program sets: TLS peers and host names verified (against
// the system store, or the PEM file that VOCAMOR_CA_FILE names as well), http and https only,
// redirects included and at most kCurlMaxRedirects of them, no signals, and the proxy the user
// confirmed.
#pragma once

#include <curl/curl.h>

// Environment variable naming a PEM file of extra trusted authorities (tests hand their own
// CA this way); the system's store is used without it.
constexpr const char* HTTP_CA_FILE_ENV = "VOCAMOR_CA_FILE";

// Redirects one transfer follows, as browsers do; one more fails with CURLE_TOO_MANY_REDIRECTS.
constexpr long kCurlMaxRedirects = 10;

void curl_set_safe_options(CURL* transfer);
