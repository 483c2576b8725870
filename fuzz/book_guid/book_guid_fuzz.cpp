// Book information files come from users' cards: any bytes are written as a book file in a
// temporary device root and read by readBookGuid, whose answer is checked against the
// guid worked out here from the bytes in memory.
#include "app/utils/guid.h"
#include "app/utils/md5.h"
#include "platform/devroot/devroot.h"
#include "storage/win32any/cRecursiveBookFinder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kBookPath = "/Internal Card/book.lgk";

std::string g_root;

void removeRoot()
{
  std::error_code error;
  std::filesystem::remove_all(g_root, error);
}

// One device root for the whole run, removed when the program exits.
const std::string& hostBookPath()
{
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/book-guid-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_root = pattern;
    std::atexit(removeRoot);
    devroot_set_root(g_root);
    std::filesystem::create_directories(g_root + "/Internal Card");
    return g_root + kBookPath;
  }();
  return path;
}

std::string expectedGuid(std::string_view bytes)
{
  const size_t marker = bytes.find("GUID={");
  std::string guid;
  if (marker != std::string_view::npos && bytes.size() - marker - 6 >= 36 &&
      parse_guid_text(std::string(bytes.substr(marker + 6, 36)), guid)) {
    return guid;
  }
  return guid_to_hex32(md5_of(bytes.data(), std::min<size_t>(bytes.size(), 65536)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& host = hostBookPath();
  std::FILE* file = std::fopen(host.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  std::string guid;
  if (!readBookGuid(kBookPath, guid)) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (guid != expectedGuid(bytes)) std::abort();
  return 0;
}
