// URLs as they may be written to a log: a URL can carry a login ("user:password@host") or a token
// in its query, and neither may reach a log line. Every log line that shows a URL, in this
// subsystem or any later one, passes the URL through redact_url first.
#pragma once

#include <string>
#include <string_view>

// The URL with its user information replaced by "***" ("http://***@host/...") and the value of
// every token-like query or fragment parameter (token, key, api_key, apikey, access_token,
// password, pass, pwd, secret, sig, signature, auth, session; any letter case, percent-escapes in
// the name decoded) replaced by "***". A text without "://" is read from its authority on, as
// proxies are written ("user:pass@host:port"). Anything else stays as it stands.
std::string redact_url(std::string_view url);
