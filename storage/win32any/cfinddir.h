// cFindDir: lists one folder entry by entry through the file layer, keeping only folders,
// only files, or both, and never "." or "..". The scan tree, the walkers and the upkeep of
// storage list folders with it.
#pragma once

#include "app/win32any/file_listing.h"

#include <string>

class cFindDir {
public:
  // Which entries a listing accepts.
  enum eFilter {
    eFoldersOnly = 0,
    eFilesOnly = 1,
    eFilesAndFolders = 2,
  };

  cFindDir() = default;
  ~cFindDir();
  cFindDir(const cFindDir&) = delete;
  cFindDir& operator=(const cFindDir&) = delete;

  // Opens a listing of the folder (closing one still open) and moves to the first accepted
  // entry: above 0 with an entry current, 0 when there is none (an empty or missing folder),
  // below 0 after a failure the file layer reported as the mode allows.
  int findFirst(const std::string& folder, int filter, int reportMode);

  // Moves to the next accepted entry; results as findFirst.
  int findNext();

  // Returns the current entry's name; "" when no entry is current.
  std::string getName() const;

  // Returns the current entry (size, times, mode bits); meaningful while getName is not "".
  const FileStatInfo& getEntry() const { return m_entry; }

  // Returns whether the current entry is a folder.
  bool isFolder() const { return (m_entry.mode & IO_MODE_FOLDER) != 0; }

  // Closes the listing and forgets the folder.
  void close();

private:
  bool accepts(const FileStatInfo& entry) const;
  int moveToAccepted();

  int m_reportMode = 0;
  FileStatInfo m_entry {};
  FindHandle* m_handle = nullptr;
  int m_result = 0;
  std::string m_folder;
  int m_filter = eFilesAndFolders;
};
