/*
 * Tests in-process COM creation from registration to unloading, with a small server library built
 * for the purpose. Each test starts with COM initialised and a temporary device root, then
 * registers the server through its own DllRegisterServer or writes a library path by hand, and
 * creates objects through the COM calls. What the server still holds is read from DllCanUnloadNow,
 * and whether its library is mapped from the dynamic loader. A test must end with exactly one
 * initialisation outstanding, because TearDown undoes one and the next SetUp expects a fresh
 * start.
 */
#include "platform/com/com.h"
#include "platform/com/com_server.h"
#include "platform/com/tests/class_registry_probe.h"
#include "platform/com/tests/test_server.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace com_test;

namespace {

const std::wstring kClsidKey = L"CLSID\\" COM_TEST_CLSID;
// Must stay below kClsidKey: within one file such constants are initialised in order of
// definition.
const std::wstring kServerKey = kClsidKey + L"\\InprocServer32";

// Symbolic links are resolved so that the result can be compared with the path the server
// registers for itself. The unresolved build path is used when realpath fails.
std::string realServerPath()
{
  const std::string& server = build_paths::buildPath("COM_TEST_SERVER");
  char resolved[PATH_MAX];
  return realpath(server.c_str(), resolved) != nullptr ? resolved : server;
}

bool serverLoaded()
{
  // RTLD_NOLOAD gives a handle only if the library is already mapped, so asking does not load it.
  // The handle adds a reference, which dlclose has to give back or the library would stay loaded.
  void* handle = dlopen(realServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Writes the default value of InprocServer32 and nothing else, which lets a test point the class
// at a library of its choice. A failed ASSERT leaves this helper, not the calling test.
void setServerPath(const std::wstring& path)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, kServerKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: a path of 10 characters is stored as 11
  // times sizeof(wchar_t).
  ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                          static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The test server's own entry points, called as a registration tool calls them.
class cServerEntryPoints {
 public:
  // The handle keeps the library mapped for the lifetime of this object, so none may be in scope
  // where a test expects the library to be unloaded.
  cServerEntryPoints() : m_handle(dlopen(build_paths::buildPath("COM_TEST_SERVER").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~cServerEntryPoints()
  {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  HRESULT call(const char* name)
  {
    // A library that did not load and a name that is not exported both end in E_FAIL, which no
    // test here expects.
    auto entry = m_handle != nullptr ? reinterpret_cast<HRESULT (*)()>(dlsym(m_handle, name)) : nullptr;
    return entry != nullptr ? entry() : E_FAIL;
  }

 private:
  void* m_handle;
};

class ComCreate : public ::testing::Test {
 protected:
  // S_OK means the first initialisation; a repeated one would give S_FALSE, so this also catches a
  // test that left COM initialised.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  void registerServer()
  {
    // Its destructor drops the handle on return, so registering does not keep the library loaded.
    cServerEntryPoints server;
    ASSERT_EQ(server.call("DllRegisterServer"), S_OK);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the device root is there
  // while COM shuts down.
  cTempDeviceRoot m_root;
};

TEST_F(ComCreate, RegisteredServerMakesObjectsAndCountsThemForUnloading)
{
  registerServer();
  IComTestAdder* adder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IComTestAdder,
                             reinterpret_cast<void**>(&adder)),
            S_OK);
  ASSERT_NE(adder, nullptr);
  long sum = 0;
  EXPECT_EQ(adder->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  cServerEntryPoints server;
  // S_FALSE because the adder is alive; the same call gives S_OK at the end, once its count has
  // reached 0.
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_FALSE);

  // Reference counts: the caller holds one; each QueryInterface adds one.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(adder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // COM identity: asking an object for IUnknown must lead to the same object.
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(adder));
  EXPECT_EQ(adder->AddRef(), 3u);
  EXPECT_EQ(adder->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  // Preset to something other than null, so that the null check shows the failing call cleared it.
  void* other = &sum;
  EXPECT_EQ(adder->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(adder->Release(), 0u);
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_OK);
}

TEST_F(ComCreate, LocksAndHeldFactoriesKeepTheServer)
{
  registerServer();
  cServerEntryPoints server;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_ComTestAdder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The held factory alone keeps the server. After its release the lock alone does, which the next
  // S_FALSE shows.
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_FALSE);

  ASSERT_EQ(CoGetClassObject(CLSID_ComTestAdder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  void* object = &factory;
  // Any outer object that isn't null asks for aggregation, so the factory itself will do as one.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The lock outlived the factory it was taken through and is undone through another one, so it
  // belongs to the server and not to a factory.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_OK);
}

TEST_F(ComCreate, FailuresLeaveNoObject)
{
  registerServer();
  struct sCase {
    const char* what;
    CLSID clsid;
    DWORD context;
    IID iid;
    HRESULT expected;
  };
  const sCase kCases[] = {
      {"unregistered class", GUID_NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"only a local server asked", CLSID_ComTestAdder, CLSCTX_LOCAL_SERVER, IID_IUnknown,
       REGDB_E_CLASSNOTREG},
      {"interface not offered", CLSID_ComTestAdder, CLSCTX_ALL, IID_IClassFactory, E_NOINTERFACE},
  };
  for (const sCase& c : kCases) {
    // Its own address serves as a start value that is not null, so a call that leaves the pointer
    // alone is noticed.
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, &object), c.expected) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
            E_POINTER);
  cServerEntryPoints server;
  // The class was found in the case with the refused interface, yet nothing may stay counted in
  // the server.
  EXPECT_EQ(server.call("DllCanUnloadNow"), S_OK);
}

TEST_F(ComCreate, MissingOrForeignLibraryIsReported)
{
  void* object = &object;
  setServerPath(regtext::fromUtf8(m_root.root() + "/Windows/missing.so"));
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            CO_E_DLLNOTFOUND);
  EXPECT_EQ(object, nullptr);

  setServerPath(L"");
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);

  // A library that is no server: the COM library itself exports no DllGetClassObject.
  setServerPath(com_module_path(reinterpret_cast<const void*>(&CoTaskMemAlloc)));
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            CO_E_ERRORINDLL);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComCreate, DevicePathIsFoundUnderTheRootWithoutRegardToCase)
{
  std::ifstream in(build_paths::buildPath("COM_TEST_SERVER").c_str(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  m_root.writeFile("/Internal Card/Voices/ComTest/Server.dll", bytes.str());
  // Differs from the file written above in case and in its separators, and lacks the temporary
  // root; creation succeeds only if all three are reconciled.
  setServerPath(L"\\internal card\\voices\\comtest\\server.dll");
  IComTestAdder* adder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IComTestAdder,
                             reinterpret_cast<void**>(&adder)),
            S_OK);
  long sum = 0;
  EXPECT_EQ(adder->Add(-1, 1, &sum), S_OK);
  EXPECT_EQ(sum, 0);
  adder->Release();
}

TEST_F(ComCreate, NeedsInitialisationAndCountsIt)
{
  registerServer();
  // The count goes to 2 here, the rejected call below adds nothing, and two CoUninitialize calls
  // bring it to 0. The last line raises it to 1 again for TearDown.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(&m_root, COINIT_MULTITHREADED), E_INVALIDARG);
  CoUninitialize();
  CoUninitialize();
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

TEST_F(ComCreate, LastUninitialiseReleasesLibrariesThatHaveNoObjectsLeft)
{
  registerServer();
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_TRUE(serverLoaded());
  CoUninitialize();
  // Its object still runs the library's code, so the library stays.
  EXPECT_TRUE(serverLoaded());
  // The release works without COM initialised, as it is a plain call into the library.
  // CoFreeUnusedLibraries then finds no object left and unloads it.
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(serverLoaded());

  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  // Releasing the last object does not unload by itself; here the final CoUninitialize does it.
  EXPECT_TRUE(serverLoaded());
  CoUninitialize();
  EXPECT_FALSE(serverLoaded());
  // Gives TearDown an initialisation to undo.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

TEST_F(ComCreate, RegistrationTableIsWrittenAndRemovedKeepingSharedKeys)
{
  // Something of another server in the shared keys, which must survive.
  HKEY shared = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"ComTest.Shared", 0, nullptr, 0, KEY_WRITE, nullptr,
                           &shared, nullptr),
            ERROR_SUCCESS);
  const std::wstring otherData = L"other";
  ASSERT_EQ(RegSetValueEx(shared, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(otherData.c_str()),
                          static_cast<DWORD>((otherData.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(shared);
  // Registration has to replace this path, as the comparison with the server's real path shows
  // below.
  setServerPath(L"placeholder");  // a CLSID key exists before registration
  HKEY otherClass = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}", 0,
                           nullptr, 0, KEY_WRITE, nullptr, &otherClass, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(otherClass);

  registerServer();
  const std::wstring server = regtext::fromUtf8(realServerPath());
  EXPECT_EQ(classValue(kClsidKey, nullptr), L"ComTest Adder");
  EXPECT_EQ(classValue(kServerKey, nullptr), server);
  EXPECT_EQ(classValue(kServerKey, L"ThreadingModel"), L"Both");
  EXPECT_EQ(classValue(kClsidKey + L"\\TypeLib", nullptr), COM_TEST_TYPELIB);
  EXPECT_EQ(classValue(L"ComTest.Adder.1\\CLSID", nullptr), COM_TEST_CLSID);
  EXPECT_EQ(classValue(L"TypeLib\\" COM_TEST_TYPELIB L"\\1.0\\0\\win32", nullptr), server);
  EXPECT_EQ(classValue(L"ComTest.Shared", L"Adder"), server);
  // Written through to the file that other processes read.
  std::ifstream file(m_root.root() + "/Windows/registry.ini");
  std::stringstream text;
  text << file.rdbuf();
  // Looks for the bare GUID text, so the check does not depend on how the file lays out its keys.
  EXPECT_NE(text.str().find("5F0E2C41-8A3B-4C7D-9E12-6B3A70C415D8"), std::string::npos);

  cServerEntryPoints entryPoints;
  ASSERT_EQ(entryPoints.call("DllUnregisterServer"), S_OK);
  // The server's own keys go with what is below them, while the parents CLSID and TypeLib stay. In
  // the shared key just the value Adder is removed.
  EXPECT_FALSE(classKeyExists(kClsidKey));
  EXPECT_FALSE(classKeyExists(L"ComTest.Adder.1"));
  EXPECT_FALSE(classKeyExists(L"TypeLib\\" COM_TEST_TYPELIB));
  EXPECT_TRUE(classKeyExists(L"CLSID"));
  EXPECT_TRUE(classKeyExists(L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_TRUE(classKeyExists(L"TypeLib"));
  EXPECT_EQ(classValue(L"ComTest.Shared", L"Adder"), L"<missing>");
  EXPECT_EQ(classValue(L"ComTest.Shared", L"Other"), L"other");

  // Again, with nothing left to remove: nothing to report.
  EXPECT_EQ(entryPoints.call("DllUnregisterServer"), S_OK);
}

}  // namespace
