#include "online/daisyonline/daisy_audio_label.h"

#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "internet/webhelpers/web_helpers.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kTmpFolder[] = "/Internal Card/RUNTIME/TMP";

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
  if (m_state == eUnfetched) m_state = fetch() ? eFetched : eUnavailable;
  return m_state == eFetched ? m_copyDevicePath : std::string();
}

bool cDaisyAudioLabel::fetch()
{
  if (m_uri.empty()) return false;
  const std::string shown = redact_url(m_uri);
  // Labels come from the service: only web addresses are fetched, never a path on the device.
  if (!isWebAddress(m_uri)) {
    sdlog_warning("%s: label '%s' is no web address\n", "cDaisyAudioLabel::fetch", shown.c_str());
    return false;
  }
  create_dir_tree(kTmpFolder, false, eIoReportSilent, false);
  std::string folder;
  if (!io_host_path(kTmpFolder, folder)) return false;
  std::string hostPath = folder + "/dolabelXXXXXX";
  const int fd = ::mkstemp(hostPath.data());
  if (fd < 0) {
    sdlog_error("%s: no label file in '%s': %s\n", "cDaisyAudioLabel::fetch", kTmpFolder, std::strerror(errno));
    return false;
  }
  ::close(fd);
  m_copyHostPath = hostPath;
  m_copyDevicePath = std::string(kTmpFolder) + hostPath.substr(hostPath.rfind('/'));
  long status = 0;
  struct stat info {};
  const bool fetched = GetWebFileQuiet(m_uri, m_copyDevicePath, status) && status == 200 &&
                       ::stat(hostPath.c_str(), &info) == 0 && info.st_size > 0;
  if (fetched) return true;
  sdlog_warning("%s: label '%s' not fetched (status %ld), the text label is said\n", "cDaisyAudioLabel::fetch",
                shown.c_str(), status);
  ::unlink(m_copyHostPath.c_str());
  m_copyHostPath.clear();
  m_copyDevicePath.clear();
  return false;
}
