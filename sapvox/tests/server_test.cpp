// The built server library, loaded as a client loads it.
#include "platform/com/tests/class_registry_probe.h"
#include "sapvox/tests/sapvox_fixture.h"
#include "testsupport/build_paths.h"

#include <dlfcn.h>

#include <filesystem>

using namespace com_test;
using namespace sapvoxtest;

namespace {

constexpr const wchar_t* kClsid = L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}";

// Loads the built library afresh for each test and looks its four entry points up by name, as a
// client does, so a missing export fails in SetUp and the test body is not run.
class cSapvoxServerTest : public cSapvoxTest {
protected:
  void SetUp() override
  {
    cSapvoxTest::SetUp();
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
    // with the dlerror() text instead of in the middle of a test. RTLD_LOCAL keeps the library's
    // symbols out of the lookup of other modules.
    m_library = dlopen(build_paths::buildPath("SAPVOX_LIBRARY_PATH").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    m_register = reinterpret_cast<DllRegisterServerFunction>(dlsym(m_library, "DllRegisterServer"));
    m_unregister = reinterpret_cast<DllRegisterServerFunction>(dlsym(m_library, "DllUnregisterServer"));
    m_getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(m_library, "DllGetClassObject"));
    m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(m_library, "DllCanUnloadNow"));
    ASSERT_TRUE(m_register && m_unregister && m_getClassObject && m_canUnloadNow);
  }
  void TearDown() override
  {
    // googletest runs TearDown even when SetUp ended in a fatal failure, so the handle can still
    // be null here.
    if (m_library) dlclose(m_library);
  }

  // The four function pointers below point into this library and are valid only while it is open.
  void* m_library = nullptr;
  DllRegisterServerFunction m_register = nullptr;
  DllRegisterServerFunction m_unregister = nullptr;
  DllGetClassObjectFunction m_getClassObject = nullptr;
  DllCanUnloadNowFunction m_canUnloadNow = nullptr;
};

TEST_F(cSapvoxServerTest, ExportsOnlyTheServerEntryPoints)
{
  // Internal functions of the engine stay hidden (their mangled names).
  EXPECT_EQ(dlsym(m_library, "_Z8voiceLogPKcz"), nullptr);
  // A name that exists nowhere also gives null, so when a signature changes, its mangled name must
  // be updated here or the check proves nothing.
  EXPECT_EQ(dlsym(m_library, "_Z23sapvoxRegistrationTablev"), nullptr);
  EXPECT_EQ(dlsym(m_library, "_Z14sapvoxToCp1251B5cxx11PKwm"), nullptr);
}

