/*
 * Carries an online update from the version check to the unpacked package. checkUpdate reads the
 * device's versions, checks that a serial number is set, fetches the update description and lets
 * choosePackage pick one address; that address and its size are checked before download writes the
 * file to the card and unpack extracts it. During the transfer one sTransfer on download's stack
 * connects the write and progress callbacks. checkUpdate returns 1 only when unpacking succeeded;
 * other values mean that it stopped earlier.
 */
#include "app/update/update_download.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/url_redact.h"
#include "app/update/update_hooks.h"
#include "app/update/update_info.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "app/zip/zip_access.h"
#include "platform/clock/clock.h"
#include "sound/bassio/curl_safe.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/voice/voice_install.h"
#include "sound/waits/cWaitSound.h"
#include "storage/win32any/path_utils.h"

#include <curl/curl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Shared by the helpers too, so their log lines carry the name of the whole operation.
const char* const kFunction = "checkUpdate";
constexpr uint32_t kWaitDataIntervalMs = 15000;
const char* const kUnpackSound = "/Internal Card/bin/long_op_beep.mp3";

void say(const char* msgid) { SayMessageOrSignal(msgid, true); }

// A decimal attribute of the description read as atoi reads it: leading digits, 0 for none.
long long decimal(const std::string& text)
{
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // Clamped to int so that the later casts keep the value: "3000000000" becomes 2147483647.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

// What the transfer's callbacks share with the download.
struct sTransfer {
  // Borrowed: download closes it on each of its exits.
  FILE* file = nullptr;
  // The last write, for the log of a failed one.
  size_t lastSize = 0;
  size_t lastCount = 0;
  size_t lastWritten = 0;
  uint64_t total = 0;
  UpdateProgressFn progress = nullptr;
  void* context = nullptr;
  bool aborted = false;
  uint32_t lastWaitTick = 0;
};

size_t writeToFile(char* data, size_t size, size_t count, void* userdata)
{
  auto* transfer = static_cast<sTransfer*>(userdata);
  // With an item size of 1 fwrite returns bytes, the unit libcurl compares with size * count; 4096
  // written out of 16384 ends the transfer.
  const size_t written = std::fwrite(data, 1, size * count, transfer->file);
  transfer->lastSize = size;
  transfer->lastCount = count;
  transfer->lastWritten = written;
  transfer->total += written;
  // A short count makes libcurl end the transfer with CURLE_WRITE_ERROR.
  return written;
}

int transferInfo(void* clientp, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
  auto* transfer = static_cast<sTransfer*>(clientp);
  // libcurl passes 0 as the total while the size is unknown, and goes on calling this function
  // even when no data arrives.
  if (total > 0) {
    // Sizes are passed in whole KiB: 5242880 bytes become 5120, and fewer than 1024 received bytes
    // show as 0. From here on stopping is up to the progress function; without one the transfer
    // simply continues.
    if (transfer->progress != nullptr &&
        !transfer->progress(static_cast<uint32_t>(total / 1024), static_cast<uint32_t>(received / 1024),
                            transfer->context)) {
      transfer->aborted = true;
      // A nonzero return makes libcurl abort, so curl_easy_perform fails and download returns -1.
      return 1;
    }
    return 0;
  }
  // Until the server tells the size no progress function runs, so Stop is looked for here;
  // otherwise a server that never answers would hold the device for good.
  if (kbd_take_stop_key()) {
    transfer->aborted = true;
    return 1;
  }
  const uint32_t now = GetTickCount();
  // Unsigned subtraction survives the wrap of the tick counter: from 4294960000 to 8000 it gives
  // 15296, which is past the interval.
  if (now - transfer->lastWaitTick >= kWaitDataIntervalMs) {
    transfer->lastWaitTick = now;
    say("MSGID_WAIT_DATA");
  }
  return 0;
}

// Downloads `url` into the open `file`; closes it. 0, or -1 after the failure was spoken.
int download(const std::string& url, FILE* file, UpdateProgressFn progress, void* context)
{
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    sdlog_error("%s: curl_easy_init failed", kFunction);
    // The file belongs to this function from the call on, so even this early exit has to close it.
    std::fclose(file);
    AloudNoConnection();
    return -1;
  }
  // May live on the stack, because curl_easy_perform returns only after the last callback has run.
  sTransfer transfer;
  transfer.file = file;
  transfer.progress = progress;
  transfer.context = context;
  // Starting from now puts the first "wait" message a full 15 seconds into the wait.
  transfer.lastWaitTick = GetTickCount();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl's own trace goes to standard error and may show headers; the program log gets
  // the outcome below instead.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_set_safe_options(curl);
  // libcurl has progress reports off by default; without this line transferInfo would not be
  // called and Stop would go unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
  // Without this pointer writeToFile would receive libcurl's default, stdout, and treat it as an
  // sTransfer.
  const CURLcode setResult = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (setResult != CURLE_OK) {
    sdlog_error("%s: curl_easy_setopt(curl_handle, CURLOPT_WRITEDATA, &context) returned '%s' (decimal code %d)",
                kFunction, curl_easy_strerror(setResult), static_cast<int>(setResult));
    curl_easy_cleanup(curl);
    std::fclose(file);
    AloudNoConnection();
    return -1;
  }
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  // Read before the cleanup frees the handle; it stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Closed before any result is looked at, so that the branches below need not do it. The outcome
  // is kept because closing can fail too.
  const bool closed = std::fclose(file) == 0;
  if (result != CURLE_OK) {
    sdlog_error("%s: curl_easy_perform(%d) returned '%s' (decimal code %d)", kFunction, static_cast<int>(status),
                curl_easy_strerror(result), static_cast<int>(result));
    // writeToFile's short count ends up here and means trouble with the card; other failures are
    // spoken as a lost connection.
    if (result == CURLE_WRITE_ERROR) {
      sdlog_error("%s: curl_easy_perform(%d) last callback: size=%u, requested=%u, written = %u", kFunction,
                  static_cast<int>(status), static_cast<unsigned>(transfer.lastSize),
                  static_cast<unsigned>(transfer.lastCount), static_cast<unsigned>(transfer.lastWritten));
      AloudCardError();
    } else {
      AloudNoConnection();
    }
    return -1;
  }
  if (!closed) {
    sdlog_error("%s: fclose failed: %d", kFunction, errno);
    AloudCardError();
    return -1;
  }
  sdlog_message("%s: downloaded %llu bytes", kFunction, static_cast<unsigned long long>(transfer.total));
  return 0;
}

