// Two entry points the program adds to libcurl: libcurl's own trace of the web client's
// handles routed to one process-wide sink, and the TLS parameters of a finished transfer.
#pragma once

#include <curl/curl.h>

#include <cstddef>

// The sink of libcurl's trace: (flag, text). The flag's low byte is set for errors.
using CurlSdlogCallback = void (*)(int flag, const char* text);

// Sets (or with null clears) the process-wide sink. Handles made afterwards by the web
// client's factory trace into it through CURLOPT_DEBUGFUNCTION (text and headers, never data).
void curl_sdlog_set_callback(CurlSdlogCallback callback);
CurlSdlogCallback curl_sdlog_get_callback();

// A text that the calling thread's traces show only by its length (a session token in the
// request path) until it is cleared with null or empty.
void curl_sdlog_set_thread_secret(const char* secret);

// Installs the sink's debug function on the handle when a sink is set; CURLE_OK otherwise too.
CURLcode curl_sdlog_install(CURL* handle);

// Records the TLS parameters of every handshake the handle makes, for curl_easy_get_tls_info
// after the transfer (libcurl lets go of the connection when the transfer ends).
CURLcode curl_tls_info_install(CURL* handle);

// The TLS version text ("TLSv1.2") and cipher name of the handle's last connection, each cut to
// its buffer and terminated. 0 when both were filled; -1 when the handle has no TLS session.
int curl_easy_get_tls_info(CURL* handle, char* version, size_t versionSize, char* cipher, size_t cipherSize);
