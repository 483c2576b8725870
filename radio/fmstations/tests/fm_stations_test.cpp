// The station lists: the scan offered for an empty found list and what it stores, favourites
// under a chosen number, removal down to an empty list, and the stored index read back.
#include "radio/fm/fm_voice_label.h"
#include "radio/fmplayer/tests/fm_fixture.h"

using namespace fm_test;

namespace {

class FmStations : public cFmTest {
protected:
  // Copies the values under the fake board's lock, so the caller compares them after the lock is
  // released.
  static std::vector<int> leds()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().leds;
  }

  static std::string label(int list, int number)
  {
    std::string path;
    return FmVoiceLabelPath(path, list, number);
  }
};

TEST_F(FmStations, AConfirmedScanReplacesTheFoundListAndItsLabels)
{
  // Four old rows against three scanned ones: row 4 would survive if the scan only overwrote
  // matching numbers. The label below belongs to that same number.
  stations("found_stations", {{1, 7000}, {2, 7100}, {3, 7200}, {4, 7300}});
  m_root.writeFile(label(1, 4), "old label");
  player()._mode = eFmExactTuning;
  cRunner<bool> load(m_keys, [] { return player().loadCurrentStation(); });
  // The found list is not empty, so exact tuning loads its first station; a scan is asked for
  // through the menu's action instead.
  ASSERT_TRUE(load.returned());
  EXPECT_TRUE(load.result());
  EXPECT_EQ(player()._freq, 7000);

  cRunner<bool> scan(m_keys, [] { return player().askScanBand(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(kPlay);
  ASSERT_TRUE(heard("BEGINED"));
  ASSERT_TRUE(heard("SETTINGS_SAVED"));
  ASSERT_TRUE(heard("ENDED"));
  // A count of 3 takes the second plural form. ENDED and the count are spoken only once the labels
  // have been deleted, so hearing them also shows that this step succeeded.
  ASSERT_TRUE(heard("3"));
  ASSERT_TRUE(heard("STATIONS_2"));
  ASSERT_TRUE(scan.returned());
  EXPECT_TRUE(scan.result());
  EXPECT_EQ(rows("found_stations"), (std::vector<std::string>{"1:8830", "2:9520", "3:10150"}));
  EXPECT_FALSE(m_root.exists(label(1, 4)));
  // Only the contents go; the folder itself stays for later labels.
  EXPECT_TRUE(m_root.exists("/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND"));
  EXPECT_EQ(player()._mode, eFmFoundStations);
  EXPECT_EQ(player()._number, 1);
  EXPECT_EQ(player()._freq, 8830);
  EXPECT_EQ(settings().getInt("fm_subfunc", -1), 1);
  EXPECT_EQ(settings().getInt("fm_found_idx", -1), 1);
  // 2 is requested before the scan and 1 after it.
  EXPECT_EQ(leds(), (std::vector<int>{2, 1}));
  std::lock_guard<std::mutex> guard(fakeBoard().lock);
  EXPECT_EQ(fakeBoard().deinits, 1) << "a scan started with the tuner off switches it off again";
}

TEST_F(FmStations, AScanStoresAtMost120StationsAndOneFindingNothingKeepsTheList)
{
  // A reported 121 is cut to the scan buffer's 120 entries, and 120 just fits. With 0 the two
  // seeded stations have to remain.
  const struct {
    int reported;
    size_t stored;
    const char* plural;
  } cases[] = {{121, 120, "STATIONS_3"}, {120, 120, "STATIONS_3"}, {1, 1, "STATIONS_1"}, {0, 2, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    // The list is seeded afresh in each pass, because a successful scan has replaced it.
    stations("found_stations", {{1, 7000}, {2, 7100}});
    {
      std::lock_guard<std::mutex> guard(fakeBoard().lock);
      fakeBoard().scanResult = c.reported;
    }
    cRunner<bool> scan(m_keys, [] { return player().askScanBand(); });
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(kPlay);
    if (c.plural != nullptr) {
      EXPECT_TRUE(heard(c.plural));
    } else {
      EXPECT_TRUE(heard("NO_STATIONS"));
    }
    ASSERT_TRUE(scan.returned());
    EXPECT_EQ(scan.result(), c.plural != nullptr);
    const std::vector<std::string> stored = rows("found_stations");
    EXPECT_EQ(stored.size(), c.stored);
    // With nothing found, storeFoundList is not called, so its DELETE never runs and the old first
    // row is still there.
    if (c.reported == 0) {
      EXPECT_EQ(stored[0], "1:7000");
    }
  }
}

TEST_F(FmStations, AnEmptyFoundListOffersTheScanAndDecliningKeepsTheStation)
{
  stations("found_stations", {});
  // Values that no list holds: loadCurrentStation works on locals and returns on a declined scan
  // before it assigns them, so both must come back unchanged.
  player()._number = 5;
  player()._freq = 9000;
  cRunner<bool> load(m_keys, [] { return player().loadCurrentStation(); });
  ASSERT_TRUE(heard("SCAN_BAND"));
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(kStop);
  ASSERT_TRUE(load.returned());
  EXPECT_FALSE(load.result());
  EXPECT_EQ(player()._number, 5);
  EXPECT_EQ(player()._freq, 9000);
  EXPECT_TRUE(rows("found_stations").empty());
}

TEST_F(FmStations, TheStoredIndexIsReadInsideItsRange)
{
  // Numbers at both ends of the index range. A stored 2000 is clamped to 1000 and finds 10150,
  // while -4 becomes 0, which asks for the first station. 500 is in range but has no row, so the
  // found list falls back to its first station; favourites have no such fallback, and 5 yields no
  // station.
  stations("found_stations", {{1, 8830}, {999, 9520}, {1000, 10150}});
  stations("fav_stations", {{3, 9000}});
  const struct {
    int mode;
    const char* key;
    int stored;
    int number;
    int freq;
  } cases[] = {
      {eFmFoundStations, "fm_found_idx", 2000, 1000, 10150},
      {eFmFoundStations, "fm_found_idx", 999, 999, 9520},
      {eFmFoundStations, "fm_found_idx", 500, 1, 8830},  // a number not in the list: the first
      {eFmFoundStations, "fm_found_idx", -4, 1, 8830},
      {eFmFavourites, "fm_fav_idx", 5, 0, 0},
      {eFmFavourites, "fm_fav_idx", 0, 3, 9000},
  };
  // The order counts: the last case stores 0, and the load then writes the number it found, 3,
  // back to the key, which is what the check after the loop reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.stored);
    settings().setInt(c.key, c.stored, false);
    player()._mode = c.mode;
    EXPECT_EQ(player().loadCurrentStation(), c.freq != 0);
    EXPECT_EQ(player()._number, c.number);
    EXPECT_EQ(player()._freq, c.freq);
  }
  EXPECT_EQ(settings().getInt("fm_fav_idx", 0), 3) << "the first favourite becomes the stored one";
}

TEST_F(FmStations, AFavouriteIsProposedAfterTheHighestAndMayReplaceAnother)
{
  // The gap between 2 and 7 shows that the proposal is the highest number plus one, 8, and not the
  // first free number, 3.
  stations("fav_stations", {{1, 8000}, {2, 8100}, {7, 8700}});
  player()._mode = eFmFoundStations;
  player()._number = 2;
  player()._freq = 9520;
  // Each case starts from the rows the one before left. Play accepts 8; then two Lefts take the
  // proposed 9 down to 7, whose 8700 is replaced by 9520; Stop changes nothing.
  const struct {
    std::vector<uint16_t> keys;
    std::vector<std::string> rows;
  } cases[] = {
      {{kPlay}, {"1:8000", "2:8100", "7:8700", "8:9520"}},
      {{kLeft, kLeft, kPlay}, {"1:8000", "2:8100", "7:9520", "8:9520"}},
      {{kStop}, {"1:8000", "2:8100", "7:9520", "8:9520"}},
  };
  int proposal = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.size());
    // saveFavourite returns nothing, so the 0 is merely a result for the runner.
    cRunner<int> save(m_keys, [] {
      player().saveFavourite();
      return 0;
    });
    ASSERT_TRUE(heard("SAVE_FAV"));
    EXPECT_TRUE(heard(std::to_string(proposal)));
    for (const uint16_t k : c.keys) key(k);
    ASSERT_TRUE(save.returned());
    EXPECT_EQ(rows("fav_stations"), c.rows);
    // Stays 9 for the last case too, since replacing number 7 leaves 8 as the highest.
    proposal = 9;
  }
  // The player stays on its own list.
  EXPECT_EQ(player()._mode, eFmFoundStations);
  EXPECT_EQ(player()._number, 2);
  // Storing a favourite goes through save_subfunc with the favourites' mode, so saveFavourite has
  // to put the player's own mode back under this key.
  EXPECT_EQ(settings().getInt("fm_subfunc", -1), 1);
}

TEST_F(FmStations, RemovingStationsDownToNoneLeavesNavigationWithoutAStation)
{
  stations("found_stations", {{1, 8830}, {2, 9520}});
  // Only station 1 has a label, so removing station 2 shows that a missing label does not block
  // the removal.
  m_root.writeFile(label(1, 1), "label");
  player()._mode = eFmFoundStations;
  player()._number = 1;
  player()._freq = 8830;
  // The steps build on each other. Stop keeps both stations; the first Play removes 1 and moves on
  // to 2; the second finds no neighbour in either direction, so the number becomes 0.
  const struct {
    uint16_t answer;
    bool removed;
    std::vector<std::string> rows;
    int number;
  } steps[] = {
      {kStop, false, {"1:8830", "2:9520"}, 1},
      {kPlay, true, {"2:9520"}, 2},
      {kPlay, true, {}, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.rows.size());
    cRunner<bool> remove(m_keys, [] { return player().removeStation(); });
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(step.answer);
    ASSERT_TRUE(remove.returned());
    EXPECT_EQ(remove.result(), step.removed);
    EXPECT_EQ(rows("found_stations"), step.rows);
    EXPECT_EQ(player()._number, step.number);
  }
  EXPECT_FALSE(m_root.exists(label(1, 1)));
  EXPECT_EQ(player()._navMode, 1);
  EXPECT_EQ(player()._freq, 0);

  // Discards what was spoken so far, so the comparisons below see only the refusals. No runner is
  // needed here: with no matching station, removeStation returns before it asks for confirmation.
  spoken();
  EXPECT_FALSE(player().removeStation());
  EXPECT_EQ(spoken(), (Ids{"STATIONS_1", "NOT_FOUND_FEMALE"}));
  player()._mode = eFmFavourites;
  // A favourite's number is spoken when it is not 0; for the found list it is left out.
  player()._number = 4;
  EXPECT_FALSE(player().removeStation());
  EXPECT_EQ(spoken(), (Ids{"FAV_STATION", "4", "NOT_FOUND_FEMALE"}));
}

TEST_F(FmStations, RemovingInExactTuningMovesAlongTheFoundListAndStaysRemoved)
{
  stations("found_stations", {{1, 8830}, {2, 9520}, {3, 10150}});
  player()._mode = eFmExactTuning;
  player()._number = 2;
  // Tuned away from station 2's 9520 while keeping its number, as stepping in exact tuning does.
  // Removal goes by the number, so row 2 is deleted.
  player()._freq = 9535;
  cRunner<bool> remove(m_keys, [] { return player().removeStation(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(kPlay);
  ASSERT_TRUE(remove.returned());
  EXPECT_TRUE(remove.result());
  EXPECT_EQ(player()._number, 3);
  EXPECT_EQ(player()._freq, 10150);
  // Saving writes the frequency under the current number. Were that still 2, the removed row would
  // come back; with 3 it rewrites the row already there.
  player().saveState(false);
  EXPECT_EQ(rows("found_stations"), (std::vector<std::string>{"1:8830", "3:10150"}));
}

}  // namespace
