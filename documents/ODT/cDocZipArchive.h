// The zip containers of ODT documents and EPUB books as their converters read them: an
// archive on the device opened read-only, its entries read whole into memory by name. Entry
// names are only looked up, never turned into paths.
#pragma once

#include <cstddef>
#include <string>

class cDocZipArchive {
public:
  // An entry larger than this (uncompressed) is refused rather than read into memory.
  static constexpr size_t kMaxEntrySize = 256u << 20;

  cDocZipArchive() = default;
  ~cDocZipArchive() { close(); }
  cDocZipArchive(const cDocZipArchive&) = delete;
  cDocZipArchive& operator=(const cDocZipArchive&) = delete;

  // Opens the regular file at the Windows-1251 device path; false when it is no zip archive.
  bool open(const std::string& devicePath);
  void close();

  // The whole entry, found by its exact name first, then regardless of case (archivers on
  // case-blind systems leave names that differ from the book's references); false when it is missing, larger than kMaxEntrySize, encrypted or does
  // not decompress with a matching checksum.
  bool read(const std::string& name, std::string& bytes);

private:
  bool locate(const std::string& name);

  void* m_archive = nullptr;
};

// The content of the "mimetype" entry of the archive at the device path; empty after a
// failure, which is written to the console.
std::string ReadZipMimetype(const std::string& devicePath);
