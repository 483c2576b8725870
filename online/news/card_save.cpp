#include "online/news/card_save.h"

#include "app/log/sdlog.h"
#include "app/text/text_paths.h"
#include "app/win32any/durable_files.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "sound/messages/playmsg.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_saveCounter{0};

// A new empty file in the target's folder under a short name of its own, so that a target name
// near the path limit still leaves room; empty when none could be made.
std::string makeTempFile(const std::string& target)
{
  const std::string folder = dir_of(target);
  if (folder.empty()) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "/~save%05x%04x.tmp", static_cast<unsigned>(::getpid()) & 0xFFFFF,
                  g_saveCounter.fetch_add(1) & 0xFFFF);
    const std::string temp = folder + name;
    std::string host;
    if (!io_host_path(temp, host)) return std::string();
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) break;
  }
  sdlog_error("%s: no temporary file beside '%s': %s\n", "cCardSave", target.c_str(), std::strerror(errno));
  return std::string();
}

}  // namespace

cCardSave::cCardSave(const std::string& target) : m_target(target), m_temp(makeTempFile(target)) {}

cCardSave::~cCardSave()
{
  discard();
}

bool cCardSave::commit()
{
  if (m_temp.empty()) return false;
  // The saved file and its name are on the card before the user hears that it is saved.
  if (move_file_durable(m_temp, m_target, true, eIoReportSilent) != 1) {
    sdlog_error("%s: renaming over '%s' failed\n", "cCardSave::commit", m_target.c_str());
    discard();
    return false;
  }
  m_temp.clear();
  return true;
}

void cCardSave::discard()
{
  if (m_temp.empty()) return;
  delete_file(m_temp, eIoReportSilent, true);
  m_temp.clear();
}

bool makeCardFolderFor(const std::string& folder, uint64_t size, int reportMode, bool log)
{
  if (external_card_free_bytes() <= size) {
    SayMessageOrSignal("MSGID_LOW_MEDIA_SPACE", true);
    return false;
  }
  return create_dir_tree(folder, false, reportMode, log) == 1;
}

bool saveCopyToCard(const std::string& source, const std::string& target)
{
  cCardSave save(target);
  if (save.tempPath().empty()) return false;
  if (copy_file(source, save.tempPath(), false, eIoReportSilent, true) != 1) return false;
  return save.commit();
}
