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

  // Told how far a walker has come (steps for the deleter, bytes for the copier), with the
  // three words its caller gave.
  using ProgressCallback = void (*)(uint64_t progress, intptr_t word1, intptr_t word2, intptr_t word3);

  // Sets the progress callback (none: nullptr) and the words passed to it.
  void setProgressCallback(ProgressCallback callback, intptr_t word1, intptr_t word2, intptr_t word3);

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

  // Calls the progress callback, when set, with the walker's progress.
  void reportProgress(uint64_t progress) const;

  // Walks one folder below the root ("" for the root itself).
  virtual bool walk(const std::string& relativePath);

  // Whether the entry at a device path is a symbolic link. Listings show a link as a file
  // whatever it points to; walkers that would open or change what it points to ask first.
  static bool isSymbolicLink(const std::string& fullPath);

  // Whether the file OnFile is told about is a symbolic link, as its listing showed.
  bool entryIsLink() const { return m_entryIsLink; }

  int m_status = eStatusRunning;
  bool m_logFlag;
  int m_entryFilter = 2;
  std::string m_root;
  uint64_t m_bytes = 0;
  uint32_t m_files = 0;
  uint32_t m_folders = 0;
  const int m_constructionWord;
  int m_reportMode = 0;

private:
  bool m_entryIsLink = false;
  ProgressCallback m_progressCallback = nullptr;
  intptr_t m_word1 = 0;
  intptr_t m_word2 = 0;
  intptr_t m_word3 = 0;
};
