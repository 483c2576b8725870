// Reading zip archives (voice packages, firmware updates): open an archive, list its entries
// and write each below a base folder. Stored names are cleaned so that they cannot name a
// drive, an absolute path or climb above the base folder. Every call returns a result code
// and also leaves it as the program-wide last zip result.
#pragma once

#include <cstdint>

// Result codes. minizip's writer (zip.h) defines ZIP_OK as a macro too; code that includes
// both includes zip.h first and undefines it.
constexpr uint32_t ZIP_OK = 0;
constexpr uint32_t ZIP_ERR_OPEN = 0x200;            // not a readable zip, output refused or not creatable
constexpr uint32_t ZIP_ERR_WRITE = 0x400;           // writing an output file failed
constexpr uint32_t ZIP_ERR_LOCAL_HEADER = 0x700;    // local header unreadable
constexpr uint32_t ZIP_ERR_EXTRA_FIELD = 0x800;     // local extra field unreadable
constexpr uint32_t ZIP_ERR_PASSWORD = 0x1000;       // the entry needs a password
constexpr uint32_t ZIP_ERR_ARGUMENT = 0x10000;      // null handle, index out of range
constexpr uint32_t ZIP_ERR_KIND = 0x80000;          // the handle is not an archive handle
constexpr uint32_t ZIP_ERR_STATE_IN_USE = 0x1000000;  // never returned: each handle has its own reader
constexpr uint32_t ZIP_ERR_INFLATE = 0x5000000;     // decompression failed, gave no data or a bad CRC

// Entry attribute bits.
constexpr uint32_t ZIP_ATTR_READONLY = 0x01;
constexpr uint32_t ZIP_ATTR_HIDDEN = 0x02;
constexpr uint32_t ZIP_ATTR_SYSTEM = 0x04;
constexpr uint32_t ZIP_ATTR_FOLDER = 0x10;
constexpr uint32_t ZIP_ATTR_ARCHIVE = 0x20;

constexpr int ZIP_NAME_UNITS = 260;

struct ZipHandle;

// One entry as GetZipItem reports it; times are system file times (100 ns since 1601).
struct ZipEntry {
  int32_t index = 0;  // for the summary entry (-1 asked): the number of entries
  wchar_t name[ZIP_NAME_UNITS] = {};  // the cleaned stored name, UTF-16 units
  uint32_t attributes = 0;
  uint64_t lastAccessTime = 0;
  uint64_t creationTime = 0;
  uint64_t lastWriteTime = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
};

// Opens the archive (a regular file) at the UTF-16 device path; null when the result is not
// ZIP_OK (ZIP_ERR_OPEN for a missing file or one that is no zip).
ZipHandle* ZipHandleOpen(const wchar_t* path);

// The UTF-16 device folder that relative targets are written below ("\" until set); a
// separator is appended when missing. ZIP_ERR_ARGUMENT for a null folder or one longer than
// a device path may be.
uint32_t SetUnzipBaseDir(ZipHandle* handle, const wchar_t* folder);

// Index -1 gives the summary entry (index = the number of entries, nothing else); any other
// index that entry, its name cleaned of drives, leading separators and climbs ("a/../b" is
// "b"). Asking the same entry again answers from a one-entry cache.
uint32_t GetZipItem(ZipHandle* handle, int index, ZipEntry* entry);

// Writes the entry to `target` (below the base folder unless absolute), creating the folders
// it needs; a folder entry only creates the folder. Refused with ZIP_ERR_OPEN: a target with a
// ".." component, one naming a drive, and one whose output path is longer than 259 units.
// Folders and the file are reached without following symbolic links; an existing file is
// replaced. ZIP_ERR_PASSWORD for an encrypted entry (nothing is written), ZIP_ERR_INFLATE for
// data that does not decompress or whose CRC does not match.
uint32_t UnzipItem(ZipHandle* handle, int index, const wchar_t* target);

// Closes any open entry and the archive and frees the handle.
uint32_t ZipHandleClose(ZipHandle* handle);

// The result of the last handle call on any thread; meaningful right after a call on the
// same thread.
uint32_t zip_last_result();

// Writes every entry of the open archive below the UTF-16 device folder `base`, in order, each
// under its own cleaned name; stops at the first error, which is logged with the `caller`'s
// name ("%s: UnzipItem(%s) returned error %d" and the like). The result code.
uint32_t zip_extract_all(ZipHandle* handle, const wchar_t* base, const char* caller);
