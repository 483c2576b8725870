// The device's system registry: keys under the predefined roots holding typed values, reached
// through the registry calls the program makes. The registry lives in
// "$VOCAMOR_ROOT/Windows/registry.ini"; every change is written at once through a temporary
// file renamed over it, so a crash leaves either the old or the new registry, never half of one.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

using LONG = int32_t;
using REGSAM = DWORD;
using HKEY = struct RegistryKeyHandle_*;

// The predefined roots; always open, closing them does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

// Value types. A REG_SZ value is a wchar_t string with its terminating zero; its size is
// counted in bytes of wchar_t. It is kept in the file as UTF-8.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights are accepted and not enforced, as on the device.
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options of RegCreateKeyEx; every key is kept in the file whatever the option.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Dispositions reported by RegCreateKeyEx.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results of the registry calls beyond those of wintypes.h.
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Creates the key (and its missing parents) below `key`, or opens it when it exists.
// `subKey` components are separated by "\"; null or empty opens `key` itself again.
// `disposition` (may be null) tells which happened. ERROR_SUCCESS or the error.
LONG RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* className,
                    DWORD options, REGSAM access, void* security, HKEY* result,
                    DWORD* disposition);

// Opens an existing key below `key`; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);

// Sets a value (null or empty name: the key's default value). A REG_DWORD takes exactly
// 4 bytes; a string is kept up to its first zero and always read back terminated.
LONG RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type,
                   const BYTE* data, DWORD size);

// Reads a value. `size` holds the buffer's bytes and receives the value's bytes; with no
// buffer only the size is given; a buffer too small gives ERROR_MORE_DATA and the size needed.
// ERROR_FILE_NOT_FOUND when the value does not exist.
LONG RegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                     BYTE* data, DWORD* size);

// Reads the value at `index`, the values counted in the order they were first set: its name
// into `valueName` (`nameChars` holds the buffer's characters and receives the name's, without
// the terminating zero), then its type and data as RegQueryValueEx gives them (`type`, `data`
// and `size` may be null). ERROR_NO_MORE_ITEMS past the last value; ERROR_MORE_DATA when the
// name or the data does not fit.
LONG RegEnumValue(HKEY key, DWORD index, wchar_t* valueName, DWORD* nameChars, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* size);

// Removes a value; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegDeleteValue(HKEY key, const wchar_t* valueName);

// Removes a key below `key` with everything under it; ERROR_FILE_NOT_FOUND when missing.
LONG RegDeleteKey(HKEY key, const wchar_t* subKey);

// Makes the key's changes durable; they already are when the change call succeeded.
LONG RegFlushKey(HKEY key);

// Releases a key handle; ERROR_INVALID_HANDLE for a handle that is not open.
LONG RegCloseKey(HKEY key);
