/*
 * Carries out registry calls against a cached model of one ini file shared between processes. A
 * call takes the mutex, turns its handle into a path and works on the model: reads first reload it
 * if the file's stamp has changed, and changes go through modify, which holds the folder lock from
 * the reload to the write. Handles map to paths, not to keys in the model, so they survive a
 * reload. The private helpers don't take the mutex themselves; it is not recursive, so they must
 * be called with it held and must not call the public methods.
 */
#include "platform/registry/cRegistryStore.h"

#include "platform/devroot/devroot.h"
#include "platform/registry/registry_ini.h"
#include "platform/registry/registry_path.h"

#include <cstring>

namespace {

// Handles are small numbers, far below the predefined roots' values.
constexpr uintptr_t kHandleLimit = 0x7FFFFFFF;

std::string registryFile()
{
  return devroot_host_path("/Windows/registry.ini");
}

}  // namespace

cRegistryStore& cRegistryStore::instance()
{
  static cRegistryStore store;
  return store;
}

// Roots are tried first because they are never entered in the handle table. Success says only that
// the handle is known, not that its key still exists.
LONG cRegistryStore::pathOf(HKEY key, std::wstring& path) const
{
  path = regpath::ofRoot(key);
  if (!path.empty()) return ERROR_SUCCESS;
  const auto open = m_handles.find(reinterpret_cast<uintptr_t>(key));
  if (open == m_handles.end()) return ERROR_INVALID_HANDLE;
  path = open->second;
  return ERROR_SUCCESS;
}

