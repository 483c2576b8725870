/*
 * Puts the Windows registry functions on top of the one cRegistryStore of the process. The
 * functions check the pointers the store would use unchecked, turn a null value name into an empty
 * one and bring string data into its stored form; the store does the locking, the file access and
 * the buffer rules. Reserved, class, options, access and security arguments are ignored.
 */
#include "platform/registry/registry.h"

#include "platform/registry/cRegistryStore.h"

#include <string>

namespace {

std::wstring nameOf(const wchar_t* valueName)
{
  return valueName == nullptr ? std::wstring() : std::wstring(valueName);
}

// Only these types are cut at the first zero. Other data, multi-strings with their inner zeros
// included, is stored byte for byte.
bool isStringType(DWORD type)
{
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM, void*,
                    HKEY* result, DWORD* disposition)
{
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  return cRegistryStore::instance().open(key, subKey, true, result, disposition);
}

LONG RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD, REGSAM, HKEY* result)
{
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  return cRegistryStore::instance().open(key, subKey, false, result, nullptr);
}

LONG RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data,
                   DWORD size)
{
  // Null data with size zero is allowed: a string type then stores just its terminating zero,
  // other types an empty value.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  RegistryValue value;
  value.name = nameOf(valueName);
  value.type = type;
  if (isStringType(type)) {
    // Stored up to the first zero and always terminated, so no reader runs off its end.
    value.data = registry_data_from_string(registry_string_from_data(data, size));
  } else if (size != 0) {
    value.data.assign(data, data + size);
  }
  return cRegistryStore::instance().setValue(key, std::move(value));
}

LONG RegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data,
                     DWORD* size)
{
  // The store reads the buffer's capacity through size, so a buffer without it is refused; leaving
  // out both is fine.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return cRegistryStore::instance().queryValue(key, nameOf(valueName), type, data, size);
}

LONG RegEnumValue(HKEY key, DWORD index, wchar_t* valueName, DWORD* nameChars, DWORD*, DWORD* type,
                  BYTE* data, DWORD* size)
{
  if (valueName == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return cRegistryStore::instance().enumValue(key, index, valueName, nameChars, type, data, size);
}

LONG RegDeleteValue(HKEY key, const wchar_t* valueName)
{
  return cRegistryStore::instance().deleteValue(key, nameOf(valueName));
}

LONG RegDeleteKey(HKEY key, const wchar_t* subKey)
{
  return cRegistryStore::instance().deleteKey(key, subKey);
}

// Changes are on file before the call that made them returns, so there is nothing to flush; only
// the handle and its key are checked.
LONG RegFlushKey(HKEY key)
{
  return cRegistryStore::instance().check(key);
}

LONG RegCloseKey(HKEY key)
{
  return cRegistryStore::instance().close(key);
}
