// A zip container opened with minizip through the library's file-function table. Entries are
// found by name without regard to case and read in blocks; their names never become paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class cZipArchive {
public:
  cZipArchive() = default;
  ~cZipArchive() { close(); }
  cZipArchive(const cZipArchive&) = delete;
  cZipArchive& operator=(const cZipArchive&) = delete;

  // Opens the regular file at the Windows-1251 device path; false when it is no zip archive.
  bool open(const char* devicePath);
  void close();

  // Makes the entry current; false when the archive has none of that name.
  bool locate(const std::string& name);

  // The current entry's compression method (0 stored) and uncompressed size.
  bool currentInfo(int& method, uint64_t& size);

  // The current entry's stored bytes as they lie in the archive, when there are at most `max`
  // of them; false for a short read.
  bool readCurrentRaw(size_t max, std::string& bytes);

  // Hands the current entry's bytes to `sink` in blocks; `sink` returns false to stop. True
  // when the entry was read to its end and its checksum matched.
  bool readCurrent(const std::function<bool(const char* bytes, size_t size)>& sink);

private:
  void* m_archive = nullptr;
};
