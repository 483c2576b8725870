/*
 * Deletes a tree from the inside out: OnFile removes the files of a folder, and OnDirLeave removes
 * the folder once its content was walked. Both pass their outcome to afterStep, which counts the
 * step and decides whether the walk goes on. DeleteExcept fills m_exclusions around a call of
 * Delete, so that OnFile keeps the matching files.
 */
#include "storage/win32any/cRecursiveDelete.h"

#include "app/text/text_case.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "storage/win32any/path_utils.h"

cRecursiveDelete::cRecursiveDelete(bool logFlag) : cRecursiveScan(logFlag)
{
}

bool cRecursiveDelete::Delete(const std::string& path, bool removeSelf, int reportMode)
{
  m_failures = 0;
  m_progressCount = 0;
  const std::string root = path_strip_trailing_slash(path);
  if (isSymbolicLink(root)) {
    // A link is the whole tree: what it names, even a folder elsewhere, is not walked.
    m_reportMode = reportMode;
    if (!removeSelf) return true;
    const bool removed = deleteFile(root);
    afterStep(removed);
    return removed;
  }
  if (!run(root, reportMode, 2)) return false;
  if (removeSelf) {
    // The walk covers only what lies below the root, so the root is removed last, as a step of its
    // own.
    const bool removed = removeFolder(m_root);
    progressStep(!removed);
    if (!removed) {
      m_status = eStatusFailed;
      return false;
    }
  }
  // With m_continueOnError the walk can reach its end despite failures, so the count has the last
  // word.
  return m_failures == 0;
}

bool cRecursiveDelete::DeleteExcept(const std::string& path, const std::vector<std::string>& exclusions,
                                    int reportMode)
{
  m_exclusions.clear();
  // Lowered once here because isExcluded lowers the path too. The list is cleared after the call
  // so that a later plain Delete keeps nothing.
  for (const std::string& exclusion : exclusions) m_exclusions.push_back(string_to_lower_cp1251(exclusion));
  const bool deleted = Delete(path, false, reportMode);
  m_exclusions.clear();
  return deleted;
}

bool cRecursiveDelete::OnFile(const std::string&, const std::string&, const std::string& fullPath, uint64_t)
{
  if (isExcluded(fullPath)) {
    progressStep(false);
    return true;
  }
  return afterStep(deleteFile(fullPath));
}

bool cRecursiveDelete::OnDirLeave(const std::string&, const std::string&, const std::string& fullPath)
{
  return afterStep(removeFolder(fullPath));
}

bool cRecursiveDelete::isExcluded(const std::string& fullPath) const
{
  if (m_exclusions.empty()) return false;
  const std::string path = string_to_lower_cp1251(fullPath);
  for (const std::string& exclusion : m_exclusions) {
    // The text may occur anywhere in the full path: "Keep" matches "/A/KEEP/b.txt", so naming a
    // folder protects the files below it.
    if (path.find(exclusion) != std::string::npos) return true;
  }
  return false;
}

bool cRecursiveDelete::deleteFile(const std::string& fullPath)
{
  const char* path = fullPath.c_str();
  if (win_delete_file_a(path)) return true;
  // Resetting the attributes of a link would change what it points to, outside the tree.
  if (GetLastError() == ERROR_ACCESS_DENIED && !entryIsLink() &&
      win_set_normal_attributes_a(path) && win_delete_file_a(path)) {
    return true;
  }
  // In this mode a file that is already gone counts as deleted.
  if (m_reportMode == eIoReportQuietMissing && io_error_is_missing(GetLastError())) return true;
  io_report_win32_error(path, m_reportMode, nullptr, "DeleteFileA", m_logFlag);
  return false;
}

bool cRecursiveDelete::removeFolder(const std::string& fullPath)
{
  if (win_remove_directory_a(fullPath.c_str())) return true;
  // Quiet mode passes over a folder that stays, e.g. one holding an excluded file.
  if (m_reportMode == eIoReportQuietMissing) return true;
  return io_report_win32_error(fullPath.c_str(), m_reportMode, nullptr, "RemoveDirectoryA", m_logFlag) == 1;
}

void cRecursiveDelete::progressStep(bool failed)
{
  ++m_progressCount;
  if (failed) ++m_failures;
  reportProgress(m_progressCount);
}

bool cRecursiveDelete::afterStep(bool succeeded)
{
  progressStep(!succeeded);
  if (succeeded) return true;
  // The status stays failed even when the walk is told to go on.
  m_status = eStatusFailed;
  return m_continueOnError;
}
