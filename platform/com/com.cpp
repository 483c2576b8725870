/*
 * Implements a small in-process COM runtime: making and parsing GUIDs, task memory, and creating
 * objects from shared libraries. CoCreateInstance gets a factory from CoGetClassObject, which
 * resolves the class through the registry, loads the library or reuses a loaded one, and calls its
 * exported entry point. One recursive mutex guards both the initialisation count and the map of
 * loaded libraries; the functions ending in Locked rely on their caller holding it. Class lookup
 * fails until CoInitializeEx has been called, while the GUID and memory functions work without it.
 */
#include "platform/com/com.h"

#include "platform/devroot/devroot_nocase.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from `filled` until the buffer is full. After false the buffer may be partly written.
bool randomBytes(uint8_t* buffer, size_t size)
{
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(buffer + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

int hexDigit(wchar_t c)
{
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `text`; false at the first other character.
bool readHex(std::wstring_view text, size_t at, size_t digits, uint32_t& value)
{
  // The caller must ensure that at + digits lies within `text`; com_guid_from_string checks the
  // length first. Each digit shifts the earlier ones up four bits: "1F" gives 1, then 1 << 4 | 15
  // = 31. Eight digits fill the 32 bits exactly.
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = hexDigit(text[at + i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// An entry in g_libraries has a non-null getClassObject, while canUnloadNow may be null.
struct sServerLibrary {
  void* handle;
  DllGetClassObjectFunction getClassObject;
  DllCanUnloadNowFunction canUnloadNow;
};

// Recursive: a server's DllGetClassObject may itself create objects of other servers.
std::recursive_mutex g_lock;
// Calls of CoInitializeEx not yet ended by CoUninitialize; guarded by g_lock.
unsigned g_initialised = 0;
// Keyed by host path, so classes registered with the same path share one handle. Inserting into a
// std::map moves no element, which keeps the pointers from loadLocked valid when further libraries
// are added.
std::map<std::string, sServerLibrary> g_libraries;

void freeUnusedLocked()
{
  for (auto it = g_libraries.begin(); it != g_libraries.end();) {
    // A library without DllCanUnloadNow cannot say that no object of it is alive.
    const bool unload = it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK;
    if (unload) {
      // The handle is stored in the map element, so it is closed before the element goes; erase
      // then yields the iterator to continue from.
      dlclose(it->second.handle);
      it = g_libraries.erase(it);
    } else {
      ++it;
    }
  }
}

// The host path of the InprocServer32 library of `clsid`, or the failure to report.
HRESULT serverPath(REFCLSID clsid, std::string& hostPath)
{
  const std::wstring key = L"CLSID\\" + com_guid_to_string(clsid) + L"\\InprocServer32";
  HKEY server = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS)
    return REGDB_E_CLASSNOTREG;
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer this call only asks for the type and the size in bytes.
  LONG status = RegQueryValueEx(server, nullptr, nullptr, &type, nullptr, &size);
  std::wstring path;
  if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    // The extra zero character terminates the text even if the stored data has no zero of its own.
    // With a 4-byte wchar_t, 40 bytes give 10 + 1 characters.
    path.resize(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    status = RegQueryValueEx(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()),
                             &size);
    // Cuts the string at its first zero; otherwise the padding would become part of the path and
    // of the map key.
    path.resize(std::wcslen(path.c_str()));
  }
  RegCloseKey(server);
  // A value of another type never filled `path`, so it ends here as well.
  if (status != ERROR_SUCCESS || path.empty()) return REGDB_E_CLASSNOTREG;

  const std::string utf8 = regtext::toUtf8(path);
  if (path.find(L'\\') != std::wstring::npos) {
    // A device path, as the device's own installation writes it.
    hostPath = devroot_host_path_nocase(utf8);
    if (hostPath.empty()) return REGDB_E_CLASSNOTREG;
  } else {
    hostPath = utf8;
  }
  return S_OK;
}

// The pointer handed back belongs to g_libraries. A failed load adds no entry, so the next request
// tries again.
HRESULT loadLocked(const std::string& hostPath, sServerLibrary*& library)
{
  auto found = g_libraries.find(hostPath);
  if (found != g_libraries.end()) {
    library = &found->second;
    return S_OK;
  }
  // A name without a slash would make dlopen search the library path instead of the file
  // that was registered.
  const std::string openPath =
      hostPath.find('/') == std::string::npos ? "./" + hostPath : hostPath;
  // RTLD_NOW makes an unresolved function fail here instead of at some later call. RTLD_LOCAL
  // keeps the exports of one server, which have the same names in each, from satisfying references
  // in another.
  void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  sServerLibrary loaded {handle, nullptr, nullptr};
  loaded.getClassObject =
      reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
  loaded.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
  // Only this export is required. A library lacking DllCanUnloadNow is accepted, but
  // freeUnusedLocked then never closes it.
  if (loaded.getClassObject == nullptr) {
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  library = &g_libraries.emplace(hostPath, loaded).first->second;
  return S_OK;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid)
{
  if (guid == nullptr) return E_POINTER;
  uint8_t bytes[16];
  if (!randomBytes(bytes, sizeof bytes)) return E_FAIL;
  // Version 4 and the standard variant, as the system's own identifiers carry them.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to 10: 0xF3 becomes 0x33 | 0x80 = 0xB3.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::memcpy(&guid->Data1, bytes, 4);
  std::memcpy(&guid->Data2, bytes + 4, 2);
  // On a little-endian host byte 7 is the high byte of Data3, so the version digit 4 leads the
  // third group of the text.
  std::memcpy(&guid->Data3, bytes + 6, 2);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return S_OK;
}

std::wstring com_guid_to_string(REFGUID guid)
{
  // Two braces, four hyphens and 32 digits make 38 characters, plus the zero.
  wchar_t text[39];
  std::swprintf(text, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

bool com_guid_from_string(std::wstring_view text, GUID& guid)
{
  // The length is tested first, so the fixed positions here and in the reads below stay inside the
  // text.
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
      text[14] != L'-' || text[19] != L'-' || text[24] != L'-')
    return false;
  // Collected in a local and copied out at the end, so a bad digit late in the text cannot leave
  // `guid` half changed.
  GUID read {};
  uint32_t value = 0;
  if (!readHex(text, 1, 8, value)) return false;
  read.Data1 = value;
  if (!readHex(text, 10, 4, value)) return false;
  read.Data2 = static_cast<WORD>(value);
  if (!readHex(text, 15, 4, value)) return false;
  read.Data3 = static_cast<WORD>(value);
  // Where each byte pair of Data4 starts; the step from 22 to 25 passes over the hyphen at 24.
  static const size_t kBytesAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, kBytesAt[i], 2, value)) return false;
    read.Data4[i] = static_cast<BYTE>(value);
  }
  guid = read;
  return true;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
  const std::wstring formatted = com_guid_to_string(guid);
  const int needed = static_cast<int>(formatted.size()) + 1;
  if (text == nullptr || size < needed) return 0;
  std::wmemcpy(text, formatted.c_str(), static_cast<size_t>(needed));
  return needed;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
  // Null must be ruled out before the conversion to wstring_view, which reads the text to find its
  // length.
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  return com_guid_from_string(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
  return CLSIDFromString(text, iid);
}

HRESULT CoInitializeEx(void* reserved, DWORD coInit)
{
  if (reserved != nullptr) return E_INVALIDARG;
  // Accepted bits have no further effect here: 0x6 passes, 0x10 is refused.
  if ((coInit & ~(COINIT_APARTMENTTHREADED | 0x4u | 0x8u)) != 0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  return g_initialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  // A surplus call stops here; decrementing the unsigned count from 0 would wrap and make the
  // library look initialised.
  if (g_initialised == 0) return;
  if (--g_initialised == 0) freeUnusedLocked();
}

void CoFreeUnusedLibraries()
{
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  freeUnusedLocked();
}

void* CoTaskMemAlloc(size_t size)
{
  // malloc(0) may return null, which a caller would take for exhausted memory.
  return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block)
{
  std::free(block);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid,
                         void** object)
{
  (void)serverInfo;  // names a remote machine, which no server here runs on
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Held until the server's entry point returns, so no other thread can unload the library between
  // finding it and calling it.
  std::lock_guard<std::recursive_mutex> guard(g_lock);
  if (g_initialised == 0) return CO_E_NOTINITIALIZED;
  // CLSCTX_ALL passes because it contains this bit; CLSCTX_LOCAL_SERVER alone does not.
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  std::string hostPath;
  HRESULT result = serverPath(clsid, hostPath);
  if (FAILED(result)) return result;
  sServerLibrary* library = nullptr;
  result = loadLocked(hostPath, library);
  if (FAILED(result)) return result;
  result = library->getClassObject(clsid, iid, object);
  // The server may have written to `*object` before it failed.
  if (FAILED(result)) *object = nullptr;
  return result;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object)
{
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT result = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  // CoGetClassObject has given up its hold on the lock, so from here the server's own
  // DllCanUnloadNow decides whether its library may go.
  result = factory->CreateInstance(outer, iid, object);
  // Released before the result is examined, so that a failed creation does not leak the factory.
  factory->Release();
  if (FAILED(result)) *object = nullptr;
  return result;
}
