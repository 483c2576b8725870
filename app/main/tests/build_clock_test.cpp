#include "app/main/build_clock.h"

#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <tuple>

namespace {

auto fields(const SYSTEMTIME& t)
{
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

SYSTEMTIME localNow()
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

// The clock check with a message database that knows its two messages and a transcript.
class BuildClock : public ::testing::Test {
protected:
  BuildClock()
  {
    setenv("VOCAMOR_TRANSCRIPT", transcriptPath.c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(20);
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    phrase_set_narrator_select(0);
    db.addText("MSGID_DEFAULT_TIME_SET", "\xd0\xb2\xd1\x80\xd0\xb5\xd0\xbc\xd1\x8f");
    db.addText("MSGID_ERROR_SET_DEFAULT_TIME", "\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0");
    build = SYSTEMTIME{2026, 12, 0, 13, 22, 9, 30, 0};
  }
  ~BuildClock() override { BASS_Free(); }

  // Whether anything was spoken at all.
  bool spokeAnything() const
  {
    std::ifstream file(transcriptPath);
    return file.good() && file.peek() != std::ifstream::traits_type::eof();
  }

  cTempDeviceRoot root;
  std::string transcriptPath = root.root() + "/transcript.txt";
  cPhraseMsgDb db{root.hostPath("/Internal Card/bin/msg2025.db")};
  cTranscriptReader transcript{transcriptPath};
  SYSTEMTIME build{};
  int pushes = 0;
};

}  // namespace

TEST(BuildTime, ParsesTheCompilersDateAndTime)
{
  const struct {
    const char* date;
    const char* time;
    bool ok;
    SYSTEMTIME expected;
  } cases[] = {
      {"Dec 13 2026", "22:09:59", true, {2026, 12, 0, 13, 22, 9, 59, 0}},
      {"Mar  1 2024", "00:00:00", true, {2024, 3, 5, 1, 0, 0, 0, 0}},
      {"Feb 29 2028", "23:59:58", true, {2028, 2, 2, 29, 23, 59, 58, 0}},
      {"Foo 13 2026", "22:09:59", false, {}},
      {"ec 13 2026", "22:09:59", false, {}},
      {"Dec 13 2026", "25:00:00", false, {}},
      {"Dec 13 2026", "12:00", false, {}},
  };
  for (const auto& c : cases) {
    SYSTEMTIME parsed{};
    ASSERT_EQ(parse_build_time(c.date, c.time, parsed), c.ok) << c.date << " " << c.time;
    if (!c.ok) continue;
    EXPECT_EQ(fields(parsed), fields(c.expected)) << c.date;
    EXPECT_EQ(parsed.wDayOfWeek, c.expected.wDayOfWeek) << c.date;
  }
  SYSTEMTIME own{};
  EXPECT_TRUE(program_build_time(own));
}

TEST_F(BuildClock, AClockADayBeforeTheBuildIsMovedToItAndSaid)
{
  SYSTEMTIME dayBefore = build;
  dayBefore.wDay = 12;
  ASSERT_TRUE(SetLocalTime(&dayBefore));
  check_clock_against_build_time(build, [this] { return ++pushes, true; });
  EXPECT_EQ(pushes, 1);
  EXPECT_GE(fields(localNow()), fields(build));
  EXPECT_TRUE(transcript.waitForLine("MSGID_DEFAULT_TIME_SET"));
}

TEST_F(BuildClock, AFailedPushIsSaidAsAnError)
{
  SYSTEMTIME dayBefore = build;
  dayBefore.wDay = 12;
  ASSERT_TRUE(SetLocalTime(&dayBefore));
  check_clock_against_build_time(build, [this] { return ++pushes, false; });
  EXPECT_TRUE(transcript.waitForLine("MSGID_ERROR_SET_DEFAULT_TIME"));
}

TEST_F(BuildClock, ALaterClockIsLeftAloneAndNothingSaid)
{
  SYSTEMTIME later = build;
  for (WORD* field : {&later.wDay, &later.wSecond}) {
    later = build;
    ++*field;
    ASSERT_TRUE(SetLocalTime(&later));
    check_clock_against_build_time(build, [this] { return ++pushes, true; });
    EXPECT_GE(fields(localNow()), fields(later));
  }
  // Only the clock that is later in the seconds of the build minute is pushed back.
  EXPECT_EQ(pushes, 1);
  EXPECT_FALSE(spokeAnything());
}
