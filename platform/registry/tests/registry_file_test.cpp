/*
 * Checks the registry against the file behind it, /Windows/registry.ini on a temporary device root
 * that is new for each test. In one direction values go in through the regtest helpers and are
 * looked for in the raw text of the file or in a model parsed from it. In the other direction a
 * test puts its own text in the file and reads it through the registry calls. The last test makes
 * a write fail and expects both the file and the readable values to stay as they were.
 */
#include "platform/registry/registry.h"
#include "platform/registry/registry_ini.h"
#include "platform/registry/tests/registry_values.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

const wchar_t kFileFirmwareKey[] = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

class RegistryFile : public ::testing::Test {
protected:
  // Bare names, in whatever order the directory iterator yields them. The callers compare with a
  // one-name list, so the order does not matter to them, and a leftover file shows up as a second
  // name. A missing folder throws and so fails the test.
  std::vector<std::string> filesInWindowsFolder() const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath("/Windows"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  cTempDeviceRoot m_root;
};

TEST_F(RegistryFile, ValuesAreWrittenAsReadableTextAtOnce)
{
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\Update", L"AllowDowngrade", 1),
            ERROR_SUCCESS);
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice",
                               L"VoiceData", L"\\internal card\\Голос \"Алёна\".ini"),
            ERROR_SUCCESS);
  // Two bytes are enough to fix the form of binary data in the file: 0x01 keeps its leading zero
  // and 0xAB is in lower case, with no separator, which gives "01ab".
  const BYTE raw[] = {0x01, 0xAB};
  ASSERT_EQ(regtest::setValue(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"Raw", REG_BINARY, raw, sizeof raw), ERROR_SUCCESS);

  // The file is read straight after the calls with no flush between, so each value has to be on
  // disk by the time its key is closed.
  const std::string file = m_root.readFile("/Windows/registry.ini");
  // Backslashes in a text are doubled, but quotes inside it stay as they are, so the closing quote
  // is not simply the next one after the opening quote.
  for (const char* line : {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\VOCAMOR\\Update]",
                           "AllowDowngrade = dword:00000001",
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice]",
                           "VoiceData = sz:\"\\\\internal card\\\\Голос \"Алёна\".ini\"",
                           "Raw = hex:01ab"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  }
  EXPECT_EQ(filesInWindowsFolder(), std::vector<std::string>{"registry.ini"}) << "no temporary file is left";
}

TEST_F(RegistryFile, AwkwardNamesAndTextsSurviveTheFile)
{
  struct Case {
    const wchar_t* name;
    std::wstring text;
  };
  // Names and texts that clash with the syntax of the file: an equals sign, section brackets, a
  // comment sign, blanks at the ends, line breaks and things that look like escapes. The empty
  // name and "@" share one key, so the file has to keep them apart. The emoji is spelled as the
  // surrogate pair D83D DE00, which makes it two units whatever the width of wchar_t, and both
  // must come back.
  const Case cases[] = {
      {L"", L"default value"},
      {L"@", L"at sign"},
      {L"a = b", L"  leading and trailing blanks  "},
      {L" padded ", L"name with blanks at its ends"},
      {L"[section]", L"line one\nline two\r\n"},
      {L";comment #too", L"back\\slash and \"quotes\""},
      {L"100%", L"tab\there, bell\a, escape \\x41"},
      {L"Имя", L"Кириллица и ё"},
      {L"emoji", std::wstring{L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'b'}},
  };
  // The key name holds "]" twice and ends in a blank, so its section line cannot be cut at the
  // first bracket or trimmed.
  const wchar_t key[] = L"SOFTWARE\\Odd ] [Key] %20 ";
  for (const Case& c : cases) {
    ASSERT_EQ(regtest::setString(HKEY_CURRENT_USER, key, c.name, c.text), ERROR_SUCCESS);
  }
  // Parsing the text into a separate model makes the checks depend on what the file holds, not on
  // values the registry may still have in memory.
  const cRegistryModel reread = registry_ini_read(m_root.readFile("/Windows/registry.ini"));
  const std::wstring path = std::wstring(L"HKEY_CURRENT_USER\\") + key;
  ASSERT_TRUE(reread.hasKey(path));
  for (const Case& c : cases) {
    const RegistryValue* value = reread.findValue(path, c.name);
    ASSERT_NE(value, nullptr) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(value->type, REG_SZ);
    EXPECT_EQ(registry_string_from_data(value->data.data(), value->data.size()), c.text);
  }
}

