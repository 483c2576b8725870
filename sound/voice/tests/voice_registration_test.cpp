// The registration of Sapvox: every value of the SAPI voice token, the user's default voice and
// the engine's COM classes as the registry gives them back, the user key kept when it exists,
// the engine's libraries copied over older copies, and failures of either part logged.
#include "sound/voice/tests/voice_fixture.h"
#include "sound/voice/voice_install.h"

#include <string>

using namespace voicetest;

namespace {

// Runs user_set_Alyona and register_babile against the fixture's device and reads the outcome back
// through the registry, the files and the log. The expected registration is spelled out here
// separately from the table that the code writes from, so a key, name or text changed on one side
// alone fails the comparison. Tests of the values call user_set_Alyona directly; tests of the
// library copies and of logged failures go through register_babile.
class VoiceRegistrationTest : public cVoiceTest {};

// Has no root, so it serves both as a key below HKEY_LOCAL_MACHINE and, with that root's name put
// in front, as the data of DefaultTokenId.
const wchar_t* const kToken = L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice";
const wchar_t* const kClsid = L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}";
const wchar_t* const kTypeLib = L"{29DF3894-FEBD-4632-AF09-1C06C9D8F417}";
// Compared as plain text, so the backslashes and the lower-case "internal card" matter, although
// the file paths elsewhere are written "/Internal Card/".
const wchar_t* const kServer = L"\\internal card\\Voices\\Sapvox\\Sapvox.dll";

// One row for each value, with its key repeated, where the written table groups the values under
// their key. The key is an owned string because some are joined at run time.
struct Expected {
  HKEY root;
  std::wstring key;
  const wchar_t* name;  // null: the default value
  std::wstring data;
};

