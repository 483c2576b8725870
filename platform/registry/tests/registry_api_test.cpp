/*
 * Exercises the registry calls from outside: a test sets values through the calls or the regtest
 * helpers, reads them back and compares type, size and bytes, and in one case looks at the text of
 * the ini file itself. GoogleTest builds a new fixture for each test, and with it a new
 * cTempDeviceRoot. Several tests expect keys to be missing or newly created, so they depend on
 * starting without the registry contents of another test.
 */
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_values.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kUpdateKey[] = L"SOFTWARE\\VOCAMOR\\Update";
const wchar_t kFirmwareKey[] = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

class RegistryApi : public ::testing::Test {
protected:
  cTempDeviceRoot m_root;
};

TEST_F(RegistryApi, DwordAndStringValuesReadBackWithTypeAndSize)
{
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kUpdateKey, L"AllowDowngrade", 1), ERROR_SUCCESS);
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, kFirmwareKey, L"FlashError", L"wait flash done failed"),
            ERROR_SUCCESS);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kUpdateKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD value = 0;
  // `size` goes in as the buffer's capacity and comes back as the value's length, so it has to be
  // set before the call.
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(key, L"AllowDowngrade", nullptr, &type,
                            reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  EXPECT_EQ(regtest::getString(HKEY_LOCAL_MACHINE, kFirmwareKey, L"FlashError"), L"wait flash done failed");
}

