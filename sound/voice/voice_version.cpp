// The version texts of the installed voice and of a voice package.
#include "sound/voice/voice_install.h"
#include "sound/voice/voice_paths.h"

#include "app/win32any/win_handles.h"

#include <string_view>

namespace {

constexpr size_t kHeadBytes = 256;
constexpr std::string_view kVersionKey = "babile_ver=";
constexpr size_t kVersionLength = 4;

// Up to the first kHeadBytes bytes of a file; false when it cannot be opened or read.
bool readHead(const char* path, std::string& head)
{
  head.assign(kHeadBytes, '\0');
  const HANDLE file = win_create_file_a(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD read = 0;
  const BOOL ok = win_read_file(file, head.data(), static_cast<DWORD>(kHeadBytes), &read);
  win_close_file(file);
  head.resize(read);
  return ok != FALSE;
}

// The four characters after the first key found within the first 255 bytes. A package is
// binary, so the key is looked for as bytes, not as text that ends at a zero.
std::string versionIn(const std::string& head)
{
  const std::string_view window(head.data(), head.size() < kHeadBytes - 1 ? head.size() : kHeadBytes - 1);
  const size_t key = window.find(kVersionKey);
  if (key == std::string_view::npos) return {};
  const size_t start = key + kVersionKey.size();
  if (start + kVersionLength > head.size()) return {};
  return head.substr(start, kVersionLength);
}

}  // namespace

std::string babile_installed_ver()
{
  std::string head;
  if (!readHead(voice_paths::kVersionFile, head)) return {};
  return versionIn(head);
}

std::string babile_package_ver(const char* path)
{
  std::string head;
  if (path == nullptr || !readHead(path, head) || head.size() != kHeadBytes) return {};
  return versionIn(head);
}
