/*
 * Runs one archiving pass over the logs folder: logRotate opens the record, walks the folder,
 * sorts the zipped logs that were found and trims them. The walk started by run comes back through
 * OnFile, which either counts an archive or has a text log packed. The list and the two totals are
 * filled during the walk and used up by the trimming, so the steps depend on their order. Progress
 * goes to the record file and, in part, to the program's log.
 */
#include "storage/logs/cRecursiveLogTreator.h"

#include "app/log/log_paths.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_error_log.h"
#include "app/text/cp1251_convert.h"
#include "app/win32any/file_io.h"
#include "platform/wince/systime.h"
#include "storage/logs/cLogZipWriter.h"
#include "storage/logs/log_archive_names.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* kSource = "cRecursiveLogTreator";

// In the top folder of the device, not among the logs it describes.
constexpr const char* kRecordPath = "/logrotate.log";

// Texts of the record and the log in Windows-1251; kept readable here in UTF-8.
struct RussianTexts {
  std::string listed = utf8_to_cp1251_str("В списке ");
  std::string files = utf8_to_cp1251_str(" файлов");
  std::string listedLog = utf8_to_cp1251_str("%s: В списке %u файлов");
  std::string deleting = utf8_to_cp1251_str("Удаляю '");
  std::string size = utf8_to_cp1251_str("' размер ");
  std::string newSize = utf8_to_cp1251_str(" новый _zipped_size: ");
  std::string deletingLog = utf8_to_cp1251_str("%s: Удаление %s размер %llu");
};

// Built on the first call and shared from then on, so the conversions run once.
const RussianTexts& russian()
{
  static const RussianTexts texts;
  return texts;
}

}  // namespace

cRecursiveLogTreator::cRecursiveLogTreator(CurrentLogFile currentLogFile, std::string logNameSuffix)
    : m_currentLogFile(std::move(currentLogFile)), m_logNameSuffix(std::move(logNameSuffix))
{
}

int cRecursiveLogTreator::logRotate()
{
  openRecord();
  // After a failed walk nothing is sorted or trimmed, so no archive is deleted on the strength of
  // a partial list. Text logs that OnFile has packed by then stay packed.
  if (scanLogs()) {
    // trimArchives takes from the back, hence newest first. The stable sort keeps archives of
    // equal rank, such as two LOG00001.zip in different folders, in the order of the walk.
    std::stable_sort(m_archives.begin(), m_archives.end(),
                     [](const ZippedLog& a, const ZippedLog& b) { return zippedLogNewerFirst(a.name, b.name); });
    writeFoundFiles();
    trimArchives();
  }
  m_archiveMode = false;
  m_record.close();
  return 0;
}

void cRecursiveLogTreator::openRecord()
{
  // A record that cannot be opened stays a failed stream: the pass runs without it.
  std::string hostPath;
  if (io_host_path(kRecordPath, hostPath)) m_record.open(hostPath, std::ios::out | std::ios::app);

  SYSTEMTIME now {};
  GetLocalTime(&now);
  char line[64];
  // The precision pads with zeros: 7:05:09 and 3 ms become "07:05:09.003".
  std::snprintf(line, sizeof line, "Datetime: %.2u:%.2u:%.2u.%3.3u", now.wHour, now.wMinute,
                now.wSecond, now.wMilliseconds);
  m_record << "\n" << line << "\n";
}

bool cRecursiveLogTreator::scanLogs()
{
  // Set before run, because OnFile reads the mode and adds to the totals while the walk is under
  // way. The reset lets one object make several passes.
  m_archiveMode = true;
  m_archiveCount = 0;
  m_archiveBytes = 0;
  m_archives.clear();
  return run(kLogsFolder, eIoReportQuietNoData, 2);
}

void cRecursiveLogTreator::writeFoundFiles()
{
  // Written before trimArchives, so the names and totals show what the walk found, not what is
  // left.
  m_record << "==Found files==\n";
  for (const ZippedLog& archive : m_archives) m_record << archive.name << "\n";
  m_record << "_zipped_size: " << m_archiveBytes << "\n"
           << "_zipped_log_files: " << m_archiveCount << "\n"
           << "ZIPPED_LOGS_SIZE_LIMIT: " << ZIPPED_LOGS_SIZE_LIMIT << "\n"
           << "ZIPPED_LOGS_COUNT_LIMIT: " << ZIPPED_LOGS_COUNT_LIMIT << "\n"
           << russian().listed << m_archives.size() << russian().files << "\n";
  sdlog_message(russian().listedLog.c_str(), "cRecursiveLogTreator::logRotate",
                static_cast<unsigned>(m_archives.size()));
}