TEST_F(RegistryApi, MissingKeysAndValuesAreNotFound)
{
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nobody", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // Sets a different value first, so that the key exists and the failures below concern the value
  // alone.
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kFirmwareKey, L"FlashState", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 4;
  DWORD value = 0;
  EXPECT_EQ(RegQueryValueEx(key, L"CurrentVersion", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, L"CurrentVersion"), ERROR_FILE_NOT_FOUND);
  // An existing key has no default value until one is set.
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nobody"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, SmallBufferGivesMoreDataAndTheSizeNeeded)
{
  const std::wstring path = L"\\Internal Card\\ESP8266\\boot_v1.6.bin";
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, kFirmwareKey, L"Boot", path), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // The terminating zero counts: the path has 36 characters, so 37 are needed, which makes 148
  // bytes where wchar_t takes four.
  const DWORD needed = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));

  // Without a buffer the call succeeds whatever `size` held before, and reports the length to
  // allocate.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, L"Boot", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);

  // One byte short is the tightest failing case. The 0xEE fill would show even a partial copy.
  std::vector<BYTE> small(needed - 1, 0xEE);
  size = static_cast<DWORD>(small.size());
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueEx(key, L"Boot", nullptr, &type, small.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  // The type is reported even when the data does not fit.
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(small, std::vector<BYTE>(needed - 1, 0xEE)) << "nothing is copied into a short buffer";

  // A buffer of exactly the reported size has to be enough, with no spare byte.
  std::vector<BYTE> exact(needed);
  size = needed;
  EXPECT_EQ(RegQueryValueEx(key, L"Boot", nullptr, nullptr, exact.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(exact.data())), path);

  // A buffer without a size is refused, since the call could not know how much fits.
  EXPECT_EQ(RegQueryValueEx(key, L"Boot", nullptr, nullptr, exact.data(), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// A reader walks the values by index as the power manager's class list is read: in the order
// first set (a value set again keeps its place), with the name's buffer rules.
TEST_F(RegistryApi, EnumerationGivesValuesInTheOrderFirstSet)
{
  const wchar_t key[] = L"SYSTEM\\CurrentControlSet\\Control\\Power\\Interfaces";
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, key, L"{B}", L"second"), ERROR_SUCCESS);
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, key, L"Count", 7), ERROR_SUCCESS);
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, key, L"{A}", L"third"), ERROR_SUCCESS);
  // Differs from "{B}" only in case, so it replaces that value's data and must not add a fourth
  // row.
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, key, L"{b}", L"again"), ERROR_SUCCESS);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
  struct Row {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  std::vector<Row> rows;
  // The loop has no bound of its own: it ends at ERROR_NO_MORE_ITEMS, and the assertion on `index`
  // stops it should that result never come.
  for (DWORD index = 0;; ++index) {
    wchar_t name[16];
    // Set anew in each round, because the call overwrites it with the length of the name: 16 goes
    // in and 3 comes back for "{B}".
    DWORD chars = 16;
    DWORD type = 0;
    BYTE data[64];
    DWORD size = sizeof data;
    const LONG result = RegEnumValue(opened, index, name, &chars, nullptr, &type, data, &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS) << index;
    ASSERT_LT(index, 10u);
    EXPECT_EQ(chars, std::wcslen(name));
    // Only the bytes reported in `size` are kept; the rest of the array was never written.
    rows.push_back({name, type, std::vector<BYTE>(data, data + size)});
  }
  ASSERT_EQ(rows.size(), 3u);
  // The first row keeps the place and spelling of the first set and carries the data of the last
  // one.
  EXPECT_EQ(rows[0].name, L"{B}");
  EXPECT_EQ(rows[0].type, REG_SZ);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(rows[0].data.data())), L"again");
  EXPECT_EQ(rows[1].name, L"Count");
  EXPECT_EQ(rows[1].type, REG_DWORD);
  EXPECT_EQ(rows[1].data.size(), 4u);
  EXPECT_EQ(rows[2].name, L"{A}");

  // A name buffer must hold the name and its zero; type and data are optional.
  wchar_t name[5];
  // "Count" has five characters and needs six with its zero, so five is one too few.
  DWORD chars = 5;
  EXPECT_EQ(RegEnumValue(opened, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  wchar_t wide[6];
  // The call takes the count as capacity and gives back the name's length, so it is set to 6 again
  // before the calls that have to fit.
  chars = 6;
  EXPECT_EQ(RegEnumValue(opened, 1, wide, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(wide), L"Count");
  // Here the name fits and the data does not: a REG_DWORD needs 4 bytes and the buffer has 2.
  BYTE small[2];
  DWORD size = sizeof small;
  chars = 6;
  EXPECT_EQ(RegEnumValue(opened, 1, wide, &chars, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // Type, data and size may be null, the name buffer may not.
  EXPECT_EQ(RegEnumValue(opened, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(opened);

  // A key without values has nothing to give; a missing key cannot be walked.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                           nullptr),
            ERROR_SUCCESS);
  chars = 6;
  EXPECT_EQ(RegEnumValue(opened, 0, wide, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // The key is deleted by its path while `opened` still refers to it, so the next call on the
  // handle has to report the deletion and not an empty list.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\Empty"), ERROR_SUCCESS);
  chars = 6;
  EXPECT_EQ(RegEnumValue(opened, 0, wide, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // The handle still has to be closed although its key is gone.
  RegCloseKey(opened);
}

TEST_F(RegistryApi, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, L"Software\\Vocamor\\Update", L"AllowDowngrade", 0),
            ERROR_SUCCESS);
  // Changes the case of both the key and the value name, so a comparison that folds only one of
  // them would leave two entries.
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\UPDATE", L"allowdowngrade", 1),
            ERROR_SUCCESS);
  ASSERT_EQ(regtest::setString(HKEY_CURRENT_USER, L"Software\\Голос", L"Имя", L"первый"), ERROR_SUCCESS);
  // The same check with Cyrillic letters, which fold through ranges of their own.
  ASSERT_EQ(regtest::setString(HKEY_CURRENT_USER, L"SOFTWARE\\ГОЛОС", L"ИМЯ", L"второй"), ERROR_SUCCESS);

  // The last argument, 9, was never stored, so it cannot be mistaken for either value set above.
  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, L"software\\vocamor\\update", L"ALLOWDOWNGRADE", 9), 1u);
  EXPECT_EQ(regtest::getString(HKEY_CURRENT_USER, L"software\\голос", L"имя"), L"второй");
  const std::string file = m_root.readFile("/Windows/registry.ini");
  // The file shows what reading through the calls cannot: the section and the name keep the
  // spelling of the first set, while the data is from the second.
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Vocamor\\Update]"), std::string::npos) << file;
  EXPECT_NE(file.find("AllowDowngrade = dword:00000001"), std::string::npos) << file;
  // The later spelling must not appear at all, neither in place of the first nor beside it.
  EXPECT_EQ(file.find("allowdowngrade"), std::string::npos) << file;
}

TEST_F(RegistryApi, CreateReportsWhetherTheKeyIsNewAndMakesItsParents)
{
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice",
                           0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // The parents are created in the same call, but the disposition speaks of the last component.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice",
                           0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // Takes parents from several depths. The last path is in lower case and ends in a backslash, so
  // it also relies on case folding and on empty components being dropped.
  for (const wchar_t* parent : {L"SOFTWARE", L"SOFTWARE\\Microsoft\\Speech", L"software\\microsoft\\speech\\voices\\tokens\\"}) {
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, parent, 0, KEY_READ, &key), ERROR_SUCCESS) << parent;
    RegCloseKey(key);
  }
  // SOFTWARE was created under HKEY_LOCAL_MACHINE only, so finding it here would mean that the
  // roots share their keys.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
      << "each root has keys of its own";
}

TEST_F(RegistryApi, DefaultValueAndSubKeysBelowAnOpenKey)
{
  HKEY clsid = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}", 0,
                           nullptr, 0, KEY_WRITE, nullptr, &clsid, nullptr),
            ERROR_SUCCESS);
  const std::wstring name = L"SapvoxEngine Class";
  // A null name sets the default value; it is read back below with an empty name. For
  // InprocServer32 it is the other way round, so both spellings have to reach the same value.
  ASSERT_EQ(RegSetValueEx(clsid, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                          static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  HKEY server = nullptr;
  // The new key is placed below an open handle and not below a root, so its path has to continue
  // from that of `clsid`.
  ASSERT_EQ(RegCreateKeyEx(clsid, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr),
            ERROR_SUCCESS);
  // A null subkey addresses the key behind the handle itself.
  ASSERT_EQ(regtest::setString(server, nullptr, L"", L"\\internal card\\Voices\\Sapvox\\Sapvox.dll"),
            ERROR_SUCCESS);
  RegCloseKey(server);
  RegCloseKey(clsid);

  EXPECT_EQ(regtest::getString(HKEY_CLASSES_ROOT, L"CLSID\\{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}", L""),
            name);
  // Reads through the full path from the root, with the identifier in lower case, what was written
  // through the nested handle.
  EXPECT_EQ(regtest::getString(HKEY_CLASSES_ROOT,
                               L"CLSID\\{98ffddd3-9e26-4fa7-b8a6-1e07316aeae0}\\InprocServer32", nullptr),
            L"\\internal card\\Voices\\Sapvox\\Sapvox.dll");
}

TEST_F(RegistryApi, ValueKindsAreKeptAsTheyAreRead)
{
  // Five bytes that start like a REG_DWORD of 42; they have to come back as five bytes of
  // REG_BINARY.
  const BYTE raw[] = {0x2A, 0x00, 0x00, 0x00, 0xFF};
  ASSERT_EQ(regtest::setValue(HKEY_LOCAL_MACHINE, kFirmwareKey, L"Raw", REG_BINARY, raw, sizeof raw),
            ERROR_SUCCESS);
  // Null data is valid with a size of zero; BadCallsAreRefused checks that it is refused with a
  // size of 4.
  ASSERT_EQ(regtest::setValue(HKEY_LOCAL_MACHINE, kFirmwareKey, L"Empty", REG_BINARY, nullptr, 0),
            ERROR_SUCCESS);
  // A string given without its terminating zero, and one with text after an inner zero.
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  ASSERT_EQ(regtest::setValue(HKEY_LOCAL_MACHINE, kFirmwareKey, L"NoZero", REG_SZ, unterminated,
                              sizeof unterminated),
            ERROR_SUCCESS);
  // Everything after the first zero is dropped, so "x" and one zero come back out of the four
  // characters given.
  const wchar_t innerZero[] = {L'x', 0, L'y', 0};
  ASSERT_EQ(regtest::setValue(HKEY_LOCAL_MACHINE, kFirmwareKey, L"InnerZero", REG_SZ, innerZero,
                              sizeof innerZero),
            ERROR_SUCCESS);

  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  // Builds the bytes expected of a string, terminating zero included: "abc" is expected as four
  // characters although NoZero was set with three.
  auto wide = [](const std::wstring& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t), 0);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
  };
  const Case cases[] = {
      {L"Raw", REG_BINARY, {0x2A, 0x00, 0x00, 0x00, 0xFF}},
      {L"Empty", REG_BINARY, {}},
      {L"NoZero", REG_SZ, wide(L"abc")},
      {L"InnerZero", REG_SZ, wide(L"x")},
  };
  for (const Case& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(regtest::getValue(HKEY_LOCAL_MACHINE, kFirmwareKey, c.name, type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.bytes);
  }
}