// The refresh comes before the existence check so that a deletion by another process is noticed.
// As the handle holds only a path, it works again if a key is later created at that path.
LONG cRegistryStore::existingPathOf(HKEY key, std::wstring& path)
{
  LONG result = pathOf(key, path);
  if (result == ERROR_SUCCESS) result = refresh();
  if (result != ERROR_SUCCESS) return result;
  // A root exists even when the file holds nothing under it yet.
  if (regpath::ofRoot(key).empty() && !m_model.hasKey(path)) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

LONG cRegistryStore::refresh()
{
  const std::string file = registryFile();
  RegistryFileStamp now;
  const DWORD statResult = registry_file_stamp(file, now);
  if (statResult != ERROR_SUCCESS) return static_cast<LONG>(statResult);
  // The file name is compared as well as the stamp, so a changed host path also forces a reload.
  if (file == m_loadedFile && now == m_loadedStamp) return ERROR_SUCCESS;
  std::string text;
  RegistryFileStamp read;
  const DWORD readResult = registry_file_read(file, text, read);
  if (readResult != ERROR_SUCCESS) return static_cast<LONG>(readResult);
  m_model = registry_ini_read(text);
  m_loadedFile = file;
  // The stamp kept is the one that came with the read, not the one checked above. If the file is
  // replaced between the two steps, the earlier stamp would not belong to the text that was
  // loaded.
  m_loadedStamp = read;
  return ERROR_SUCCESS;
}

LONG cRegistryStore::modify(const Change& change)
{
  const std::string file = registryFile();
  const cRegistryFileLock folderLock(file);
  if (folderLock.error() != ERROR_SUCCESS) return static_cast<LONG>(folderLock.error());
  // Reloading under the folder lock makes the change build on the latest content; with a model
  // read before the lock, another process's write could be lost.
  LONG result = refresh();
  if (result != ERROR_SUCCESS) return result;
  // The change works on a copy, so m_model still matches the file when the change is refused or
  // the write fails.
  cRegistryModel changedModel = m_model;
  bool changed = false;
  result = change(changedModel, changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  RegistryFileStamp written;
  const DWORD writeResult = registry_file_replace(file, registry_ini_write(changedModel), written);
  if (writeResult != ERROR_SUCCESS) return static_cast<LONG>(writeResult);
  m_model = std::move(changedModel);
  m_loadedFile = file;
  m_loadedStamp = written;
  return ERROR_SUCCESS;
}

HKEY cRegistryStore::newHandle(const std::wstring& path)
{
  // Counts up from 1 and wraps after the limit, skipping handles still open. Zero is never given
  // out, and a closed handle's number is not reused until the counter comes round again.
  do {
    m_lastHandle = m_lastHandle >= kHandleLimit ? 1 : m_lastHandle + 1;
  } while (m_handles.count(m_lastHandle) != 0);
  m_handles.emplace(m_lastHandle, path);
  return reinterpret_cast<HKEY>(m_lastHandle);
}

LONG cRegistryStore::open(HKEY parent, const wchar_t* subKey, bool create, HKEY* result,
                          DWORD* disposition)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring parentPath;
  LONG status = existingPathOf(parent, parentPath);
  if (status != ERROR_SUCCESS) return status;
  const std::wstring path = regpath::join(parentPath, subKey);
  bool created = false;
  if (create) {
    // An existing key leaves changed false, so creating it again opens it without rewriting the
    // file.
    status = modify([&](cRegistryModel& model, bool& changed) -> LONG {
      created = model.createKey(path);
      changed = created;
      return ERROR_SUCCESS;
    });
  } else if (path != parentPath && !m_model.hasKey(path)) {
    status = ERROR_FILE_NOT_FOUND;
  }
  // Returning here on failure leaves the caller's result and disposition untouched and adds no
  // handle.
  if (status != ERROR_SUCCESS) return status;
  *result = newHandle(path);
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG cRegistryStore::close(HKEY key)
{
  std::lock_guard<std::mutex> lock(m_lock);
  if (!regpath::ofRoot(key).empty()) return ERROR_SUCCESS;
  return m_handles.erase(reinterpret_cast<uintptr_t>(key)) == 0 ? ERROR_INVALID_HANDLE
                                                                 : ERROR_SUCCESS;
}

LONG cRegistryStore::setValue(HKEY key, RegistryValue value)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring path;
  const LONG status = pathOf(key, path);
  if (status != ERROR_SUCCESS) return status;
  // A root may be missing from the model while the file holds nothing under it, so it is created
  // before its first value is set. Another missing key means it was deleted, and it is not brought
  // back.
  const bool isRoot = !regpath::ofRoot(key).empty();
  return modify([&](cRegistryModel& model, bool& changed) -> LONG {
    if (isRoot) model.createKey(path);
    // This moves the captured value away, so the change can be applied only once; modify calls it
    // a single time.
    if (!model.setValue(path, std::move(value))) return ERROR_KEY_DELETED;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG cRegistryStore::queryValue(HKEY key, const std::wstring& name, DWORD* type, BYTE* data,
                                DWORD* size)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring path;
  const LONG status = existingPathOf(key, path);
  if (status != ERROR_SUCCESS) return status;
  const RegistryValue* value = m_model.findValue(path, name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  return copyValue(*value, type, data, size);
}

LONG cRegistryStore::enumValue(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* type,
                               BYTE* data, DWORD* size)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring path;
  const LONG status = existingPathOf(key, path);
  if (status != ERROR_SUCCESS) return status;
  const RegistryValue* value = m_model.valueAt(path, index);
  if (value == nullptr) return ERROR_NO_MORE_ITEMS;
  const DWORD capacity = *nameChars;
  *nameChars = static_cast<DWORD>(value->name.size());
  // The capacity counts the terminating zero but the size returned does not: a 6-character name
  // needs room for 7 and reports 6. When the name does not fit, type and data are left alone.
  if (capacity <= value->name.size()) return ERROR_MORE_DATA;
  std::memcpy(name, value->name.c_str(), (value->name.size() + 1) * sizeof(wchar_t));
  return copyValue(*value, type, data, size);
}

LONG cRegistryStore::copyValue(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* size)
{
  if (type != nullptr) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  // Without a buffer this is a size query and succeeds. With one, size must not be null: 4 bytes
  // of data and a capacity of 2 set size to 4, return ERROR_MORE_DATA and leave the buffer
  // untouched, though type is already filled in.
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  const DWORD capacity = *size;
  *size = needed;
  if (capacity < needed) return ERROR_MORE_DATA;
  if (needed != 0) std::memcpy(data, value.data.data(), needed);
  return ERROR_SUCCESS;
}

LONG cRegistryStore::deleteValue(HKEY key, const std::wstring& name)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring path;
  const LONG status = existingPathOf(key, path);
  if (status != ERROR_SUCCESS) return status;
  return modify([&](cRegistryModel& model, bool& changed) -> LONG {
    changed = model.deleteValue(path, name);
    // The search runs on the content reloaded under the folder lock, so a value another process
    // has just removed is reported as not found and nothing is written.
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG cRegistryStore::deleteKey(HKEY parent, const wchar_t* subKey)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring parentPath;
  const LONG status = existingPathOf(parent, parentPath);
  if (status != ERROR_SUCCESS) return status;
  const std::wstring path = regpath::join(parentPath, subKey);
  // Neither the parent itself nor a root can be removed this way.
  if (path == parentPath) return ERROR_INVALID_PARAMETER;
  return modify([&](cRegistryModel& model, bool& changed) -> LONG {
    // Handles open on the removed keys stay in the table; until they are closed, calls that check
    // for the key return ERROR_KEY_DELETED.
    changed = model.deleteTree(path);
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG cRegistryStore::check(HKEY key)
{
  std::lock_guard<std::mutex> lock(m_lock);
  std::wstring path;
  return existingPathOf(key, path);
}
