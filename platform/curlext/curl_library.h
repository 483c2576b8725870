// libcurl opened when the first transfer needs it. This library defines the curl_* functions the
// program calls and forwards each to libcurl, which it opens on the first call: libcurl and the
// thirty libraries it loads (TLS, Kerberos, LDAP, ...) so stay out of the program's start.
// Without libcurl every call fails as libcurl reports a failure (CURLE_FAILED_INIT, a null
// handle, CURLM_INTERNAL_ERROR), told once to the trace sink or stderr.
#pragma once

#include <string>

// The soname the process opens.
inline constexpr const char* kCurlextLibcurlSoname = "libcurl.so.4";

// Opens libcurl from `soname` unless an earlier call or curl_* function already did or tried;
// true when the process's libcurl is usable afterwards. For tests of a missing library.
bool curlext_open_libcurl(const char* soname);

// A library of this layer that cannot be used, told once by its loader: to the trace sink as
// an error, or to stderr while none is set.
void curlext_tell_failure(const std::string& text);
