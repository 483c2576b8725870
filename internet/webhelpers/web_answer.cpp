/*
 * Reads status, announced length and content type from a finished curl handle into a value of its
 * own and logs them in one line, so a caller may clean up the handle afterwards and keep the
 * answer.
 */
#include "internet/webhelpers/web_answer.h"

#include "app/log/sdlog.h"

sWebAnswer webReadAnswer(CURL* handle, bool authFine)
{
  sWebAnswer answer;
  char* contentType = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &answer.length);
  // libcurl leaves the pointer null when the server sent no Content-Type, and otherwise owns the
  // text, hence the check and the copy.
  if (contentType != nullptr) answer.contentType = contentType;
  // This chooses the log level only; the status is returned unchanged.
  const bool fine = answer.status == 200 || answer.status == 206 || (authFine && answer.status == 401);
  if (fine)
    sdlog_message("HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s", static_cast<int>(answer.status),
                  static_cast<long long>(answer.length), answer.contentType.c_str());
  else
    sdlog_error("HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s", static_cast<int>(answer.status),
                static_cast<long long>(answer.length), answer.contentType.c_str());
  return answer;
}
