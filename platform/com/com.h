// The part of COM that the program and the libraries it loads call: result codes, identifiers,
// the two base interfaces, task memory, and in-process servers found through the registry
// ("HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32") and loaded with dlopen.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using HRESULT = int32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using ULONGLONG = uint64_t;
using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Methods of COM interfaces; the calling convention of this host is the default one.
#define STDMETHODCALLTYPE

// Result codes with the values the system gives them.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
// SAPI's own codes, here so that every caller of COM sees one table.
constexpr HRESULT SPERR_UNINITIALIZED = static_cast<HRESULT>(0x80045001u);
constexpr HRESULT SPERR_ALREADY_INITIALIZED = static_cast<HRESULT>(0x80045002u);
constexpr HRESULT SPERR_NOT_FOUND = static_cast<HRESULT>(0x8004503Au);

inline bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline bool FAILED(HRESULT result) { return result < 0; }

// A system error number as a result code (facility 7); ERROR_SUCCESS stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// Fills `guid` with a new random identifier (version 4) from the system's random source.
// S_OK; E_POINTER for null; E_FAIL when the system has no random bytes to give.
HRESULT CoCreateGuid(GUID* guid);

// ---- identifiers ----

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         a.Data4[0] == b.Data4[0] && a.Data4[1] == b.Data4[1] && a.Data4[2] == b.Data4[2] &&
         a.Data4[3] == b.Data4[3] && a.Data4[4] == b.Data4[4] && a.Data4[5] == b.Data4[5] &&
         a.Data4[6] == b.Data4[6] && a.Data4[7] == b.Data4[7];
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry holds them.
std::wstring com_guid_to_string(REFGUID guid);

// Reads "{...}" with 32 hexadecimal digits of either case in the 8-4-4-4-12 groups, nothing
// before or after; false (with `guid` untouched) for anything else.
bool com_guid_from_string(std::wstring_view text, GUID& guid);

// The system's forms of the two above: StringFromGUID2 writes the text with its zero and
// returns the characters written, 0 when `size` is too small; CLSIDFromString and
// IIDFromString give NOERROR (S_OK) or CO_E_CLASSSTRING.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

// ---- the base interfaces (vtable order as in COM) ----

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

// ---- the library: initialisation, memory, in-process servers ----

// Concurrency models of CoInitializeEx; both are accepted and the library serves any thread.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Server contexts of CoCreateInstance; only in-process servers exist here.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                             CLSCTX_REMOTE_SERVER;

// The library is initialised for the whole process (the program calls it from its main thread
// only); each successful call, S_OK for the first and S_FALSE for the later ones, is matched
// by one CoUninitialize. `reserved` must be null (E_INVALIDARG otherwise).
HRESULT CoInitializeEx(void* reserved, DWORD coInit);

// Ends one CoInitializeEx; the last one frees every server library that DllCanUnloadNow lets go
// (one with objects still alive stays loaded: unloading it would leave them without code).
void CoUninitialize();

// Frees the server libraries whose DllCanUnloadNow gives S_OK.
void CoFreeUnusedLibraries();

// Memory that passes between a server and its caller: one side allocates, the other frees.
// CoTaskMemAlloc(0) gives a distinct block too; null when memory runs out. Freeing null is a no-op.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// The class object of `clsid` from its in-process server: the default value of
// "HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32" names the library, which is loaded once and
// asked through its exported DllGetClassObject. A path holding a backslash is a device path
// (found under the device root without regard to case); any other is a host path.
// E_POINTER for a null `object`; CO_E_NOTINITIALIZED before CoInitializeEx;
// REGDB_E_CLASSNOTREG when the context has no in-process server or the class (or its
// library path) is not registered; CO_E_DLLNOTFOUND when the library does not load;
// CO_E_ERRORINDLL when it has no DllGetClassObject; else DllGetClassObject's result.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid,
                         void** object);

// A new object of `clsid`: CoGetClassObject for IClassFactory, then its CreateInstance.
// `*object` is null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object);

// The entry points an in-process server exports, as CoGetClassObject looks them up.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
