// Takes arbitrary bytes as the name of a file on a card (a name copied from an old system may
// be in any encoding), lists it as the file layer does (Windows-1251, '*' for what the code
// page lacks) and looks the listed name up again: every name a listing shows must open its
// file. A broken rule aborts.
#include "app/text/cp1251_convert.h"
#include "app/win32any/host_names.h"
#include "platform/devroot/devroot_nocase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One folder for the whole run, holding one file at a time.
const std::string& folder()
{
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "device-names-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string name(reinterpret_cast<const char*>(data), size > 200 ? 200 : size);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") return 0;

  std::string shown;
  if (!io_host_name_to_cp1251(name, shown)) return 0;
  const std::string shownUtf8 = wstring_to_utf8(cp1251_to_wstring(shown));

  const std::string path = folder() + "/" + name;
  const int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (file < 0) return 0;
  ::close(file);
  const int folderFd = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string found;
  const bool any = folderFd >= 0 && devroot_find_name_nocase(folderFd, shownUtf8, found);
  if (folderFd >= 0) ::close(folderFd);
  ::unlink(path.c_str());
  if (!any || found != name) std::abort();
  return 0;
}
