// The process's view of the registry: the model as last read from the file, the open key
// handles, and the one lock that serialises the registry calls of all threads. Reads pick up
// a file that another process replaced; changes are made under the folder lock on the file's
// current content and written back before the call returns.
#pragma once

#include "platform/registry/cRegistryModel.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class cRegistryStore {
public:
  // The one store of the process, made on first use.
  static cRegistryStore& instance();

  // Opens the key `subKey` below `parent`, creating it (and its parents) when `create` is set.
  LONG open(HKEY parent, const wchar_t* subKey, bool create, HKEY* result, DWORD* disposition);

  // Forgets an open key handle; roots stay open.
  LONG close(HKEY key);

  // Sets a value of an open key and writes the registry.
  LONG setValue(HKEY key, RegistryValue value);

  // Copies the value out under the lock, with the caller's buffer rules of RegQueryValueEx.
  LONG queryValue(HKEY key, const std::wstring& name, DWORD* type, BYTE* data, DWORD* size);

  // Copies out the name, type and data of the value at `index` under the lock, with the
  // caller's buffer rules of RegEnumValue.
  LONG enumValue(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* type, BYTE* data,
                 DWORD* size);

  // Removes a value and writes the registry.
  LONG deleteValue(HKEY key, const std::wstring& name);

  // Removes the key `subKey` below `parent` with its subtree and writes the registry.
  LONG deleteKey(HKEY parent, const wchar_t* subKey);

  // ERROR_SUCCESS for an open key that still exists.
  LONG check(HKEY key);

private:
  cRegistryStore() = default;

  // A change of the model; sets `changed` when there is something to write.
  using Change = std::function<LONG(cRegistryModel& model, bool& changed)>;

  // The path of an open key or root; ERROR_INVALID_HANDLE for anything else.
  LONG pathOf(HKEY key, std::wstring& path) const;

  // The path of an open key that still exists; ERROR_KEY_DELETED once it was removed.
  LONG existingPathOf(HKEY key, std::wstring& path);

  // Copies a value's type and data out with the buffer rules of RegQueryValueEx.
  static LONG copyValue(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* size);

  // Reloads the model when the file is not the one last read.
  LONG refresh();

  // Applies a change to the file's current content and writes it back.
  LONG modify(const Change& change);

  // A handle not in use for the key at `path`.
  HKEY newHandle(const std::wstring& path);

  std::mutex m_lock;
  cRegistryModel m_model;
  std::string m_loadedFile;
  RegistryFileStamp m_loadedStamp;
  std::map<uintptr_t, std::wstring> m_handles;
  uintptr_t m_lastHandle = 0;
};