TEST_F(RegistryApi, BadCallsAreRefused)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kUpdateKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  // Neither one of the predefined roots nor a handle that a call returned.
  const HKEY never = reinterpret_cast<HKEY>(uintptr_t{0x7654321});
  struct Case {
    const char* what;
    LONG result;
    LONG expected;
  };
  // The calls run in order while this array is filled; the loop below only compares their results.
  const Case cases[] = {
      {"DWORD of 2 bytes", RegSetValueEx(key, L"A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2),
       ERROR_INVALID_PARAMETER},
      {"data missing", RegSetValueEx(key, L"A", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER},
      {"no result handle", RegOpenKeyEx(HKEY_LOCAL_MACHINE, kUpdateKey, 0, KEY_READ, nullptr),
       ERROR_INVALID_PARAMETER},
      {"set on a handle never opened",
       RegSetValueEx(never, L"A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_INVALID_HANDLE},
      {"open below a handle never opened", RegOpenKeyEx(never, L"X", 0, KEY_READ, &key), ERROR_INVALID_HANDLE},
      {"close a handle never opened", RegCloseKey(never), ERROR_INVALID_HANDLE},
      {"close a root", RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS},
      {"delete a key through itself", RegDeleteKey(key, L""), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a handle closes once";
}

TEST_F(RegistryApi, DeletedValuesAndKeysAreGoneAndTheirHandlesSaySo)
{
  ASSERT_EQ(regtest::setDword(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32", L"x", 1), ERROR_SUCCESS);
  ASSERT_EQ(regtest::setDword(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\ProgID", L"x", 2), ERROR_SUCCESS);
  // A sibling of {A}, there to show that the removal does not reach beyond the key and what is
  // under it.
  ASSERT_EQ(regtest::setDword(HKEY_CLASSES_ROOT, L"CLSID\\{AB}", L"x", 3), ERROR_SUCCESS);
  HKEY server = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32", 0, KEY_ALL_ACCESS, &server),
            ERROR_SUCCESS);
  // Set as "x" and removed as "X": deletion ignores case like the other calls.
  EXPECT_EQ(RegDeleteValue(server, L"X"), ERROR_SUCCESS);
  // The stored value was 1, so getting the fallback 0 shows that it is gone.
  EXPECT_EQ(regtest::getDword(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32", L"x", 0), 0u);

  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, L"CLSID\\{A}"), ERROR_SUCCESS);
  HKEY key = nullptr;
  // Nothing deleted ProgID by name; it has to go with its parent {A}.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\ProgID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(regtest::getDword(HKEY_CLASSES_ROOT, L"CLSID\\{AB}", L"x", 0), 3u) << "a sibling with a longer name stays";
  // The parent of the deleted key stays and can still be opened.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  const DWORD one = 1;
  // A write through the old handle must fail and not bring the key back.
  EXPECT_EQ(RegSetValueEx(server, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_KEY_DELETED);
  // The deletion is reported although no buffer and no size were given, so it does not depend on
  // what the caller asked for.
  EXPECT_EQ(RegQueryValueEx(server, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegFlushKey(server), ERROR_KEY_DELETED);
  // Closing succeeds all the same, since the handle itself is still open.
  EXPECT_EQ(RegCloseKey(server), ERROR_SUCCESS);
}

TEST_F(RegistryApi, ThreadsWritingAtOnceLoseNothing)
{
  // Eight threads with 20 values each make 160 changes. The keys differ but share one file, so a
  // change based on an outdated read would drop another thread's value.
  constexpr int kThreads = 8;
  constexpr int kValuesEach = 20;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    writers.emplace_back([t] {
      const std::wstring key = L"SOFTWARE\\Test\\T" + std::to_wstring(t);
      for (int i = 0; i < kValuesEach; ++i) {
        // The number names its writer and position: thread 3 stores 307 at index 7. With indexes
        // below 100 no two are alike. The call's result is not checked here, so a failed write
        // shows up when the values are read back.
        regtest::setDword(HKEY_LOCAL_MACHINE, key.c_str(), std::to_wstring(i).c_str(), static_cast<DWORD>(t * 100 + i));
      }
    });
  }
  // Reading starts only after the last writer has ended; a thread still running could make a value
  // look lost.
  for (std::thread& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::wstring key = L"SOFTWARE\\Test\\T" + std::to_wstring(t);
    for (int i = 0; i < kValuesEach; ++i) {
      // The fallback 0xFFFFFFFF lies far above the largest number stored, 719, so a missing value
      // cannot pass for a stored one.
      EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, key.c_str(), std::to_wstring(i).c_str(), 0xFFFFFFFF),
                static_cast<DWORD>(t * 100 + i));
    }
  }
}

}  // namespace