// Unpacks the package into the folder while the long-operation sound loops; 1 or 0, spoken.
int unpack(const std::string& path, const std::string& folder)
{
  say("MSGID_UNPACK_ZIP");
  // Preset to an error, so that an archive that does not open takes the same spoken failure path
  // as a failed extraction.
  uint32_t result = ZIP_ERR_OPEN;
  if (ZipHandle* zip = ZipHandleOpen(cp1251_to_wstring(path).c_str())) {
    std::unique_ptr<cWaitSound> wait;
    MakeWaitSound(wait, kUnpackSound, false);
    result = zip_extract_all(zip, cp1251_to_wstring(folder).c_str(), kFunction);
    ZipHandleClose(zip);
    // The sound is ended before the outcome is spoken.
    DeleteWaitSound(wait);
  } else {
    sdlog_error("%s: ZipHandleOpen(%s) returned error %d", kFunction, path.c_str(),
                static_cast<int>(zip_last_result()));
  }
  if (result != ZIP_OK) {
    say("MSGID_UZIP_ERROR");
    return 0;
  }
  AloudSuccessfully();
  // Only announces the restart; nothing in unpack requests it, and the 1 tells the caller that the
  // package is in place.
  say("MSGID_REBOOT_SCHEDULED");
  return 1;
}

// The package this device wants, or "" when it is up to date.
std::string choosePackage(const UpdateInfo& info, unsigned image, unsigned cab)
{
  const std::string installedVoice = babile_installed_ver();
  // Any difference in the voice version counts, an older one included, but only when the
  // description gives both a version and a package.
  const bool voiceWanted = !info.babile_update_zip.empty() && !info.babile_version.empty() &&
                           info.babile_version != installedVoice;
  const long long found = decimal(info.software_version);
  const long long foundImage = decimal(info.system_image_version);
  sdlog_message("%s: found_ver = %d, cabver = %d, found_img_ver = %d, imgver = %d, found_babile_ver = %s, "
                "current_sapvox_ver = %s",
                kFunction, static_cast<int>(found), static_cast<int>(cab), static_cast<int>(foundImage),
                static_cast<int>(image), info.babile_version.c_str(), installedVoice.c_str());
  // The program version is compared first and the image only breaks a tie. With cab 50 and image
  // 120, an offer of 50 and 120 or of 49 and 130 is not needed, while 51, or 50 with image 121,
  // goes on.
  if (!voiceWanted && (found < cab || (found == cab && image >= foundImage))) {
    sdlog_message("%s: no fresh updates", kFunction);
    say("MSGID_UPDATE_NOT_NEEDED");
    return {};
  }
  // The voice package goes before a newer program or image, since one run fetches a single
  // package.
  if (voiceWanted) {
    sdlog_message("%s: babile update, file_url = %s ", kFunction, redact_url(info.babile_update_zip).c_str());
    return info.babile_update_zip;
  }
  if (image < foundImage) {
    sdlog_message("%s: found_img_ver > imgver, full update, file_url = %s ", kFunction,
                  redact_url(info.full_update_zip).c_str());
    say("MSGID_SYSUPDATE_F");
    return info.full_update_zip;
  }
  // Reached only with a newer program and an image that is current, so the small package is enough
  // when there is one.
  if (info.small_update_zip.empty()) {
    // The small package is optional; the full one holds the program as well.
    sdlog_message("%s: no small_update_zip, full update, file_url = %s ", kFunction,
                  redact_url(info.full_update_zip).c_str());
    return info.full_update_zip;
  }
  sdlog_message("%s: found_img_ver > imgver, small update file_url = %s ", kFunction,
                redact_url(info.small_update_zip).c_str());
  return info.small_update_zip;
}

}  // namespace

