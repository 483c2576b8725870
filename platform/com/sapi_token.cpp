/*
 * Serves voice tokens straight from the registry: a token remembers a root, a path and an id, and
 * opens its key anew for each value it reads. Full key names are split with kRoots, and the same
 * table builds an id when the caller gives none. String and DWORD reads, and the lookup of the
 * default voice, go through readValue, which does the opening, sizing and retrying. No opened key
 * outlives a call, so a token sees later changes to its values.
 */
#include "platform/com/sapi_client.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

struct sRoot {
  const wchar_t* name;
  HKEY key;
};

// Used both ways: from name to handle when a key name is split, and from handle to name when an id
// has to be made up.
const sRoot kRoots[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

// Uses CoTaskMemAlloc because COM callers free returned strings with CoTaskMemFree. The terminator
// is counted, so "abc" takes 4 characters; null means that memory ran out.
LPWSTR taskCopy(const std::wstring& text)
{
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Reads one value of `root\path`; SPERR_NOT_FOUND when the key or value is missing.
HRESULT readValue(HKEY root, const std::wstring& path, LPCWSTR name, DWORD& type,
                  std::vector<BYTE>& data)
{
  HKEY key = nullptr;
  // Every failure to open gives SPERR_NOT_FOUND, whatever its cause; errors of the read below keep
  // their own code.
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return SPERR_NOT_FOUND;
  DWORD size = 0;
  // Without a buffer this yields the type and the size in bytes, which sizes the first real read.
  LONG status = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
  // The value may grow between the two reads when another process writes it.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size);
    status = RegQueryValueEx(key, name, nullptr, &type, data.data(), &size);
    // The value may also have shrunk: with 20 bytes expected and 12 read, the 8 stale bytes are
    // cut off. After ERROR_MORE_DATA, size holds the larger need for the next round.
    if (status == ERROR_SUCCESS) data.resize(size);
    if (status != ERROR_MORE_DATA) break;
  }
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) return SPERR_NOT_FOUND;
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// The root is kept as given and used again by each read, so a root that is not a predefined one
// must stay open as long as the token is in use.
class cRegistryToken final : public ISpObjectToken {
 public:
  cRegistryToken(HKEY root, std::wstring path, std::wstring id)
      : m_root(root), m_path(std::move(path)), m_id(std::move(id))
  {
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
  {
    if (object == nullptr) return E_POINTER;
    // The three interfaces form one line of inheritance, so the same pointer serves them all.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISpDataKey) ||
        IsEqualIID(iid, IID_ISpObjectToken)) {
      *object = static_cast<ISpObjectToken*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override
  {
    // The count is kept in a local because the members are gone after the delete.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetStringValue(LPCWSTR valueName, LPWSTR* value) override
  {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    DWORD type = 0;
    std::vector<BYTE> data;
    const HRESULT result = readValue(m_root, m_path, valueName, type, data);
    if (FAILED(result)) return result;
    // A value of another type counts as absent. REG_EXPAND_SZ text is handed over as stored, its
    // variables not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return SPERR_NOT_FOUND;
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    // Registry strings usually include their terminator: "Voice" stored as 6 characters is cut to
    // 5 here. Text after an embedded null goes too.
    text.resize(std::wcslen(text.c_str()));
    *value = taskCopy(text);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE GetDWORD(LPCWSTR valueName, DWORD* value) override
  {
    if (value == nullptr) return E_POINTER;
    DWORD type = 0;
    std::vector<BYTE> data;
    const HRESULT result = readValue(m_root, m_path, valueName, type, data);
    if (FAILED(result)) return result;
    // The size is checked before the copy, so exactly one DWORD is there to read. On failure
    // *value keeps its old content, unlike the pointer in GetStringValue.
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) return SPERR_NOT_FOUND;
    std::memcpy(value, data.data(), sizeof(DWORD));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* tokenId) override
  {
    if (tokenId == nullptr) return E_POINTER;
    *tokenId = taskCopy(m_id);
    return *tokenId != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  // A voice token is only read by an engine; nothing else is offered.
  HRESULT STDMETHODCALLTYPE SetData(LPCWSTR, ULONG, const BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetData(LPCWSTR, ULONG*, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStringValue(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDWORD(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenKey(LPCWSTR, ISpDataKey** subKey) override
  {
    // The output is cleared although the call fails, so a caller that tests the pointer afterwards
    // finds null.
    if (subKey != nullptr) *subKey = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateKey(LPCWSTR, ISpDataKey** subKey) override
  {
    if (subKey != nullptr) *subKey = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteKey(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteValue(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumKeys(ULONG, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumValues(ULONG, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetId(LPCWSTR, LPCWSTR, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCategory(ISpObjectTokenCategory** category) override
  {
    if (category != nullptr) *category = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, DWORD, REFIID, void** object) override
  {
    if (object != nullptr) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetStorageFileName(REFCLSID, LPCWSTR, LPCWSTR, ULONG,
                                               LPWSTR* filePath) override
  {
    if (filePath != nullptr) *filePath = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveStorageFileName(REFCLSID, LPCWSTR, BOOL) override
  {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Remove(const CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR, void*, ULONG, IUnknown*, BOOL* supported) override
  {
    if (supported != nullptr) *supported = FALSE;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DisplayUI(HWND, LPCWSTR, LPCWSTR, void*, ULONG, IUnknown*) override
  {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE MatchesAttributes(LPCWSTR, BOOL* matches) override
  {
    if (matches != nullptr) *matches = FALSE;
    return E_NOTIMPL;
  }

 private:
  // Private, so a token can't live on the stack or be deleted directly; it ends through Release.
  ~cRegistryToken() = default;

  HKEY m_root;
  std::wstring m_path;
  std::wstring m_id;
  std::atomic<ULONG> m_references {1};
};

}  // namespace

bool sapi_split_key_name(const std::wstring& name, HKEY& root, std::wstring& path)
{
  for (const sRoot& candidate : kRoots) {
    const std::wstring prefix = candidate.name;
    // The backslash is part of the comparison, so "HKEY_CURRENT_USERS\X" does not pass for
    // HKEY_CURRENT_USER. Case matters. For "HKEY_CURRENT_USER\Software" the prefix has 17
    // characters and the path starts at index 18; the bare root name gives an empty path.
    if (name == prefix || name.compare(0, prefix.size() + 1, prefix + L"\\") == 0) {
      root = candidate.key;
      path = name.size() > prefix.size() ? name.substr(prefix.size() + 1) : std::wstring();
      return true;
    }
  }
  return false;
}

HRESULT sapi_token_open(HKEY root, const std::wstring& path, const std::wstring& id,
                        ISpObjectToken** token)
{
  if (token == nullptr) return E_POINTER;
  *token = nullptr;
  HKEY key = nullptr;
  // Opened just to prove that the key exists; the token opens it again for each read, so a key
  // deleted later shows up as SPERR_NOT_FOUND there.
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return SPERR_NOT_FOUND;
  RegCloseKey(key);
  std::wstring name = id;
  if (name.empty()) {
    // A root outside the table leaves the name empty, and GetId then reports an empty string.
    for (const sRoot& candidate : kRoots)
      if (candidate.key == root) name = std::wstring(candidate.name) + L"\\" + path;
  }
  *token = new (std::nothrow) cRegistryToken(root, path, name);
  return *token != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT sapi_token_from_id(const std::wstring& id, ISpObjectToken** token)
{
  if (token == nullptr) return E_POINTER;
  *token = nullptr;
  HKEY root = nullptr;
  std::wstring path;
  if (!sapi_split_key_name(id, root, path)) return E_INVALIDARG;
  // The id is passed on unchanged, so GetId returns the text the caller gave.
  return sapi_token_open(root, path, id, token);
}

HRESULT sapi_default_voice_token_id(std::wstring& id)
{
  DWORD type = 0;
  std::vector<BYTE> data;
  const HRESULT result =
      readValue(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTokenId", type, data);
  if (FAILED(result)) return result;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return SPERR_NOT_FOUND;
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  text.resize(std::wcslen(text.c_str()));
  // An empty string counts as no default voice. The caller's id is written just below, so it is
  // unchanged on every failure.
  if (text.empty()) return SPERR_NOT_FOUND;
  id = text;
  return S_OK;
}