// Both limits are strict: exactly 10485760 bytes or 200 archives are still allowed. Three archives
// of 6 MiB take 18 MiB; the first deletion leaves 12, the second 6, and the loop ends.
void cRecursiveLogTreator::trimArchives()
{
  // The size rule stops at the last archive, so the newest is always kept.
  while (!m_archives.empty() && ((m_archives.size() > 1 && m_archiveBytes > ZIPPED_LOGS_SIZE_LIMIT) ||
                                 m_archiveCount > ZIPPED_LOGS_COUNT_LIMIT)) {
    // A copy, because pop_back destroys the element while its name, path and size are still
    // needed.
    const ZippedLog oldest = m_archives.back();
    // Taken off the list even if the deletion below fails, so the loop moves on and ends. The
    // totals then stay as they are, and the next oldest archive is tried instead.
    m_archives.pop_back();
    sdlog_message(russian().deletingLog.c_str(), "cRecursiveLogTreator::logRotate", oldest.fullPath.c_str(),
                  static_cast<unsigned long long>(oldest.size));
    m_record << russian().deleting << oldest.name << russian().size << oldest.size;
    // The archive is deleted where the walk found it, which may be below the logs folder.
    if (delete_file_a(oldest.fullPath.c_str(), eIoReportQuietMissing, m_logFlag) == 1) {
      --m_archiveCount;
      m_archiveBytes -= oldest.size;
      m_record << russian().newSize << m_archiveBytes;
    }
    m_record << "\n";
  }
}

bool cRecursiveLogTreator::isLogInUse(const std::string& fullPath) const
{
  // Calling an empty std::function would throw, so without a callback no file counts as open.
  if (!m_currentLogFile) return false;
  const std::string current = m_currentLogFile();
  return !current.empty() && path_normalize(current) == path_normalize(fullPath);
}

bool cRecursiveLogTreator::OnFile(const std::string&, const std::string& name, const std::string& fullPath,
                                  uint64_t size)
{
  // Tested before the kind of file, so the open log is neither packed nor counted.
  if (isLogInUse(fullPath)) {
    uint64_t currentSize = 0;
    if (get_file_size64(fullPath, &currentSize, eIoReportQuietMissing, m_logFlag) != 1) currentSize = 0;
    m_record << "File " << fullPath << "is currently open, size " << currentSize << ", skipped\n";
    return true;
  }
  if (is_zipped_log_name(name)) {
    ++m_archiveCount;
    m_archiveBytes += size;
    m_archives.push_back({name, size, fullPath});
    return true;
  }
  if (m_archiveMode && is_text_log_name(name)) packTextLog(fullPath);
  return true;
}

void cRecursiveLogTreator::packTextLog(const std::string& fullPath)
{
  // The log itself under the logger's naming, and a copy without extension that an older
  // program left; the latter is packed once even though two names lead to it.
  const std::string base = path_change_extension(fullPath, "");
  std::vector<std::string> candidates;
  for (const std::string& candidate : {base + m_logNameSuffix + ".TXT", base}) {
    // For LOG00003.TXT and an empty suffix the candidates are LOG00003.TXT and LOG00003; one that
    // is not there as a regular file drops out.
    if (is_regular_file(candidate, eIoReportQuietMissing, m_logFlag)) candidates.push_back(candidate);
  }
  if (candidates.empty()) return;

  try {
    // Declared inside the try block, so on an exception the writer is destroyed, and its
    // unfinished archive removed, before the handler runs.
    cLogZipWriter zip(path_change_extension(fullPath, ".zip"));
    for (const std::string& candidate : candidates) {
      m_record << "Append file " << candidate << "\n";
      zip.addFile(candidate, path_file_name(candidate));
    }
    m_record << "finalize ZIP...\n";
    zip.finish();
    m_record << "Done.\n";
  } catch (const cZipException& e) {
    m_record << "EXCEPTION " << e.name() << "(" << e.what() << ")\n";
    sdlog_error_log("cRecursiveLogTreator::OnFile", kSource, __LINE__, "Poco exception: %s ('%s')",
                    e.name().c_str(), e.what());
    sdlog_error("%s in %s(%u): Poco exception: %s ('%s')", "cRecursiveLogTreator::OnFile", kSource,
                static_cast<unsigned>(__LINE__), e.name().c_str(), e.what());
    return;
  }
  // Reached only after finish has returned, so a log is not deleted until its archive is complete.
  for (const std::string& candidate : candidates) delete_file(candidate, eIoReportQuietMissing, m_logFlag);
}
