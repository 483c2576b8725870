// The start-up clock check: a board clock earlier than the program's build time is moved to
// it, pushed to the board and spoken; a clock within the build minute is left unspoken.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kMonths[] = {"MSGID_JANUARY", "MSGID_FEBRUARY", "MSGID_MARCH",     "MSGID_APRIL",
                                   "MSGID_MAY",     "MSGID_JUNE",     "MSGID_JULY",      "MSGID_AUGUST",
                                   "MSGID_SEPTEMBER", "MSGID_OCTOBER", "MSGID_NOVEMBER", "MSGID_DECEMBER"};

std::optional<std::time_t> parseTime(const std::string& text)
{
  std::tm parts{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec) != 6)
    return std::nullopt;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return timegm(&parts);
}

std::string formatTime(std::time_t time)
{
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The time the program pushed to the board, none before a push.
std::optional<std::time_t> pushedTime(cVocamorProcess& vocamor)
{
  const std::string reply = vocamor.control.command("query pushtime");
  if (reply.rfind("OK ", 0) != 0) return std::nullopt;
  return parseTime(reply.substr(3));
}

// Runs vocamor on a board clock years back and returns the build time it moved the clock to.
std::optional<std::time_t> learnBuildTime()
{
  cVocamorProcess vocamor;
  vocamor.setBoardTime("2020-01-01 00:00:00");
  if (!vocamor.start() || vocamor.spoken("MSGID_SIVRA_READY").empty()) return std::nullopt;
  return pushedTime(vocamor);
}

// The lines spoken up to the ready prompt.
std::vector<std::string> startUpLines(cVocamorProcess& vocamor)
{
  if (vocamor.spoken("MSGID_SIVRA_READY").empty()) return {};
  return vocamor.transcript.consumed();
}

bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& text)
{
  return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) { return line.rfind(text, 0) == 0; });
}

}  // namespace

TEST(WalkClock, AClockADayBeforeTheBuildTimeIsMovedToItAndSpoken)
{
  const std::optional<std::time_t> build = learnBuildTime();
  ASSERT_TRUE(build.has_value());

  cVocamorProcess vocamor;
  vocamor.setBoardTime(formatTime(*build - 24 * 3600));
  ASSERT_TRUE(vocamor.start());
  ASSERT_NE(vocamor.spoken("MSGID_DEFAULT_TIME_SET"), "");
  // The new date and time follow: the build's month, then hours and minutes.
  std::tm parts{};
  gmtime_r(&*build, &parts);
  ASSERT_NE(vocamor.spoken(kMonths[parts.tm_mon]), "");
  ASSERT_NE(vocamor.spoken("MSGID_HOUR_"), "");
  ASSERT_NE(vocamor.spoken("MSGID_MIN_"), "");
  ASSERT_NE(vocamor.spoken("MSGID_SIVRA_READY"), "");
  const std::optional<std::time_t> pushed = pushedTime(vocamor);
  ASSERT_TRUE(pushed.has_value());
  // The push follows the setting at once; allow for a second boundary in between.
  EXPECT_GE(*pushed, *build);
  EXPECT_LE(*pushed, *build + 1);
}

TEST(WalkClock, AClockASecondAfterTheBuildTimeIsNotSpoken)
{
  const std::optional<std::time_t> build = learnBuildTime();
  ASSERT_TRUE(build.has_value());

  cVocamorProcess vocamor;
  vocamor.setBoardTime(formatTime(*build + 1));
  ASSERT_TRUE(vocamor.start());
  const std::vector<std::string> lines = startUpLines(vocamor);
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(anyLineStartsWith(lines, "MSGID_DEFAULT_TIME_SET"));
  EXPECT_FALSE(anyLineStartsWith(lines, "MSGID_ERROR_SET_DEFAULT_TIME"));
}
