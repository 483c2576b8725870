/*
 * Checks how device paths map onto the host's files and how the calibration words are read. Each
 * test builds its own temporary device root, writes files there under host names and then goes
 * through the device-side functions. The calibration words outlive a single read, so the tests
 * call user_ini_read again after each change of the file.
 */
#include "boardctl/boardctl/board_paths.h"
#include "boardctl/boardctl/user_ini.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

TEST(BoardHostPath, FindsComponentsWithoutRegardToCase)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/bin/user_ini.bin", "x");
  root.writeFile("/Windows/ver.bin", "x");
  struct {
    const char* device;
    const char* host;
  } const rows[] = {
      {"\\internal card\\bin\\user_ini.bin", "/Internal Card/bin/user_ini.bin"},
      {"\\windows\\ver.bin", "/Windows/ver.bin"},
      {"/INTERNAL CARD/BIN/USER_INI.BIN", "/Internal Card/bin/user_ini.bin"},
      // Missing components are kept as given, so a file can be made there.
      {"\\internal card\\wifi_overlap.ini", "/Internal Card/wifi_overlap.ini"},
      {"\\external card\\new folder\\a.ini", "/External Card/new folder/a.ini"},
  };
  for (const auto& row : rows) EXPECT_EQ(board_host_path(row.device), root.root() + row.host) << row.device;
}

TEST(BoardHostPath, StaysUnderTheDeviceRoot)
{
  cTempDeviceRoot root;
  // The ".." components are dropped instead of climbing, so the result stays below the temporary
  // root.
  EXPECT_EQ(board_host_path("\\..\\..\\etc\\passwd"), root.root() + "/etc/passwd");
}

TEST(UserIni, ReadsTheThreeWordsOfAWholeFile)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/bin/user_ini.bin", std::string("\x01\x02\xFF\x0A\xC7\x07\x55", 7));
  user_ini_read();
  // The low byte comes first: 01 02 gives 0x0201 and FF 0A gives 0x0AFF. The seventh byte, 0x55,
  // lies past the three words and is ignored.
  EXPECT_EQ(user_ini_word(0), 0x0201);
  EXPECT_EQ(user_ini_word(USER_INI_ADC_HIGH), 0x0AFF);
  EXPECT_EQ(user_ini_word(USER_INI_ADC_LOW), 0x07C7);
  EXPECT_EQ(user_ini_word(3), 0);
  EXPECT_EQ(user_ini_word(-1), 0);
}

TEST(UserIni, MissingOrShortFileLeavesTheCalibrationAtZero)
{
  cTempDeviceRoot root;
  const std::string whole("\x00\x00\xFF\x0A\xC7\x07", 6);
  for (const std::string& content : {std::string(), whole.substr(0, 5)}) {
    // A whole file is read first so that the words are non-zero; otherwise the zeros expected
    // below would prove nothing.
    root.writeFile("/Internal Card/bin/user_ini.bin", whole);
    user_ini_read();
    ASSERT_EQ(user_ini_word(USER_INI_ADC_HIGH), 0x0AFF);
    if (content.empty()) {
      root.remove("/Internal Card/bin/user_ini.bin");
    } else {
      root.writeFile("/Internal Card/bin/user_ini.bin", content);
    }
    user_ini_read();
    EXPECT_EQ(user_ini_word(USER_INI_ADC_HIGH), 0) << content.size();
    EXPECT_EQ(user_ini_word(USER_INI_ADC_LOW), 0) << content.size();
  }
}
