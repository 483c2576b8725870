/*
 * Tests the naming rules on plain strings, with no files involved: which names count as text or
 * zipped logs, how the number is read and how archives are ranked.
 */
#include "storage/logs/log_archive_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(LogArchiveNames, KindsOfLogFiles)
{
  // "LOG" must be in capitals while the extension may have any case, hence "LOG7.txt" counts and
  // "log00012.TXT" does not. In "/LOGS.d/LOG12" the dot belongs to the folder and must not be
  // taken for an extension.
  const struct {
    const char* path;
    bool textLog;
    bool zippedLog;
  } cases[] = {
      {"/Internal Card/RUNTIME/LOGS/LOG00012.TXT", true, false},
      {"LOG7.txt", true, false},
      {"A:LOG7.Txt", true, false},
      {"LOG00012.zip", false, true},
      {"notes.ZIP", false, true},
      {"LOGX.TXT", false, false},
      {"log00012.TXT", false, false},
      {"LOG.TXT", false, false},
      {"LOG12.TXT.bak", false, false},
      {"/LOGS.d/LOG12", false, false},
      {"ERROR.LOG", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_text_log_name(c.path), c.textLog) << c.path;
    EXPECT_EQ(is_zipped_log_name(c.path), c.zippedLog) << c.path;
  }
}

TEST(LogArchiveNames, NumberAfterLog)
{
  EXPECT_EQ(log_name_number("/x/LOG00042_a.zip"), 42u);
  // Zero is a number like any other and differs from having none.
  EXPECT_EQ(log_name_number("LOG0.zip"), 0u);
  EXPECT_FALSE(log_name_number("LOG-1.zip").has_value());
  EXPECT_FALSE(log_name_number("xLOG1.zip").has_value());
  // Beyond 64 bits the number saturates instead of wrapping to a small one.
  EXPECT_EQ(log_name_number("LOG99999999999999999999999.zip"), UINT64_MAX);
}

TEST(LogArchiveNames, NewestFirstOrder)
{
  // 4294967296 is 2 to the power 32; cut to 32 bits it would become 0 and rank last among the
  // numbered names.
  std::vector<std::string> names = {"LOG9.zip", "b.zip", "LOG00100.zip", "a.zip", "LOG10.ZIP", "LOG4294967296.zip"};
  std::stable_sort(names.begin(), names.end(), zippedLogNewerFirst);
  const std::vector<std::string> expected = {"LOG4294967296.zip", "LOG00100.zip", "LOG10.ZIP", "LOG9.zip",
                                             "b.zip", "a.zip"};
  EXPECT_EQ(names, expected);
}
