/*
 * Drives the one shared settings store through its typed accessors and checks return values,
 * cached settings, rows in books2.db and published globals. Where a test runs a table of cases,
 * they share that store, so a case starts from what the one before it set. The station tests add
 * three found stations with gaps between their numbers and check how the level chooses the table,
 * the index setting and the tuned frequency.
 */
#include "app/settings/cSettingsRuntime.h"

#include "app/settings/tests/settings_fixture.h"

#include <string>

namespace {

class RuntimeTest : public SettingsFixture {
protected:
  // Passing true fetches the store without a flush, so a test can still tell cached values from
  // stored ones.
  cSettingsRuntime& store() { return *cSettingsRuntime::getInstance(true); }

  // The hooks that the install returns are dropped here, because the fixture's destructor puts
  // back those it saved at construction.
  void installBoardKind(int kind)
  {
    SettingsHooks hooks;
    hooks.boardKind = [kind] { return kind; };
    settings_hooks_install(hooks);
  }
};

TEST_F(RuntimeTest, GetInstanceIsOneStoreAndFlushesUnlessAskedNotTo)
{
  cSettingsRuntime* first = cSettingsRuntime::getInstance(true);
  first->setInt("vacuum_tick", 3, false);
  EXPECT_EQ(cSettingsRuntime::getInstance(true), first);
  EXPECT_EQ(storedSetting("vacuum_tick"), "<none>");
  EXPECT_EQ(cSettingsRuntime::getInstance(false), first);
  EXPECT_EQ(storedSetting("vacuum_tick"), "3");
}

TEST_F(RuntimeTest, LongOperMethodTurnsRoundThreeValues)
{
  struct Case {
    int stored;
    int step;
    int expected;
  };
  // A step moves round 0, 1, 2, so 2 by 1 gives 0 and 0 by -1 gives 2. A stored value out of range
  // goes to the opposite end and not by remainder: 7 reads as 0, not 1, and -3 as 2, not 0.
  const Case cases[] = {{2, 1, 0}, {0, -1, 2}, {1, 1, 2}, {1, 0, 1}, {7, 0, 0}, {-3, 0, 2}};
  for (const Case& c : cases) {
    store().setInt("long_oper_method", c.stored, true);
    EXPECT_EQ(store().longOperMethod(c.step), c.expected) << c.stored << " by " << c.step;
    // A step stores (and flushes) its result; reading only leaves the stored value alone.
    EXPECT_EQ(storedSetting("long_oper_method"), std::to_string(c.step != 0 ? c.expected : c.stored));
  }
  sql("DELETE FROM [settings] WHERE [param]='long_oper_method'");
}

TEST_F(RuntimeTest, ReadControlModeClampsTheSleepTimeItPublishes)
{
  struct Case {
    int controlMode;
    int sleepAfter;
    int simplified;
    int autoSleep;
  };
  // The call returns the stored time as it is; only g_auto_sleep_time is held within 15 to 3600,
  // so 5 becomes 15 and 7200 becomes 3600. Control modes 1 and 3 count as simplified and reset
  // play_mode to 0, while mode 0 leaves it at 4.
  const Case cases[] = {{1, 5, 1, 15}, {0, 7200, 0, 3600}, {3, 900, 1, 900}};
  for (const Case& c : cases) {
    store().setInt("control_mode", c.controlMode, false);
    store().setInt("sleep_after", c.sleepAfter, false);
    store().setInt("play_mode", 4, false);
    EXPECT_EQ(store().readControlMode(), c.sleepAfter);
    EXPECT_EQ(g_simplified_control, c.simplified);
    EXPECT_EQ(g_auto_sleep_time, c.autoSleep);
    EXPECT_EQ(store().getInt("play_mode", -1), c.simplified ? 0 : 4);
  }
  EXPECT_EQ(store().getInt("book_pass_by", -1), 2);
}

TEST_F(RuntimeTest, AlarmAndPlaybackRateAccessors)
{
  EXPECT_EQ(store().getAlarm(), 0u);
  // Larger than an int can hold, so the alarm has to be stored and read as unsigned.
  store().setAlarm(4000000000u);
  EXPECT_EQ(store().getValue("alarm", ""), "4000000000");
  EXPECT_EQ(store().getAlarm(), 4000000000u);
  store().setString("alarm", "garbage");
  EXPECT_EQ(store().getAlarm(), 0u);

  const int rates[][2] = {{-3, 0}, {20, 15}, {7, 7}};
  for (const auto& rate : rates) {
    store().setInt("rate_mp3", rate[0], false);
    EXPECT_EQ(store().getRateMp3(), rate[1]) << rate[0];
  }
}

TEST_F(RuntimeTest, BluetoothOnlyOnBoardsOfKindTwoAndWhenEnabled)
{
  struct Case {
    int boardKind;
    const char* enableBt;  // nullptr: never written
    bool speak;
    bool enabled;
    bool spoken;
  };
  // The order matters, as enable_bt stays set from row to row. The first row finds it missing,
  // which counts as on; the last inherits "1" from the row before and is off only because of board
  // kind 0.
  const Case cases[] = {
      {2, nullptr, true, true, false}, {2, "0", true, false, true}, {2, "0", false, false, false},
      {1, "1", true, false, true},     {0, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    installBoardKind(c.boardKind);
    if (c.enableBt != nullptr) store().setString("enable_bt", c.enableBt);
    m_sounds.clear();
    EXPECT_EQ(store().isBtEnabled(c.speak), c.enabled) << "kind " << c.boardKind;
    EXPECT_EQ(m_sounds.saw("say MSGID_BT_IS_OFF_BY_SETTINGS"), c.spoken) << "kind " << c.boardKind;
  }
}

class StationsTest : public RuntimeTest {
protected:
  StationsTest()
  {
    for (const auto& [number, freq] : {std::pair{1, 8800}, {3, 9000}, {7, 10100}})
      sql("INSERT INTO [found_stations] ([number],[freq]) VALUES (?,?)", {int64_t{number}, int64_t{freq}});
  }
};

TEST_F(StationsTest, LoadFreqFindsNeighboursAndWrapsRound)
{
  struct Case {
    int level;
    int number;
    int direction;
    int foundNumber;
    int freq;
  };
  // Direction 0 wants the exact number, except that number 0 takes the first station. 1 and -1 go
  // to the next station up or down and wrap, so 7 by 1 gives 1. The starting number need not
  // exist: 4 by -1 finds 3. Level 2 has no rows here and gives 0.
  const Case cases[] = {
      {1, 0, 0, 1, 8800},  {1, 3, 0, 3, 9000},  {1, 5, 0, 0, 0},     {1, 3, 1, 7, 10100}, {1, 7, 1, 1, 8800},
      {1, 1, -1, 7, 10100}, {1, 7, -1, 3, 9000}, {1, 4, -1, 3, 9000}, {2, 0, 0, 0, 0},     {2, 5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_EQ(store().load_freq(c.level, c.number, found, c.direction), c.freq)
        << "level " << c.level << " from " << c.number << " by " << c.direction;
    EXPECT_EQ(found, c.foundNumber);
  }
}

TEST_F(StationsTest, TheTunedFrequencyReplacesTheFoundStationsOnLevelZero)
{
  // 9550 is accepted in place of station 3's own 9000; 5000 and 10900 are out of range, so 9000
  // comes back.
  const int tuned[][2] = {{9550, 9550}, {5000, 9000}, {10900, 9000}};
  for (const auto& t : tuned) {
    store().setInt("freq_tunned", t[0], false);
    int found = 0;
    EXPECT_EQ(store().load_freq(0, 3, found, 0), t[1]) << t[0];
    EXPECT_EQ(found, 3);
  }
  int found = 0;
  EXPECT_EQ(store().load_freq(0, 5, found, 0), 0);  // no station: no tuned frequency either
}

TEST_F(StationsTest, SaveSubfuncKeepsLevelIndexAndStationRows)
{
  store().save_subfunc(2, 4, 9100);
  EXPECT_EQ(store().getInt("fm_subfunc", -1), 2);
  EXPECT_EQ(store().getInt("fm_fav_idx", -1), 4);
  EXPECT_EQ(sqlInt("SELECT [freq] FROM [fav_stations] WHERE [number]=4"), 9100);
  EXPECT_EQ(store().getMax32("number", "fav_stations"), 4);

  // A frequency of 0 deletes the station's row.
  store().save_subfunc(2, 4, 0);
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [fav_stations]"), 0);

  store().save_subfunc(1, 3, -1);  // a negative frequency keeps the rows
  EXPECT_EQ(store().getInt("fm_found_idx", -1), 3);
  EXPECT_EQ(sqlInt("SELECT [freq] FROM [found_stations] WHERE [number]=3"), 9000);

  store().save_subfunc(0, 8, 9950);
  EXPECT_EQ(sqlInt("SELECT [freq] FROM [found_stations] WHERE [number]=8"), 9950);
  EXPECT_EQ(store().getInt("freq_tunned", -1), 9950);

  // Level 3 keeps only its index: the highest number in found_stations is still 8, so no row 12
  // was added.
  store().save_subfunc(3, 12, 9950);
  EXPECT_EQ(store().getInt("fm_subfunc", -1), 3);
  EXPECT_EQ(store().getInt("fm_inet_idx", -1), 12);
  EXPECT_EQ(store().getMax32("number", "found_stations"), 8);
}

TEST_F(StationsTest, DeleteAndWrongLevelsChangeNothingElse)
{
  store().setInt("freq_tunned", 9500, false);
  EXPECT_EQ(store().deleteFmStation(0, 3), 0);
  EXPECT_EQ(store().getInt("freq_tunned", -1), 0);
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [found_stations] WHERE [number]=3"), 0);

  store().setInt("fm_subfunc", 1, false);
  store().save_subfunc(5, 1, 9000);
  EXPECT_EQ(store().deleteFmStation(4, 1), 0);
  int found = -1;
  EXPECT_EQ(store().load_freq(3, 1, found, 0), 0);
  EXPECT_EQ(found, 0);
  // One assert for each of the three calls with a wrong level. deleteFmStation returns 0 after a
  // real delete too, so the log is what tells the two apart.
  EXPECT_EQ(m_log.count("SDLOG_ASSERT failed at"), 3u);
  EXPECT_EQ(store().getInt("fm_subfunc", -1), 1);
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [found_stations]"), 2);
}

}  // namespace
