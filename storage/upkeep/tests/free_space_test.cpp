// The free-space levels: where each begins, that a level is spoken once on entering it (the
// error level again when asked), what each flag adds, and the kinds of the check before a
// write, including the offer of the cleaning.
#include "storage/upkeep/tests/upkeep_fixture.h"

#include "app/keyboard/kbd.h"

#include <algorithm>

using namespace upkeep_test;

namespace {

// Feeds chosen free-space figures to the two checks and compares their result, the global level
// and the spoken ids. The level follows the headroom, free space less need: from 1 GiB up it is
// enough, from 500 MiB warning 1, from 100 MiB warning 2, below that the error. It outlives a
// call, and a change of it counts as entering, so the order of calls within a test matters; the
// fixture resets it for each test.
class FreeSpace : public cUpkeepTest {};

TEST_F(FreeSpace, LevelsFollowTheHeadroomAndAreSpokenOnEnteringThem)
{
  // Each step starts at the level the one before left, so moving a row can change what it should
  // say. Entering works in both directions: 200 MiB after an error speaks warning 2.
  const struct {
    const char* name;
    uint64_t freeBytes;
    // A need above the free space must end in the error; a plain unsigned subtraction would wrap
    // to a huge headroom.
    uint64_t need;
    // Bits that combine: 1 says LOW_SPACE and 2 the level's SPACE_WARN, both on entering it; at
    // the error, 4 says the restriction on each call and 8 repeats LOW_SPACE. So 6 on entering the
    // error gives SPACE_WARN3, then SPACE_WARN_RESTRICT.
    int flags;
    int result;
    int level;
    Ids heard;
  } steps[] = {
      {"1 GiB is enough", 1073741824, 0, 3, 1, 0, {}},
      {"a byte less is warning 1", 1073741823, 0, 2, 0, 1, {"SPACE_WARN1"}},
      {"warning 1 again says nothing", 1073741823, 0, 3, 0, 1, {}},
      {"the need counts against the free space", 2 * kGiB, kGiB + 1, 3, 0, 1, {}},
      {"500 MiB of headroom is still warning 1", 524288000 + 7, 7, 3, 0, 1, {}},
      {"a byte less is warning 2", 524287999, 0, 3, 0, 2, {"LOW_SPACE", "SPACE_WARN2"}},
      {"flag 1 alone", 104857600, 0, 1, 0, 2, {}},
      {"below 100 MiB is the error", 104857599, 0, 3, -1, 3, {"LOW_SPACE", "SPACE_WARN3"}},
      {"the error again says nothing", 104857599, 0, 3, -1, 3, {}},
      {"flag 8 repeats the error", 104857599, 0, 8, -1, 3, {"LOW_SPACE"}},
      {"flag 4 restricts every time", 104857599, 0, 4, -1, 3, {"SPACE_WARN_RESTRICT"}},
      {"room again", 8 * kGiB, 0, 3, 1, 0, {}},
      {"flag 1 on entering a warning", 600 * kMiB, 0, 1, 0, 1, {"LOW_SPACE"}},
      {"a need above the free space", 8 * kGiB, 8 * kGiB + 1, 3, -1, 3, {"LOW_SPACE", "SPACE_WARN3"}},
      {"warning 2 entered from the error", 200 * kMiB, 0, 2, 0, 2, {"SPACE_WARN2"}},
      {"a failed query is no free space", 0, 0, 6, -1, 3, {"SPACE_WARN3", "SPACE_WARN_RESTRICT"}},
  };
  for (const auto& step : steps) {
    setFree(step.freeBytes);
    EXPECT_EQ(get_freespace_state(step.need, step.flags), step.result) << step.name;
    EXPECT_EQ(g_freespace_level, step.level) << step.name;
    EXPECT_EQ(spoken(), step.heard) << step.name;
  }
}

TEST_F(FreeSpace, EachLevelIsLoggedWithTheSpaceInMiB)
{
  setFree(1000 * kMiB);
  // Flags of 0 ask for no speech, yet the line is logged. Headroom is 1000 - 10 = 990 MiB, hence
  // warning 1.
  get_freespace_state(10 * kMiB, 0);
  EXPECT_TRUE(m_log.contains("): low disk space warn1: free 1000 Mb, need more 10 Mb"));
  setFree(300 * kMiB);
  get_freespace_state(0, 0);
  EXPECT_TRUE(m_log.contains("): low disk space warn2: free 300 Mb, need more 0 Mb"));
  setFree(50 * kMiB);
  get_freespace_state(60 * kMiB, 4);
  // The error line, and once more after the restriction.
  EXPECT_EQ(m_log.count("get_freespace_state("), 4u);
  EXPECT_EQ(m_log.count("): low disk space error: free 50 Mb, need more 60 Mb"), 2u);
}

TEST_F(FreeSpace, CheckKindsChooseWhatIsSaid)
{
  const struct {
    const char* name;
    // 0 is silent; 1 passes over a warning but says LOW_SPACE at an error already reported; 2
    // speaks on entering a level; 3 speaks even if the level was reported before.
    int kind;
    uint64_t freeBytes;
    int levelBefore;
    // 1 lets the writer go on, at a warning too, and 0 stops it; get_freespace_state tells the
    // three outcomes apart as 1, 0 and -1.
    int result;
    Ids heard;
  } cases[] = {
      {"kind 0 warning", 0, 600 * kMiB, 0, 1, {}},
      {"kind 0 error", 0, 50 * kMiB, 0, 0, {}},
      {"kind 1 warning", 1, 600 * kMiB, 0, 1, {}},
      {"kind 1 error reported before", 1, 50 * kMiB, 3, 0, {"LOW_SPACE"}},
      {"kind 2 warning", 2, 600 * kMiB, 0, 1, {"LOW_SPACE", "SPACE_WARN1"}},
      {"kind 2 warning reported before", 2, 600 * kMiB, 1, 1, {}},
      {"kind 2 error", 2, 50 * kMiB, 0, 0, {"LOW_SPACE", "SPACE_WARN3"}},
      {"kind 3 warning reported before", 3, 600 * kMiB, 1, 1, {"LOW_SPACE", "SPACE_WARN1"}},
      {"kind 3 error reported before", 3, 50 * kMiB, 3, 0, {"LOW_SPACE", "SPACE_WARN3"}},
      {"enough", 3, 2 * kGiB, 3, 1, {}},
  };
  for (const auto& c : cases) {
    setFree(c.freeBytes);
    g_freespace_level = c.levelBefore;
    EXPECT_EQ(check_freespace(0, c.kind), c.result) << c.name;
    EXPECT_EQ(spoken(), c.heard) << c.name;
  }
}

TEST_F(FreeSpace, KindFourOffersTheCleaningOnAWarningAndOnTheError)
{
  // No book owns this link, so a confirmed cleaning deletes the file, and its presence shows that
  // none ran.
  const std::string key = cacheFiles("http://radio.example/stream.mp3");

  // A declined offer leaves the cache; a warning lets the writer go on, the error does not.
  setFree(600 * kMiB);
  EXPECT_EQ(answering(KBD_BIT_STOP, [] { return check_freespace(0, 4); }), 1);
  EXPECT_EQ(spoken(), (Ids{"LOW_SPACE", "SPACE_WARN1", "WILLBE", "silence", "TMPFILES_REMOVING", "silence",
                           "CONFIRM_PLEASE", "CANCELLED_1"}));
  setFree(50 * kMiB);
  g_freespace_level = eFreeSpaceError;
  EXPECT_EQ(answering(KBD_BIT_STOP, [] { return check_freespace(0, 4); }), 0);
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "TMPFILES_REMOVING", "silence", "CONFIRM_PLEASE", "CANCELLED_1",
                           "SPACE_WARN_RESTRICT"}));
  EXPECT_TRUE(m_root.exists(kCacheDir + key + ".cache"));

  // Confirmed: the cleaning runs without asking again; with the error left afterwards the level,
  // reset after the cleaning, is spoken anew.
  EXPECT_EQ(answering(KBD_BIT_PLAY, [] { return check_freespace(0, 4); }), 0);
  EXPECT_FALSE(m_root.exists(kCacheDir + key + ".cache"));
  Ids heard = spoken();
  // The checks below take six ids from the front and three from the end; the sizes spoken in
  // between are not compared.
  ASSERT_GE(heard.size(), 8u);
  EXPECT_EQ(Ids(heard.begin(), heard.begin() + 6),
            (Ids{"WILLBE", "silence", "TMPFILES_REMOVING", "silence", "CONFIRM_PLEASE", "CLEAN_COULD"}));
  EXPECT_EQ(Ids(heard.end() - 3, heard.end()), (Ids{"DONE", "SPACE_WARN3", "SPACE_WARN_RESTRICT"}));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "CONFIRM_PLEASE"), 1);
  EXPECT_EQ(g_freespace_level, eFreeSpaceError);

  // The cleaning made room: the writer goes on, and nothing more is said.
  cacheFiles("http://radio.example/stream.mp3");
  // Room appears through this hook, called for the file laid again above because the last round
  // deleted it. Headroom becomes 2 GiB, which is enough.
  download_cache_hooks().install({.isKeyInUse = [](const std::string&) {
                                    setFree(2 * kGiB);
                                    return false;
                                  }});
  EXPECT_EQ(answering(KBD_BIT_PLAY, [] { return check_freespace(0, 4); }), 1);
  heard = spoken();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), "DONE");
  EXPECT_EQ(g_freespace_level, eFreeSpaceEnough);
}

}  // namespace
