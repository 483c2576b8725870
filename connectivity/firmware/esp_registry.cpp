/*
 * Reads and writes single values under HKEY_LOCAL_MACHINE, opening the key for each call and
 * closing it on the way out. The writers that take a key path share one route: create or open the
 * key, set the value, flush. EspSetRegSz joins that route later, with a key its caller opened and
 * must close.
 */
#include "connectivity/firmware/esp_registry.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"

#include <vector>

namespace {

// Closes the key it holds when it goes.
struct cRegKey {
  HKEY handle = nullptr;
  ~cRegKey()
  {
    if (handle != nullptr) RegCloseKey(handle);
  }
};

bool createKey(const char* function, const wchar_t* key, cRegKey& out)
{
  const LONG status = RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &out.handle, nullptr);
  if (status == ERROR_SUCCESS) return true;
  // Whatever the failed call left in the handle must not reach the destructor, which closes
  // anything but null.
  out.handle = nullptr;
  sdlog_error("%s: RegCreateKeyEx(HKLM\\%s) failed: %ld", function, cu_unicode_to_cp1251(key).c_str(),
              static_cast<long>(status));
  return false;
}

bool setValue(const char* function, HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
  const LONG status = RegSetValueEx(key, name, 0, type, data, size);
  if (status != ERROR_SUCCESS) {
    sdlog_error("%s: RegSetValueEx(%s) failed: %ld", function, cu_unicode_to_cp1251(name).c_str(),
                static_cast<long>(status));
    return false;
  }
  // Has the key written out now and not at some later time chosen by the system.
  RegFlushKey(key);
  return true;
}

}  // namespace

bool EspSetRegDword(const wchar_t* key, const wchar_t* name, DWORD value)
{
  cRegKey open;
  if (!createKey("EspSetRegDword", key, open)) return false;
  return setValue("EspSetRegDword", open.handle, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool EspSetRegSzValue(const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
  cRegKey open;
  if (!createKey("EspSetRegSzValue", key, open)) return false;
  return EspSetRegSz(open.handle, name, text);
}

bool EspSetRegSz(HKEY open, const wchar_t* name, const std::wstring& text)
{
  // The size is in bytes and counts the terminating zero: "abc" is stored as 4 units, and an empty
  // text as one.
  return setValue("EspSetRegSz", open, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Asks for type and size first, then fetches the data into a buffer of that size. The output is
// left untouched on failure, so a caller's default survives.
bool EspGetRegDword(const wchar_t* key, const wchar_t* name, uint32_t& value)
{
  cRegKey open;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &open.handle) != ERROR_SUCCESS) {
    open.handle = nullptr;
    return false;
  }
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(open.handle, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if ((type != REG_DWORD && type != REG_BINARY) || size < 4) return false;
  std::vector<BYTE> data(size);
  // The size is checked again because the value may have changed between the two queries.
  if (RegQueryValueEx(open.handle, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS || size < 4) return false;
  // The first four bytes count, lowest first, and longer binary data is ignored beyond them: D2 04
  // 00 00 gives 0x04D2, which is 1234.
  value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
          static_cast<uint32_t>(data[3]) << 24;
  return true;
}
