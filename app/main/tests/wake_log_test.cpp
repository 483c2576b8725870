/*
 * Writes to the wake log through GLog_start and GLog_printf and reads the raw bytes back from a
 * temporary device root. lines() cuts the file at its line ends and kPrefix takes each line apart
 * into time, thread, function, line number and text. The log is closed after every line, so a test
 * can read it at once.
 */
#include "app/main/wake_log.h"

#include "platform/clock/clock.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

constexpr const char* kWakeLog = "/Internal Card/RUNTIME/LOGS/wake.log";

class WakeLog : public ::testing::Test {
protected:
  WakeLog()
  {
    clock_set_time_scale(20);
    // The log writer opens the file but does not create its folder, so without this nothing would
    // be written.
    root.makeDir("/Internal Card/RUNTIME/LOGS");
  }

  // The log's lines without their "\r\n"; fails the test when a line lacks it.
  std::vector<std::string> lines() const
  {
    std::vector<std::string> result;
    const std::string bytes = root.readFile(kWakeLog);
    size_t start = 0;
    while (start < bytes.size()) {
      const size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "unterminated line: " << bytes.substr(start);
        break;
      }
      result.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return result;
  }

  cTempDeviceRoot root;
};

// Groups 1 to 4 are the time, 5 the function, 6 the line number, which may be negative, and 7 the
// text, which may be empty.
const std::regex kPrefix(R"(^(\d\d):(\d\d):(\d\d)\.(\d{3}) [0-9a-f]{8} (\w+)\((-?\d+)\) (.*)$)");

}  // namespace

TEST_F(WakeLog, StartWritesOpeningLineAndLinesAppendWithPrefix)
{
  GLog_start();
  GLog_printf("main_cycle", 77, "slept %d s in %s", 15, "sleep");
  // A null format is allowed and leaves a line with the prefix alone.
  GLog_printf("main_cycle", -1, nullptr);
  GLog_printf("main_cycle", 3, "%s", "");

  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 4u);
  const struct {
    const char* function;
    const char* line;
    const char* text;
  } expected[] = {{"GLog_start", "52", "Log file opended"},
                  {"main_cycle", "77", "slept 15 s in sleep"},
                  {"main_cycle", "-1", ""},
                  {"main_cycle", "3", ""}};
  for (size_t i = 0; i < got.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(got[i], match, kPrefix)) << got[i];
    EXPECT_LT(std::stoi(match[1]), 24);
    EXPECT_LT(std::stoi(match[2]), 60);
    EXPECT_LT(std::stoi(match[3]), 60);
    EXPECT_LT(std::stoi(match[4]), 1000);
    EXPECT_EQ(match[5], expected[i].function);
    EXPECT_EQ(match[6], expected[i].line);
    EXPECT_EQ(match[7], expected[i].text);
  }
}

TEST_F(WakeLog, LongTextIsWrittenWholeAndLogHasNoSizeLimit)
{
  // The lengths step across 256, where a fixed buffer of that size would cut the text.
  for (size_t length : {255u, 256u, 257u, 5000u}) {
    const std::string text(length, 'x');
    GLog_printf("f", 1, "%s", text.c_str());
  }
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 4u);
  const size_t lengths[] = {255, 256, 257, 5000};
  for (size_t i = 0; i < got.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(got[i], match, kPrefix));
    EXPECT_EQ(match[7].length(), static_cast<long>(lengths[i]));
  }
}

TEST_F(WakeLog, MissingLogsFolderWritesNothingAndDoesNotFail)
{
  // Opening the file now fails, and the line is dropped quietly.
  root.remove("/Internal Card/RUNTIME/LOGS");
  GLog_printf("f", 1, "lost");
  EXPECT_FALSE(root.exists(kWakeLog));
}
