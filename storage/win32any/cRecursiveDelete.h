// The walker that deletes folder trees (voice installation, caches, temporary folders, the
// factory reset, removal of books): every file and emptied sub-folder below a path, with a
// progress step per operation and files that match an exclusion kept. A symbolic link is
// removed itself, never what it points to.
#pragma once

#include "storage/win32any/cRecursiveScan.h"

#include <cstdint>
#include <string>
#include <vector>

class cRecursiveDelete : public cRecursiveScan {
public:
  // The log flag asks the file layer to log failures with the system's error text.
  explicit cRecursiveDelete(bool logFlag = false);

  // Deletes every file and sub-folder below `path`, and the folder itself when `removeSelf`.
  // True only when the walk completed and no failure was counted; a missing path in report
  // mode 2 is true.
  virtual bool Delete(const std::string& path, bool removeSelf, int reportMode);

  // Delete of `path` (kept itself) that keeps every file whose full path holds one of the
  // exclusion texts, without regard to case.
  virtual bool DeleteExcept(const std::string& path, const std::vector<std::string>& exclusions,
                            int reportMode);

  // With true, a failed file or folder is counted and the walk goes on; false by default.
  void setContinueOnError(bool continueOnError) { m_continueOnError = continueOnError; }

  // Progress steps of the last Delete: one per file and folder handled, kept files included.
  uint64_t getProgressCount() const { return m_progressCount; }

  // Failures counted by the last Delete.
  int getFailureCount() const { return m_failures; }

protected:
  // Removes the sub-folder just emptied.
  bool OnDirLeave(const std::string& relativePath, const std::string& name,
                  const std::string& fullPath) override;
  // Deletes the file (a link itself) unless an exclusion keeps it.
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override;

private:
  // Whether an exclusion text occurs in the path.
  bool isExcluded(const std::string& fullPath) const;
  // Deletes one file, a read-only one after its attributes were reset; true when it is gone.
  bool deleteFile(const std::string& fullPath);
  // Removes one folder; true when gone or when the report mode passes the failure over.
  bool removeFolder(const std::string& fullPath);
  // Counts a step (and a failure) and calls the progress callback.
  void progressStep(bool failed);
  // One step of the walk: true to go on.
  bool afterStep(bool succeeded);

  std::vector<std::string> m_exclusions;  // lower case (Windows-1251)
  uint64_t m_progressCount = 0;
  int m_failures = 0;
  bool m_continueOnError = false;
};
