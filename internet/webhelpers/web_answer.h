// What the helpers share around one transfer: an option set with its failure logged, and the
// answer of a completed transfer read and logged in one form.
#pragma once

#include "internet/webclient/web_client.h"

#include <curl/curl.h>

#include <string>

#define WEB_SETOPT(handle, option, value, text) \
  curlEasyCheck("curl_easy_setopt(curl_handle, " #option ", " text ")", curl_easy_setopt(handle, option, value), \
                webLogToProgram, nullptr)

struct sWebAnswer {
  long status = 0;
  curl_off_t length = -1;    // -1 when the server announced none
  std::string contentType;
};

// Reads the answer of the handle's completed transfer and logs "HTTP %d CONTENT-LENGTH ..." at
// message level for 200 and 206 (and 401 when `authFine`), at error level for other statuses.
sWebAnswer webReadAnswer(CURL* handle, bool authFine);
