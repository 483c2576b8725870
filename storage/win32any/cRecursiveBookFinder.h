// The walker that collects the books of a medium: book information files (".lgk", ".rgk")
// and M3U lists with at least one entry, each with the book's guid.
#pragma once

#include "storage/win32any/cRecursiveScan.h"

#include <string>
#include <vector>

// Kinds of book file.
enum eBookFileKind {
  eBookFileLgk = 1,
  eBookFileRgk = 2,
  eBookFileM3u = 3,
};

// One book found on a medium.
struct MediaBookEntry {
  int kind = 0;        // eBookFileKind
  std::string path;    // full device path, Windows-1251
  std::string guid;    // 32 hexadecimal digits
};

class cRecursiveBookFinder : public cRecursiveScan {
public:
  // Appends the books found to `target`, which outlives the walker.
  explicit cRecursiveBookFinder(std::vector<MediaBookEntry>* target);

protected:
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override;

private:
  std::vector<MediaBookEntry>* const m_target;
};

// The guid of a book file: the 32 digits of its "GUID={...}" line in the letter case
// written, else the upper-case MD5-based identifier of its first 64 KiB. False when the file
// cannot be opened or digested.
bool readBookGuid(const std::string& path, std::string& guid);
