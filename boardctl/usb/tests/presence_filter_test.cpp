/*
 * Feeds sequences of present and absent readings to cPresenceFilter and checks the outcome of each
 * reading and the state held at the end. The first reading only sets the baseline. After that a
 * change is reported once, when the required number of readings in a row differ from the held
 * state.
 */
#include "boardctl/usb/cPresenceFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = cPresenceFilter::eOutcome;
constexpr Outcome N = cPresenceFilter::eNothing;
constexpr Outcome B = cPresenceFilter::eBaseline;
constexpr Outcome C = cPresenceFilter::eChanged;

TEST(PresenceFilter, ChangesAreReportedAfterConsecutiveAgreeingReadings)
{
  // In the flicker row the lone 1 is followed by a 0, which drops the count. Counting starts again
  // at the fourth reading, so the third agreeing 1, the sixth reading, gives the change, and the
  // seventh gives nothing.
  struct {
    const char* what;
    int needed;
    std::string readings;  // '1' present, '0' absent
    std::vector<Outcome> outcomes;
    bool reported;  // the state held at the end
  } const cases[] = {
      {"card inserted, three readings", 3, "0111", {B, N, N, C}, true},
      {"card stays in: reported once", 3, "011111", {B, N, N, C, N, N}, true},
      {"two readings then back: never", 3, "01100", {B, N, N, N, N}, false},
      {"flicker restarts the count", 3, "0101111", {B, N, N, N, N, C, N}, true},
      {"present at start, removed", 3, "1000", {B, N, N, C}, false},
      {"usb poll: second reading", 2, "011", {B, N, C}, true},
      {"usb poll: one reading only", 2, "0100", {B, N, N, N}, false},
      {"in and out again", 2, "011000", {B, N, C, N, C, N}, false},
  };
  for (const auto& row : cases) {
    cPresenceFilter filter(row.needed);
    std::vector<Outcome> outcomes;
    for (char reading : row.readings) outcomes.push_back(filter.feed(reading == '1'));
    EXPECT_EQ(outcomes, row.outcomes) << row.what;
    EXPECT_EQ(filter.reported(), row.reported) << row.what;
  }
}

TEST(PresenceFilter, RebaselineTakesTheNextReadingWithoutReport)
{
  cPresenceFilter filter(2);
  EXPECT_EQ(filter.feed(false), cPresenceFilter::eBaseline);
  EXPECT_EQ(filter.feed(true), cPresenceFilter::eNothing);
  // One differing reading is already counted, so without this call the next one would be the
  // second and report a change. Instead it becomes the new baseline, and the held state turns to
  // present silently.
  filter.rebaseline();
  EXPECT_EQ(filter.feed(true), cPresenceFilter::eBaseline);
  EXPECT_TRUE(filter.reported());
  EXPECT_EQ(filter.feed(true), cPresenceFilter::eNothing);
}

}  // namespace
