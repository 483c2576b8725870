// The zip containers of ODT documents and EPUB books as their converters read them: an
// archive on the device opened read-only, its entries read whole into memory by name. Entry
// names are only looked up, never turned into paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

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
  bool read(const std::string& name, std::string& bytes) { return read(name, bytes, kMaxEntrySize); }
  // The same with a lower limit for an entry that is known to be small.
  bool read(const std::string& name, std::string& bytes, size_t maxSize);
  // The uncompressed size the archive records for the entry; false when it is missing.
  bool recordedSize(const std::string& name, uint64_t& size);

private:
  bool locate(const std::string& name);
  // Every entry's place by name, read once at open: a book of thousands of chapters would
  // otherwise walk the whole directory for each of them.
  void indexEntries();
  struct sEntryPlace {
    uint64_t directoryOffset;
    uint64_t entryNumber;
  };
  void* m_archive = nullptr;
  std::unordered_map<std::string, sEntryPlace> m_exact;
  std::unordered_map<std::string, sEntryPlace> m_anyCase;  // ASCII letters folded to lower case
};

// The content of the "mimetype" entry of the archive at the device path; empty after a
// failure, which is written to the console.
std::string ReadZipMimetype(const std::string& devicePath);

// What the mimetype entry told.
enum class eZipMimetype {
  eRead,         // `mimetype` holds the entry (at most kMaxMimetypeSize bytes)
  eOtherType,    // the archive reads, but has no such entry or a larger one: another kind of file
  eUnreadable,   // no readable archive (missing, empty, not a zip) or an entry that does not inflate
};
constexpr size_t kMaxMimetypeSize = 256;
eZipMimetype ReadZipMimetype(const std::string& devicePath, std::string& mimetype);