bool update_package_file_name(const std::string& url, std::string& name)
{
  // The query and fragment go first, because a slash inside them would be taken for a folder:
  // "/upd/full.zip?f=a/b" has to give "full.zip".
  const std::string bare = url.substr(0, url.find_first_of("?#"));
  const std::string candidate = utf8_to_cp1251_str(path_file_name(bare));
  // Tested after the conversion, on the very bytes that are joined to the folder, so that a name
  // from the server cannot lead out of it. On refusal `name` keeps its old value.
  if (candidate.empty() || candidate == "." || candidate == ".." ||
      candidate.find_first_of("/\\:") != std::string::npos) {
    return false;
  }
  name = candidate;
  return true;
}

int checkUpdate(const std::string& folder, std::string& path, UpdateProgressFn progress, void* context)
{
  char version[100] = {};
  if (!cBoardCtl::getInstance(true).userGetver(version, sizeof version)) {
    sdlog_error("%s: userGetver failed", kFunction);
    say("MSGID_UPDATE_INFO_FAIL");
    return 0;
  }
  version[sizeof version - 1] = '\0';
  unsigned board = 0;
  unsigned image = 0;
  unsigned cab = 0;
  // The board number is read only to get to the two fields behind it.
  if (std::sscanf(version, "%u.%u.%u", &board, &image, &cab) < 3) {
    sdlog_error("%s: bad userGetver string '%s'", kFunction, version);
    say("MSGID_UPDATE_INFO_FAIL");
    return 0;
  }
  char serial[14] = {};
  const int serialResult = cBoardCtl::GetFullSerialNumber(serial);
  // Only the presence of a serial number matters here; a result other than 1 goes to the caller
  // unchanged.
  if (serialResult != 1) {
    say("MSGID_SERIAL_NOTSET");
    return serialResult;
  }

  // From here on an empty path means that no package address was accepted; the failures above
  // leave the caller's text as it was.
  path.clear();
  sdlog_message("%s: update family=%s image=%u cab=%u", kFunction, UPDATE_FAMILY, image, cab);
  const std::string infoUrl =
      cSettingsRuntime::getInstance(true)->getString(UPDATE_INFO_URL_KEY, UPDATE_INFO_URL_DEFAULT);
  UpdateInfo info;
  if (!GetUpdate(infoUrl, UPDATE_FAMILY, info)) {
    say("MSGID_UPDATE_INFO_FAIL");
    return 0;
  }
  const std::string packageUrl = choosePackage(info, image, cab);
  if (packageUrl.empty()) return 0;

  say("MSGID_UPDATE_FOUND");
  AloudNumber(static_cast<int>(decimal(info.software_version)), 0);
  if (!info.description.empty()) SayTextCp1251(info.description.c_str());

  std::string name;
  // Both tests come before the first request to the package address and before the name becomes
  // part of a path.
  if (!update_url_is_https(packageUrl) || !update_package_file_name(packageUrl, name)) {
    sdlog_error("%s: refused package address '%s'", kFunction, redact_url(packageUrl).c_str());
    say("MSGID_BAD_URL");
    return -1;
  }
  path = path_add_slash(folder) + name;

  uint32_t size = 0;
  const auto sizeOf = update_web_hooks().get().getHttpFileSize32;
  // A hook that is not set counts as a failed connection. Negative means no connection, 0 an
  // answer that gave no size, and 1 a filled `size`, which may still be 0 and is refused below.
  const int sizeResult = sizeOf ? sizeOf(packageUrl, &size) : -1;
  if (sizeResult < 0) {
    say("MSGID_CONNECT_ERROR");
    return -1;
  }
  if (sizeResult == 0) {
    say("MSGID_UPDATE_SIZE_FAIL");
    return 0;
  }
  if (size == 0) {
    say("MSGID_BAD_URL");
    return -1;
  }

  // Checked before the file is opened, so that a missing card gets its own message instead of the
  // general open error.
  if (!is_directory_a("/External Card", eIoReportQuietMissing, false)) {
    AloudNoExternalCard();
    return 0;
  }
  std::string hostPath;
  // Null when either the path conversion or the opening fails; "wb" empties an older package of
  // the same name.
  FILE* file = io_host_path(path, hostPath) ? std::fopen(hostPath.c_str(), "wb") : nullptr;
  sdlog_message("%s: fopen(%s) returned %d", kFunction, path.c_str(), file != nullptr ? fileno(file) : -1);
  if (file == nullptr) {
    say("MSGID_CHOOSE_CARD_EXT");
    AloudError();
    return -1;
  }
  // Unbuffered, so that a full card fails the write that libcurl is waiting for.
  std::setvbuf(file, nullptr, _IONBF, 0);
  // The file is closed when this returns, whatever the result, so it must not be used again;
  // unpack opens the package anew by its path.
  if (download(packageUrl, file, progress, context) != 0) return -1;
  return unpack(path, folder);
}
