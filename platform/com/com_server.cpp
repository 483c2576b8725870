/*
 * Finds the file a piece of code was loaded from and writes a server's registry entries or removes
 * them. The path from com_module_path can be handed to com_register_table, which inserts it
 * wherever the table's data has the marker. Unregistration walks the same table backwards and
 * needs only key and value names, not the path.
 */
#include "platform/com/com_server.h"

#include "platform/registry/registry_text.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace {

// Null data becomes an empty string. The search resumes behind the inserted path, so a marker
// inside the path itself is not expanded again and the loop ends: "%MODULE%,1" with "/a/b.so"
// gives "/a/b.so,1", searched on from position 7.
std::wstring withModule(const wchar_t* data, const std::wstring& modulePath)
{
  static const std::wstring kMarker = L"%MODULE%";
  std::wstring text = data != nullptr ? data : L"";
  for (size_t at = text.find(kMarker); at != std::wstring::npos;
       at = text.find(kMarker, at + modulePath.size()))
    text.replace(at, kMarker.size(), modulePath);
  return text;
}

}  // namespace

std::wstring com_module_path(const void* address)
{
  Dl_info info {};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
    return {};
  // The name dlopen was given may be relative; the registry must hold one that works from
  // any current folder.
  char resolved[PATH_MAX];
  const char* path = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
  return regtext::fromUtf8(path);
}

HRESULT com_register_table(const std::vector<sComRegKey>& table, const std::wstring& modulePath)
{
  for (const sComRegKey& entry : table) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyEx(entry.root, entry.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    for (const sComRegValue& value : entry.values) {
      const std::wstring data = withModule(value.data, modulePath);
      // The size is in bytes and includes the zero: three characters of four bytes each are stored
      // as 16.
      status = RegSetValueEx(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
      // Leaves only the inner loop, so that the key is closed before the error is returned.
      if (status != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  }
  return S_OK;
}

HRESULT com_unregister_table(const std::vector<sComRegKey>& table)
{
  HRESULT result = S_OK;
  // Keeps the first real error; later ones do not replace it.
  auto note = [&result](LONG status) {
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
      result = HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  };
  // Backwards, so that a subkey listed after its parent is removed before it.
  for (auto entry = table.rbegin(); entry != table.rend(); ++entry) {
    if (!entry->keep) {
      note(RegDeleteKey(entry->root, entry->path));
      continue;
    }
    HKEY key = nullptr;
    const LONG status = RegOpenKeyEx(entry->root, entry->path, 0, KEY_WRITE, &key);
    note(status);
    // Without the key there are no values to delete; a missing key is not an error, as `note`
    // ignores ERROR_FILE_NOT_FOUND.
    if (status != ERROR_SUCCESS) continue;
    for (const sComRegValue& value : entry->values) note(RegDeleteValue(key, value.name));
    RegCloseKey(key);
  }
  return result;
}
