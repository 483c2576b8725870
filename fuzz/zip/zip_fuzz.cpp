// Feeds arbitrary bytes to the zip reader as a package file on a temporary device root: the
// archive is opened, every entry listed twice (the second answer from the cache), written out
// one by one and then whole in the program's calling order below "/Internal Card/out/".
// Broken invariants abort: a listed name that still names a drive or begins with a separator,
// a summary entry that is not empty, a repeated answer that differs, or anything written
// outside the output folder.
#include "app/zip/zip_access.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kArchive = "/Internal Card/fuzz.zip";
constexpr const wchar_t* kArchiveW = L"/Internal Card/fuzz.zip";
constexpr const wchar_t* kOutW = L"/Internal Card/out/";
// Entries may all point at the same data; bound what one input can make the reader write.
constexpr int kMaxEntries = 64;
constexpr uint64_t kMaxEntryBytes = 1u << 20;
constexpr uint64_t kMaxTotalBytes = 4u << 20;

bool sameEntry(const ZipEntry& a, const ZipEntry& b)
{
  return a.index == b.index && std::wcscmp(a.name, b.name) == 0 && a.attributes == b.attributes &&
         a.lastAccessTime == b.lastAccessTime && a.creationTime == b.creationTime &&
         a.lastWriteTime == b.lastWriteTime && a.compressedSize == b.compressedSize &&
         a.uncompressedSize == b.uncompressedSize;
}

void checkName(const ZipEntry& entry)
{
  const std::wstring_view name(entry.name);
  fuzz_check(name.size() < ZIP_NAME_UNITS);
  fuzz_check(name.empty() || (name[0] != L'/' && name[0] != L'\\'));
  fuzz_check(name.size() < 2 || name[1] != L':');
}

// Whatever the input, the device root holds only what it started with, the archive and the
// output folder.
void checkConfined(const std::string& root)
{
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative.rfind("Internal Card/out", 0) == 0) continue;
    fuzz_check(relative == "Internal Card" || relative == "Internal Card/RUNTIME" || relative == "Internal Card/bin" ||
          relative == "External Card" || relative == "Internal Card/fuzz.zip");
  }
}

void exercise(ZipHandle* handle)
{
  fuzz_check(SetUnzipBaseDir(handle, kOutW) == ZIP_OK);
  ZipEntry summary;
  fuzz_check(GetZipItem(handle, -1, &summary) == ZIP_OK);
  fuzz_check(summary.index >= 0 && summary.name[0] == L'\0' && summary.attributes == 0 && summary.uncompressedSize == 0);
  const int count = summary.index < kMaxEntries ? summary.index : kMaxEntries;
  uint64_t total = 0;
  bool bounded = summary.index <= kMaxEntries;
  for (int index = 0; index < count; ++index) {
    ZipEntry entry;
    ZipEntry again;
    const uint32_t result = GetZipItem(handle, index, &entry);
    fuzz_check(result == zip_last_result());
    if (result != ZIP_OK) continue;
    fuzz_check(entry.index == index);
    checkName(entry);
    fuzz_check(GetZipItem(handle, index, &again) == ZIP_OK && sameEntry(entry, again));
    if (entry.uncompressedSize > kMaxEntryBytes) {
      bounded = false;
      continue;
    }
    total += entry.uncompressedSize;
    UnzipItem(handle, index, entry.name);
  }
  fuzz_check(GetZipItem(handle, summary.index, &summary) == ZIP_ERR_ARGUMENT);
  if (bounded && total <= kMaxTotalBytes) zip_extract_all(handle, kOutW, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  root.writeFile(kArchive, std::string_view(reinterpret_cast<const char*>(data), size));
  ZipHandle* handle = ZipHandleOpen(kArchiveW);
  fuzz_check((handle == nullptr) == (zip_last_result() != ZIP_OK));
  if (handle != nullptr) {
    exercise(handle);
    fuzz_check(ZipHandleClose(handle) == ZIP_OK);
  }
  checkConfined(root.root());
  root.remove("/Internal Card/out");
  return 0;
}
