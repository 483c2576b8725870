// The base of every tree walker: visits each file and sub-folder of a tree depth-first,
// in listing order, and tells a subclass about each through OnDirEnter, OnDirLeave and
// OnFile. Subclasses delete, copy, search or archive; any of them stops the walk by
// answering false. The external card's "~" folder is never entered.
#pragma once

#include <cstdint>
#include <string>

class cRecursiveScan {
public:
  // Walk status.
  enum eStatus {
    eStatusCancelled = 3,
    eStatusFailed = 4,
    eStatusRunning = 5,
  };

  // `constructionWord` is kept for subclasses; the log flag asks the file layer to log
  // failures with the system's error text.
  explicit cRecursiveScan(bool logFlag = false, int constructionWord = 0);
  virtual ~cRecursiveScan() = default;
  cRecursiveScan(const cRecursiveScan&) = delete;
  cRecursiveScan& operator=(const cRecursiveScan&) = delete;

  // Walks the tree below `root` (a trailing separator is dropped) with the report mode for
  // listings and the subclass's operations, and the cFindDir entry filter. True when the walk
  // ran to its end; a missing root is an empty walk.
  bool run(const std::string& root, int reportMode, int entryFilter);

  // Files visited so far (over every run of this object).
  uint32_t getFileCount() const { return m_files; }

  // Folders visited (counted once left) and bytes of the files visited.
  uint32_t getFolderCount() const { return m_folders; }
  uint64_t getByteCount() const { return m_bytes; }

  // eStatusRunning until an operation failed or was cancelled.
  int getStatus() const { return m_status; }

protected:
  // Before a sub-folder is walked: the relative path of the folder being listed, the entry
  // name and the sub-folder's full path. False stops the walk.
  virtual bool OnDirEnter(const std::string& relativePath, const std::string& name,
                          const std::string& fullPath);

  // After a sub-folder was walked; the same arguments. False stops the walk.
  virtual bool OnDirLeave(const std::string& relativePath, const std::string& name,
                          const std::string& fullPath);

  // One file with its listed size. False stops the walk.
  virtual bool OnFile(const std::string& relativePath, const std::string& name,
                      const std::string& fullPath, uint64_t size);

  // Walks one folder below the root ("" for the root itself).
  virtual bool walk(const std::string& relativePath);

  int m_status = eStatusRunning;
  bool m_logFlag;
  int m_entryFilter = 2;
  std::string m_root;
  uint64_t m_bytes = 0;
  uint32_t m_files = 0;
  uint32_t m_folders = 0;
  const int m_constructionWord;
  int m_reportMode = 0;
};