TEST_F(RegistryFile, AFileWrittenByHandIsReadAndItsBadLinesSkipped)
{
  // The root name in lower case and the one-digit number are accepted. Four lines are dropped:
  // "xyz" is not a number, "12" has no type, "plain" has no quotes, and "abc" is one and a half
  // bytes. Multi comes after them, so finding it shows that a bad line does not end the reading of
  // its section.
  m_root.writeFile("/Windows/registry.ini",
                   "; edited on the host\n"
                   "[hkey_local_machine\\Drivers\\BuiltIn\\ESP]\n"
                   "Index = dword:3\n"
                   "Broken = dword:xyz\n"
                   "NoType = 12\n"
                   "Unquoted = sz:plain\n"
                   "Odd = hex:abc\n"
                   "Multi = hex(7):6100000000000000\n"
                   "[NOT_A_ROOT\\Key]\n"
                   "Lost = dword:00000001\n");
  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\ESP", L"Index", 0), 3u);
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(regtest::getValue(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\ESP", L"Multi", type, data), ERROR_SUCCESS);
  // The 7 in "hex(7)" is the number of REG_MULTI_SZ, and its sixteen digits make 8 bytes.
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(data.size(), 8u);
  // Index was found under the same key, so the error here means that the value is missing and not
  // the key.
  for (const wchar_t* bad : {L"Broken", L"NoType", L"Unquoted", L"Odd"}) {
    EXPECT_EQ(regtest::getValue(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\ESP", bad, type, data),
              ERROR_FILE_NOT_FOUND)
        << testing::PrintToString(std::wstring(bad));
  }
}

TEST_F(RegistryFile, AFileReplacedByAnotherWriterIsReadAgain)
{
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 1), ERROR_SUCCESS);
  // Reading 1 before the swap makes sure the old content has been in use, so a 2 afterwards can
  // only come from the new file.
  ASSERT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 0), 1u);
  // The driver side writes the file the way this library does: a new file renamed over it.
  const std::string replacement = m_root.writeFile(
      "/Windows/registry.new", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VOCAMOR\\ESP8266\\Firmware]\nFlashState = dword:00000002\n");
  // Both names are in one folder, so the rename replaces the old file in a single step.
  std::filesystem::rename(replacement, m_root.hostPath("/Windows/registry.ini"));
  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 0), 2u);
  // A change starts from what the file holds now, not from the older copy in memory.
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"ForceUpdate", 0), ERROR_SUCCESS);
  // Had the write of ForceUpdate started from an older copy, FlashState would be back at 1.
  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 0), 2u);
}

TEST_F(RegistryFile, AFailedWriteLeavesTheOldRegistryWholeAndUnchanged)
{
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 1), ERROR_SUCCESS);
  const std::string before = m_root.readFile("/Windows/registry.ini");

  // The file-size limit makes the write of the larger registry fail part-way.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns an error that the registry can handle.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  // The registry with 500 more characters cannot fit in the old size plus 8 bytes. Only the soft
  // limit is lowered, so the test may raise it again without special rights.
  limited.rlim_cur = before.size() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const LONG result = regtest::setString(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashError",
                                         std::wstring(500, L'x'));
  // The limit holds for the whole process, so it is lifted before the checks, which write files
  // and output of their own.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_NE(result, ERROR_SUCCESS);
  EXPECT_EQ(m_root.readFile("/Windows/registry.ini"), before);
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(regtest::getValue(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashError", type, data), ERROR_FILE_NOT_FOUND)
      << "the registry in memory stays what the file holds";
  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kFileFirmwareKey, L"FlashState", 0), 1u);
  // The failed write has to remove its partly written file as well.
  EXPECT_EQ(filesInWindowsFolder(), std::vector<std::string>{"registry.ini"});
}

}  // namespace
