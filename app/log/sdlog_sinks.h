// The log sinks the program hands to libraries: libcurl's trace sink and the web client's
// per-request log callback. Both end in the program log.
#pragma once

#include <string>

// libcurl's sink: the text at level 1 when the flag's low byte is set, else level 3. Values
// of Cookie, Set-Cookie and Authorization headers (and cookies libcurl reports storing) are
// written as "***".
void sdlog_curl_callback(int flag, const char* text);

// The web client's sink: priority 0..2 logs at level 1, 3 at 2, 7 at 4, others at 3; a
// non-zero code page converts the text from that page to Windows-1251 first.
void sdlog_callback(int priority, unsigned codePage, const char* text);

// The text with the secret values of every line hidden, as sdlog_curl_callback logs it.
std::string sdlog_redact_secrets(const std::string& text);
