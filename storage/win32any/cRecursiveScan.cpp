/*
 * Walks a tree depth-first through one cFindDir per folder level and reports each entry to the
 * virtual hooks, which do the real work in subclasses. run stores the root, report mode and filter
 * that the recursive walk reads. A hook that returns false ends the walk at every level.
 */
#include "storage/win32any/cRecursiveScan.h"

#include "storage/win32any/cfinddir.h"
#include "storage/win32any/path_utils.h"

#include "app/win32any/io_path.h"

#include <sys/stat.h>

namespace {

// The external card's own working folder; no walk may touch it.
constexpr const char* kHiddenCardFolder = "/External Card/~";

}  // namespace

cRecursiveScan::cRecursiveScan(bool logFlag, int constructionWord)
    : m_logFlag(logFlag), m_constructionWord(constructionWord)
{
}

bool cRecursiveScan::run(const std::string& root, int reportMode, int entryFilter)
{
  m_root = path_strip_trailing_slash(root);
  m_reportMode = reportMode;
  m_entryFilter = entryFilter;
  // The status starts afresh with each run, while the file, folder and byte counters keep adding
  // up.
  m_status = eStatusRunning;
  return walk("");
}

void cRecursiveScan::setProgressCallback(ProgressCallback callback, intptr_t word1, intptr_t word2, intptr_t word3)
{
  m_progressCallback = callback;
  m_word1 = word1;
  m_word2 = word2;
  m_word3 = word3;
}

void cRecursiveScan::reportProgress(uint64_t progress) const
{
  if (m_progressCallback != nullptr) m_progressCallback(progress, m_word1, m_word2, m_word3);
}

bool cRecursiveScan::OnDirEnter(const std::string&, const std::string&, const std::string&)
{
  return true;
}

bool cRecursiveScan::OnDirLeave(const std::string&, const std::string&, const std::string&)
{
  return true;
}

bool cRecursiveScan::OnFile(const std::string&, const std::string&, const std::string&, uint64_t)
{
  return true;
}

bool cRecursiveScan::walk(const std::string& relativePath)
{
  const std::string folder = relativePath.empty() ? m_root : m_root + "/" + relativePath;
  cFindDir finder;
  int result = finder.findFirst(folder, m_entryFilter, m_reportMode);
  while (result > 0) {
    const std::string name = finder.getName();
    const std::string fullPath = folder + "/" + name;
    if (finder.isFolder()) {
      // The skipped folder gets no hook call and is not counted; the comparison is exact,
      // including letter case.
      if (fullPath != kHiddenCardFolder) {
        const std::string child = relativePath.empty() ? name : relativePath + "/" + name;
        if (!OnDirEnter(relativePath, name, fullPath)) return false;
        if (!walk(child)) return false;
        // The child's own listing is closed by now, as its finder ended with the inner walk, so a
        // subclass can remove the folder here.
        if (!OnDirLeave(relativePath, name, fullPath)) return false;
        ++m_folders;
      }
    } else {
      const uint64_t size = finder.getEntry().size;
      // Set before OnFile, which may ask entryIsLink.
      m_entryIsLink = (finder.getEntry().mode & IO_MODE_LINK) == IO_MODE_LINK;
      if (!OnFile(relativePath, name, fullPath, size)) return false;
      ++m_files;
      m_bytes += size;
    }
    result = finder.findNext();
  }
  // A result of 0 is the normal end of the listing.
  if (result == -1) m_status = eStatusFailed;
  return result == 0;
}

bool cRecursiveScan::isSymbolicLink(const std::string& fullPath)
{
  std::string hostPath;
  struct stat status {};
  // lstat describes the link itself, where stat would describe its target. A path that cannot be
  // mapped or examined gives false.
  return io_host_path(fullPath, hostPath) && ::lstat(hostPath.c_str(), &status) == 0 &&
         S_ISLNK(status.st_mode);
}
