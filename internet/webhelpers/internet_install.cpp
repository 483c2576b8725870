/*
 * Connects the hooks of the update, the book storage and the spoken messages to this folder's web
 * functions, using lambdas that capture nothing and so depend on no object's lifetime.
 */
#include "internet/webhelpers/internet_install.h"

#include "app/update/update_hooks.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "sound/messages/message_file.h"
#include "storage/inetbooks/inetbook_hooks.h"

void internetInstallServices()
{
  UpdateWebHooks update;
  update.getWebPageDefault = [](const std::string& url, long* status) {
    std::string body;
    long answer = 0;
    GetWebPageDefault(body, url, answer, "");
    if (status != nullptr) *status = answer;
    return body;
  };
  update.getHttpFileSize32 = [](const std::string& url, uint32_t* size) {
    uint32_t found = 0;
    const int result = getHttpFileSize32(url, found);
    // The caller's size is left untouched unless the request returned 1.
    if (result == 1 && size != nullptr) *size = found;
    return result;
  };
  update_web_hooks().install(std::move(update));

  inetbook_hooks().install({[](const std::string& url, const std::string& devicePath) {
    long status = 0;
    CURLcode result = CURLE_OK;
    // Both conditions must hold: a true result with status 404 still goes to the failure call
    // below.
    if (GetWebFileQuiet(url, devicePath, status, &result) && (status == 200 || status == 206)) return 1;
    AloudWebFileFailure(status, result);
    // Status 499 gives -1 and other failures 0, so the caller can tell them apart.
    return status == 499 ? -1 : 0;
  }});

  message_url_hooks().install({[](const char* url, DWORD flags) -> DWORD {
    return BASS_StreamCreateCURL(url, flags, nullptr, nullptr, nullptr);
  }});
}
