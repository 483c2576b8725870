// How the player speaks a station: the frequency's words, the favourite's position before it,
// a voice label in its place, and the list's name.
#include "radio/fm/fm_voice_label.h"
#include "radio/fmplayer/tests/fm_fixture.h"
#include "sound/messages/playmsg.h"
#include "testsupport/phrase_msgdb_fixture.h"

using namespace fm_test;

namespace {

// Calls the player's speaking methods directly, with no run in progress, after setting its mode,
// number and frequency by hand.
class FmSay : public cFmTest {};

TEST_F(FmSay, FrequencyIsSpokenAsMegahertzDotAndTheRest)
{
  // 10155 splits into 101, spoken as 100 and 1, and the rest 55, spoken as 50 and 5. A rest of 50
  // is shortened to 5, so 05 needs its leading 0 to stay distinct. 6395 and 10805 lie one tuning
  // step outside the band.
  const struct {
    int frequency;
    Ids words;
  } cases[] = {
      {10150, {"100", "1_1", "DOT1", "5", "MEGAHERTZ"}},
      {10105, {"100", "1_1", "DOT1", "0", "5", "MEGAHERTZ"}},
      {10100, {"100", "1_1", "DOT1", "0", "MEGAHERTZ"}},
      {10155, {"100", "1_1", "DOT1", "50", "5", "MEGAHERTZ"}},
      {6400, {"60", "4", "DOT1", "0", "MEGAHERTZ"}},
      {10800, {"100", "8", "DOT1", "0", "MEGAHERTZ"}},
      {6395, {"NOT_PROGRAMMED"}},
      {10805, {"NOT_PROGRAMMED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    spoken();
    player().sayFrequency(c.frequency, false);
    EXPECT_EQ(spoken(), c.words);
  }
}

TEST_F(FmSay, AFavouriteIsPrecededByItsPositionUnlessTheSchemeWantsOnlyThat)
{
  stations("fav_stations", {{3, 9000}, {7, 10150}});
  player()._mode = eFmFavourites;
  player()._freq = 10150;
  player().updatePosition();
  // The position counts rows in order of number: station 7 is the second favourite, so 2 is spoken
  // and not 7.
  ASSERT_EQ(player()._position, 2);
  const struct {
    int scheme;
    bool full;
    Ids words;
  } cases[] = {
      {0, false, {"2_1", "FREQ", "100", "1_1", "DOT1", "5", "MEGAHERTZ"}},
      {1, false, {"2_1"}},
      {1, true, {"2_1", "FREQ", "100", "1_1", "DOT1", "5", "MEGAHERTZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    g_aloud_scheme = c.scheme;
    spoken();
    player().sayFrequency(10150, c.full);
    Ids words = spoken();
    // Pauses are removed because the cases compare the words alone.
    words.erase(std::remove(words.begin(), words.end(), "silence"), words.end());
    EXPECT_EQ(words, c.words);
  }
  g_aloud_scheme = 0;
}

TEST_F(FmSay, AVoiceLabelPlaysInsteadOfTheFrequencyAndAFolderDoesNot)
{
  player()._mode = eFmFoundStations;
  player()._number = 2;
  player()._freq = 9520;
  std::string path;
  FmVoiceLabelPath(path, 1, 2);

  // A folder at the label's own path shows that the path merely existing is not enough; the
  // frequency is spoken instead. It must be removed before the clip can be written under the same
  // name.
  m_root.makeDir(path);
  spoken();
  EXPECT_FALSE(player().sayStation(false)) << "a folder is no label";
  EXPECT_EQ(spoken(), (Ids{"90", "5", "DOT1", "2_1", "MEGAHERTZ"}));

  m_root.remove(path);
  const std::string clip = phrase_make_mp3_clip(m_root.root(), 300, false);
  ASSERT_FALSE(clip.empty());
  m_root.writeFile(path, clip);
  EXPECT_TRUE(player().sayStation(false));
  EXPECT_TRUE(m_reader.waitForLine("file " + path + " from 0 ms"));

  // Exact tuning shares the found list's labels; the favourites have their own.
  player()._mode = eFmExactTuning;
  EXPECT_TRUE(player().sayStation(false));
  player()._mode = eFmFavourites;
  spoken();
  // The number is still 2, but no label exists for that number among the favourites.
  EXPECT_FALSE(player().sayStation(false));
}

TEST_F(FmSay, TheListNameFollowsTheModeOrTheLineInPlug)
{
  const struct {
    int mode;
    bool lineIn;
    Ids words;
  } cases[] = {
      {0, false, {"EXACT_TUNE"}},        {1, false, {"FOUND_STATIONS"}}, {2, false, {"FAVORITE_STATIONS"}},
      {3, false, {"INTERNET_STATIONS"}}, {1, true, {"LINEAR_IN"}},       {7, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set on each pass, because the plugged state of one case would otherwise carry into the next,
    // where mode 7 must say nothing. With the plug in, mode 1 gives LINEAR_IN in place of its own
    // name.
    cPlayerEvents::getInstance().setJackStates(c.lineIn, false);
    player()._mode = c.mode;
    spoken();
    player().sayListName();
    EXPECT_EQ(spoken(), c.words);
  }
  EXPECT_TRUE(m_log.contains(".\\cFmPlayer"));
}

}  // namespace