std::vector<Expected> registrationTable()
{
  // The joined keys are copied into the rows, so the returned table does not depend on these
  // locals.
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + kClsid;
  const std::wstring typeLibKey = std::wstring(L"TypeLib\\") + kTypeLib + L"\\1.0";
  return {
      {HKEY_LOCAL_MACHINE, kToken, nullptr, L"Sapvox Voice"},
      {HKEY_LOCAL_MACHINE, kToken, L"409", L"Sapvox Voice"},
      {HKEY_LOCAL_MACHINE, kToken, L"CLSID", kClsid},
      {HKEY_LOCAL_MACHINE, kToken, L"VoiceData",
       L"\\internal card\\Voices\\Sapvox\\voices\\hqm-ref-Russian-Alyona-22khz\\rur\\rur_alyona_22k_ns.bvcu.ini"},
      {HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes", L"Gender", L"Female"},
      {HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes", L"Language", L"419"},
      {HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes", L"Age", L"Adult"},
      {HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes", L"Vendor", L"Quorvane"},
      {HKEY_LOCAL_MACHINE, std::wstring(kToken) + L"\\Attributes", L"Name", L"SapvoxVoice"},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTokenId",
       std::wstring(L"HKEY_LOCAL_MACHINE\\") + kToken},
      {HKEY_CLASSES_ROOT, clsidKey, nullptr, L"SapvoxEngine Class"},
      {HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", nullptr, kServer},
      {HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {HKEY_CLASSES_ROOT, clsidKey + L"\\ProgID", nullptr, L"TtsEng.SapvoxEngine.1"},
      {HKEY_CLASSES_ROOT, clsidKey + L"\\TypeLib", nullptr, kTypeLib},
      {HKEY_CLASSES_ROOT, clsidKey + L"\\VersionIndependentProgID", nullptr, L"TtsEng.SapvoxEngine"},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine", nullptr, L"SapvoxEngine Class"},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CLSID", nullptr, kClsid},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine\\CurVer", nullptr, L"TtsEng.SapvoxEngine.1"},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1", nullptr, L"SapvoxEngine Class"},
      {HKEY_CLASSES_ROOT, L"TtsEng.SapvoxEngine.1\\CLSID", nullptr, kClsid},
      {HKEY_CLASSES_ROOT, typeLibKey, nullptr, L"Sapvox Engine 1.0 Type Library"},
      {HKEY_CLASSES_ROOT, typeLibKey + L"\\0\\win32", nullptr, kServer},
      {HKEY_CLASSES_ROOT, typeLibKey + L"\\HELPDIR", nullptr, kServer},
  };
}

// Converts unit by unit, which holds only for ASCII text such as these keys and names; it serves
// the failure messages alone.
std::string narrow(const std::wstring& text)
{
  return std::string(text.begin(), text.end());
}

}  // namespace

TEST_F(VoiceRegistrationTest, EveryValueOfTheTableIsReadBackFromTheRegistryFile)
{
  // Stops the test on failure, as every comparison below would otherwise fail for the same reason.
  ASSERT_EQ(user_set_Alyona(), 1);
  EXPECT_TRUE(m_root.exists("/Windows/registry.ini"));
  for (const Expected& value : registrationTable()) {
    // A null name asks for the key's default value, as in the registry calls themselves.
    EXPECT_EQ(registryString(value.root, value.key.c_str(), value.name), value.data)
        << narrow(value.key) << " " << (value.name ? narrow(value.name) : "(default)");
  }
  // Another write leaves the same registration.
  ASSERT_EQ(user_set_Alyona(), 1);
  EXPECT_EQ(tokenName(), L"Sapvox Voice");
}

TEST_F(VoiceRegistrationTest, AnExistingUserKeyIsOpenedAndKeepsItsOtherValues)
{
  // Creates the user's key beforehand with a value that the registration does not write, so its
  // survival shows that the key was not made anew.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring rate = L"5";
  // The size is in bytes and includes the terminating null: for "5" that is two units.
  ASSERT_EQ(RegSetValueEx(key, L"DefaultTTSRate", 0, REG_SZ, reinterpret_cast<const BYTE*>(rate.c_str()),
                          static_cast<DWORD>((rate.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(user_set_Alyona(), 1);
  EXPECT_EQ(registryString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTTSRate"), L"5");
  EXPECT_EQ(registryString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTokenId"),
            std::wstring(L"HKEY_LOCAL_MACHINE\\") + kToken);
}

TEST_F(VoiceRegistrationTest, TheEngineLibrariesReplaceOlderCopiesInTheWindowsFolder)
{
  installVoice("2.01", "installed");
  // Both targets exist beforehand, so this fails if the copy ever refuses to overwrite.
  m_root.writeFile("/Windows/libcwce.dll", "older");
  m_root.writeFile("/Windows/babiledll.dll", "older");
  register_babile();
  EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce installed");
  EXPECT_EQ(m_root.readFile("/Windows/babiledll.dll"), "babiledll installed");
  EXPECT_TRUE(registered());
}

TEST_F(VoiceRegistrationTest, MissingLibrariesAreLoggedAndTheRegistrationStillWritten)
{
  // No voice was installed, so both sources are missing. The copies fail one by one, and
  // register_babile still goes on to the registry.
  register_babile();
  // The mixed separators come from joining the voices folder, written with slashes, and a name
  // written with a backslash.
  EXPECT_TRUE(m_log.contains("path `/Internal Card/Voices/Sapvox\\libcwce.dll`"));
  EXPECT_TRUE(m_log.contains("path `/Internal Card/Voices/Sapvox\\babiledll.dll`"));
  EXPECT_FALSE(m_root.exists("/Windows/libcwce.dll"));
  EXPECT_TRUE(registered());
  // A failed copy is logged by itself and does not count as a failed registration.
  EXPECT_FALSE(m_log.contains("user_set_Alyona failed"));
}

TEST_F(VoiceRegistrationTest, ARegistryThatCannotBeWrittenFailsTheRegistration)
{
  installVoice("2.01", "installed");
  // A file where the Windows folder belongs: neither the libraries nor the registry fit.
  m_root.writeFile("/Windows", "not a folder");
  // Called directly for its result first, since register_babile returns nothing and shows the same
  // failure only in the log.
  EXPECT_EQ(user_set_Alyona(), 0);
  register_babile();
  EXPECT_TRUE(m_log.contains("register_babile: user_set_Alyona failed!"));
  // The attempt to create the folder must not replace a file of that name.
  EXPECT_EQ(m_root.readFile("/Windows"), "not a folder");
}
