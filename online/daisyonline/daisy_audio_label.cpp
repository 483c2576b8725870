#include "online/daisyonline/daisy_audio_label.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_log.h"
#include "internet/webhelpers/web_answer.h"
#include "internet/webhelpers/web_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kTmpFolder[] = "/Internal Card/RUNTIME/TMP";
// A label is a short clip: a longer answer, or one that takes longer than this, is no label.
constexpr size_t kLabelMaxBytes = size_t(8) << 20;
constexpr long kLabelTimeoutSeconds = 30;

struct sLabelFile {
  FILE* file = nullptr;
  size_t written = 0;
};

size_t writeLabel(char* data, size_t size, size_t count, void* user)
{
  auto* label = static_cast<sLabelFile*>(user);
  const size_t bytes = size * count;
  if (bytes > kLabelMaxBytes - label->written) return 0;
  const size_t put = std::fwrite(data, 1, bytes, label->file);
  label->written += put;
  return put;
}

// The user moving on ends the fetch at once; the key stays for the menu, which acts on it.
int breakOnPendingKey(void*, int64_t, int64_t)
{
  return kbd_peek_key(0, false) != 0 ? 1 : 0;
}

// Fetches the URL into the open file; the HTTP status, or 0 when no whole answer came
// (`interrupted` when a key ended it).
long fetchInto(const std::string& url, FILE* file, size_t& written, bool& interrupted)
{
  CURL* handle = curlEasyInitEx(url.c_str(), kLabelTimeoutSeconds, kWebDefaultUserAgent, false, webLogToProgram, nullptr);
  if (handle == nullptr) return 0;
  sLabelFile label{file, 0};
  WEB_SETOPT(handle, CURLOPT_URL, url.c_str(), "url");
  WEB_SETOPT(handle, CURLOPT_WRITEFUNCTION, writeLabel, "writeLabel");
  WEB_SETOPT(handle, CURLOPT_WRITEDATA, &label, "label");
  WEB_SETOPT(handle, CURLOPT_FOLLOWLOCATION, 1L, "1L");
  const CURLcode code = perform_ex(redact_url(url).c_str(), handle, breakOnPendingKey, nullptr);
  const long status = code == CURLE_OK ? webReadAnswer(handle, false).status : 0;
  interrupted = code == CURLE_ABORTED_BY_CALLBACK;
  curl_easy_cleanup(handle);
  written = label.written;
  return status;
}

bool isWebAddress(const std::string& uri)
{
  return uri.compare(0, 7, "http://") == 0 || uri.compare(0, 8, "https://") == 0;
}

}  // namespace

cDaisyAudioLabel::cDaisyAudioLabel(std::string uri) : m_uri(std::move(uri)) {}

cDaisyAudioLabel::~cDaisyAudioLabel()
{
  if (!m_copyHostPath.empty()) ::unlink(m_copyHostPath.c_str());
}

std::string cDaisyAudioLabel::playable()
{
  if (m_state == eUnfetched) m_state = fetch();
  return m_state == eFetched ? m_copyDevicePath : std::string();
}

cDaisyAudioLabel::eState cDaisyAudioLabel::fetch()
{
  if (m_uri.empty()) return eUnavailable;
  const std::string shown = redact_url(m_uri);
  // Labels come from the service: only web addresses are fetched, never a path on the device.
  if (!isWebAddress(m_uri)) {
    sdlog_warning("%s: label '%s' is no web address\n", "cDaisyAudioLabel::fetch", shown.c_str());
    return eUnavailable;
  }
  create_dir_tree(kTmpFolder, false, eIoReportSilent, false);
  std::string folder;
  if (!io_host_path(kTmpFolder, folder)) return eUnavailable;
  std::string hostPath = folder + "/dolabelXXXXXX";
  const int fd = ::mkstemp(hostPath.data());
  FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    sdlog_error("%s: no label file in '%s': %s\n", "cDaisyAudioLabel::fetch", kTmpFolder, std::strerror(errno));
    if (fd >= 0) {
      ::close(fd);
      ::unlink(hostPath.c_str());
    }
    return eUnavailable;
  }
  size_t written = 0;
  bool interrupted = false;
  const long status = fetchInto(m_uri, file, written, interrupted);
  const bool closed = std::fclose(file) == 0;
  if (closed && status == 200 && written > 0) {
    m_copyHostPath = hostPath;
    m_copyDevicePath = std::string(kTmpFolder) + hostPath.substr(hostPath.rfind('/'));
    return eFetched;
  }
  ::unlink(hostPath.c_str());
  // The user went on before the label came: the next visit of the entry tries again.
  if (interrupted) return eUnfetched;
  sdlog_warning("%s: label '%s' not fetched (status %ld), the text label is said\n", "cDaisyAudioLabel::fetch",
                shown.c_str(), status);
  return eUnavailable;
}