TEST_F(cSapvoxServerTest, RegistrationWritesTheTableWithTheLibrarysOwnPath)
{
  ASSERT_EQ(m_register(), S_OK);
  // Class keys sit below CLSID, and the braces are part of the key name.
  const std::wstring clsid = std::wstring(L"CLSID\\") + kClsid;
  EXPECT_EQ(classValue(L"TtsEng.SapvoxEngine.1"), L"SapvoxEngine Class");
  EXPECT_EQ(classValue(L"TtsEng.SapvoxEngine.1\\CLSID"), kClsid);
  EXPECT_EQ(classValue(L"TtsEng.SapvoxEngine"), L"SapvoxEngine Class");
  EXPECT_EQ(classValue(L"TtsEng.SapvoxEngine\\CLSID"), kClsid);
  EXPECT_EQ(classValue(L"TtsEng.SapvoxEngine\\CurVer"), L"TtsEng.SapvoxEngine.1");
  EXPECT_EQ(classValue(clsid), L"SapvoxEngine Class");
  EXPECT_EQ(classValue(clsid + L"\\ProgID"), L"TtsEng.SapvoxEngine.1");
  EXPECT_EQ(classValue(clsid + L"\\VersionIndependentProgID"), L"TtsEng.SapvoxEngine");
  EXPECT_EQ(classValue(clsid + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(classValue(clsid + L"\\TypeLib"), L"{29DF3894-FEBD-4632-AF09-1C06C9D8F417}");
  // Compared as files, not as text, so another spelling of the same path also passes.
  const std::filesystem::path server(classValue(clsid + L"\\InprocServer32"));
  EXPECT_TRUE(std::filesystem::equivalent(server, build_paths::buildPath("SAPVOX_LIBRARY_PATH").c_str())) << server;
  // The type library key must hold the same path string as InprocServer32, this time compared as
  // text.
  EXPECT_EQ(classValue(L"TypeLib\\{29DF3894-FEBD-4632-AF09-1C06C9D8F417}\\1.0\\0\\win32"), server.wstring());
  // The registry stand-in keeps it in its file.
  EXPECT_NE(m_root.readFile("/Windows/registry.ini").find("TtsEng.SapvoxEngine.1"), std::string::npos);
}

TEST_F(cSapvoxServerTest, UnregistrationRemovesTheTableButKeepsTheClsidKey)
{
  // A second class's key gives the shared CLSID key a child that unregistration has to leave
  // alone.
  HKEY other = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(other);
  ASSERT_EQ(m_register(), S_OK);
  ASSERT_EQ(m_unregister(), S_OK);
  EXPECT_FALSE(classKeyExists(std::wstring(L"CLSID\\") + kClsid));
  EXPECT_TRUE(classKeyExists(L"CLSID"));
  EXPECT_TRUE(classKeyExists(L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_FALSE(classKeyExists(L"TtsEng.SapvoxEngine"));
  EXPECT_FALSE(classKeyExists(L"TtsEng.SapvoxEngine.1"));
  EXPECT_FALSE(classKeyExists(L"TypeLib\\{29DF3894-FEBD-4632-AF09-1C06C9D8F417}"));
  // Again, with nothing left to remove.
  EXPECT_EQ(m_unregister(), S_OK);
}

TEST_F(cSapvoxServerTest, CanUnloadOnlyAfterTheLastObjectAndLock)
{
  // Nothing has been created yet, so a freshly loaded library may go.
  EXPECT_EQ(m_canUnloadNow(), S_OK);
  cRef<IClassFactory> factory;
  void* none = nullptr;
  // An interface id is not a class the server offers, so the request is refused, and no object is
  // left behind to hold the library.
  EXPECT_EQ(m_getClassObject(IID_ISpTTSEngine, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(m_getClassObject(CLSID_SapvoxEngine, IID_IClassFactory, reinterpret_cast<void**>(factory.out())), S_OK);
  // A living class factory holds the library even before it has created anything.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  cRef<ISpTTSEngine> engine;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISpTTSEngine, reinterpret_cast<void**>(engine.out())), S_OK);
  // From here the engine and the lock both hold the library. Each is dropped in turn below, and
  // the answer stays S_FALSE while one of them remains.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  engine.reset();
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  // The lock was taken through a factory that is gone. Releasing it through a new one shows that
  // locks are counted for the whole server, not for each factory.
  ASSERT_EQ(m_getClassObject(CLSID_SapvoxEngine, IID_IClassFactory, reinterpret_cast<void**>(factory.out())), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // The lock is gone, but the factory used to release it still counts.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  factory.reset();
  EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(cSapvoxServerTest, ClientCreatesTheEngineThroughTheRegistry)
{
  // CoCreateInstance finds the library through the registry, so registration has to come first.
  ASSERT_EQ(m_register(), S_OK);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    // The inner scope releases both references before the unload check and before CoUninitialize.
    cRef<ISpTTSEngine> engine;
    ASSERT_EQ(CoCreateInstance(CLSID_SapvoxEngine, nullptr, CLSCTX_ALL, IID_ISpTTSEngine,
                               reinterpret_cast<void**>(engine.out())),
              S_OK);
    cRef<ISpObjectWithToken> withToken;
    ASSERT_EQ(engine->QueryInterface(IID_ISpObjectWithToken, reinterpret_cast<void**>(withToken.out())), S_OK);
    EXPECT_EQ(withToken->SetObjectToken(token(L"Voice", kIniW)->get()), S_OK);
    cFragments fragments;
    fragments.speak(L"Привет.");
    cRecordingSite* output = site();
    EXPECT_EQ(engine->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
    EXPECT_GT(output->bytesWritten(), 0u);
    // The entry point was looked up in SetUp's copy of the library. It can see this engine because
    // loading the same file again gives the library already loaded, with the same counts.
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(m_canUnloadNow(), S_OK);
  CoUninitialize();
}

}  // namespace
