// The radio's run: tuning at the band's edges, navigation without sound, the line-in plug, the
// headphone jack and the forced speaker, the sub-function keys, a tuner that does not start,
// and the idle end.
#include "radio/fmplayer/tests/fm_fixture.h"

using namespace fm_test;

namespace {

// Drives the player on a second thread with scripted keys and jack events, then judges it by
// speech, stored settings and what the scripted board recorded. The board getters take its lock
// and return copies, because the bridge's worker writes those fields while the test reads them.
// The player's own fields have no such lock, so the tests set them before a run and read them
// after it has returned.
class FmPlay : public cFmTest {
protected:
  // The found list 88.30, 95.20, 101.50 with the player on its second station.
  void foundList(int mode = eFmFoundStations)
  {
    stations("found_stations", {{1, 8830}, {2, 9520}, {3, 10150}});
    // The stored index picks the start station: 2 means 95.20, which has a neighbour on each side.
    // Exact tuning starts from "freq_tunned" instead, yet still writes to this station's row on
    // leaving.
    settings().setInt("fm_found_idx", 2, false);
    player()._mode = mode;
  }

  static unsigned short tuned()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().tuned;
  }

  // The frequencies the player has set, in order: its own `_freq` as it stood at each setting,
  // read without touching the running player's fields.
  static std::vector<unsigned short> tuneRequests()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().tuneRequests;
  }

  static bool passThrough()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().passThrough;
  }

  static std::vector<std::pair<int, int>> outputs()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().outputs;
  }

  static std::vector<std::pair<int, int>> configs()
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    return fakeBoard().configs;
  }
};

TEST_F(FmPlay, ExactTuningStepsBy50KilohertzInsideTheBandOnly)
{
  // Each expected value is one key press from its start. 10795 + 5 gives 10800, which still counts
  // as inside the band; from 10800 the next step would be 10805, so the player signals an error
  // and stays. 6405 and 6400 show the same at the lower end.
  const struct {
    int start;
    uint16_t key;
    int expected;
    bool error;
  } cases[] = {
      {10795, kForward, 10800, false}, {10800, kForward, 10800, true}, {6405, kBackward, 6400, false},
      {6400, kBackward, 6400, true},   {10150, kForward, 10155, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " key " << c.key);
    // The list is filled again on each pass, because the run before has overwritten the frequency
    // of station 2.
    foundList(eFmExactTuning);
    settings().setInt("freq_tunned", c.start, false);
    cRunner<int> radio = run();
    ASSERT_TRUE(scripted_wait_until([&] { return tuned() == c.start; }));
    spoken();
    key(c.key);
    if (c.error) {
      EXPECT_TRUE(heardSignal(4));
    }
    EXPECT_TRUE(scripted_wait_until([&] { return tuned() == c.expected; }));
    key(kStop);
    ASSERT_TRUE(radio.returned());
    EXPECT_EQ(radio.result(), 0);
    EXPECT_EQ(player()._freq, c.expected);
    // Leaving stores the tuned frequency for exact tuning and on the found station's row.
    EXPECT_EQ(settings().getInt("freq_tunned", 0), c.expected);
    // The rows come back by number, so index 1 is station 2, the one "fm_found_idx" selected.
    EXPECT_EQ(rows("found_stations")[1], "2:" + std::to_string(c.expected));
  }
}

TEST_F(FmPlay, StationKeysMoveAlongTheListWrappingRound)
{
  foundList();
  cRunner<int> radio = run();
  ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
  // From station 2, Right goes to 3 and then wraps to 1; Left wraps back to 3 and ends on 2. The
  // index stored on leaving is therefore 2 again.
  const struct {
    uint16_t key;
    int frequency;
    int number;
  } steps[] = {{kRight, 10150, 3}, {kRight, 8830, 1}, {kLeft, 10150, 3}, {kLeft, 9520, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.frequency);
    key(step.key);
    EXPECT_TRUE(heard("MEGAHERTZ"));
    EXPECT_TRUE(scripted_wait_until([&] { return tuned() == step.frequency; }));
  }
  key(kStop);
  ASSERT_TRUE(radio.returned());
  EXPECT_EQ(player()._number, 2);
  EXPECT_EQ(settings().getInt("fm_found_idx", 0), 2);
  EXPECT_EQ(settings().getInt("fm_subfunc", -1), 1);
}

TEST_F(FmPlay, NextStationFailsWithoutANumberAndAtTheBandsEdges)
{
  stations("found_stations", {{1, 8830}});
  // goNextStation is called directly here, without a run, from a position set by hand. A number of
  // 0 is refused before the frequency matters: 9000 lies well inside the band and still gives
  // NOT_PROGRAMMED. At an edge the direction decides: from 6400 a step down is an error, while a
  // step up succeeds and says nothing.
  const struct {
    int mode;
    int number;
    int freq;
    int direction;
    bool moved;
    const char* said;
  } cases[] = {
      {eFmExactTuning, 0, 9000, 1, false, "NOT_PROGRAMMED"},
      {eFmExactTuning, 0, 9000, -1, false, "NOT_PROGRAMMED"},
      {eFmExactTuning, 1, 10800, 1, false, "signal 4"},
      {eFmExactTuning, 1, 6400, -1, false, "signal 4"},
      {eFmExactTuning, 1, 6400, 1, true, nullptr},
      {eFmFoundStations, 1, 8830, 1, false, "signal 4"},  // the only station: nothing else to go to
      {eFmFavourites, 0, 0, 1, false, "NOT_PROGRAMMED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.freq << " " << c.direction);
    player()._mode = c.mode;
    player()._number = c.number;
    player()._freq = c.freq;
    // Drops what earlier cases said, so that the comparison below sees this call's output alone.
    spoken();
    EXPECT_EQ(player().goNextStation(c.direction), c.moved);
    const Ids said = spoken();
    if (c.said) {
      EXPECT_EQ(said, Ids{c.said});
    } else {
      EXPECT_TRUE(said.empty());
    }
  }
}

TEST_F(FmPlay, FunctionWithForwardOrBackwardSeeksTheNeighbouringStationSilently)
{
  foundList();
  cRunner<int> radio = run();
  ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
  // The tuner hears 88.30, 95.20 and 101.50; a seek past the last one finds nothing.
  const struct {
    uint16_t key;
    int frequency;
    bool error;
  } steps[] = {
      {kFunction | kForward, 10150, false},
      {kFunction | kForward, 10150, true},
      {kFunction | kBackward, 9520, false},
      {kFunction | kBackward, 8830, false},
      {kFunction | kBackward, 8830, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.frequency << (step.error ? " at the end" : ""));
    // The count is taken before the key because the frequency alone proves nothing: the scripted
    // seek moves the board's tuner itself, and in the error steps the last request already equals
    // the expected frequency. Only a further request shows that the player has finished handling
    // the seek.
    const size_t requestsBefore = tuneRequests().size();
    key(step.key);
    if (step.error) {
      EXPECT_TRUE(heardSignal(4));
    }
    // After the seek the player sets its own frequency again: the seek's result was taken.
    EXPECT_TRUE(scripted_wait_until([&] {
      const std::vector<unsigned short> requests = tuneRequests();
      return tuned() == step.frequency && requests.size() > requestsBefore && requests.back() == step.frequency;
    }));
  }
  key(kStop);
  ASSERT_TRUE(radio.returned());
  const Ids said = heard();
  EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const std::string& item) { return item == "MEGAHERTZ"; }), 1)
      << "only the start says the station; the seeks say nothing";
  // The number and the frequency part ways here: the seeks went from 95.20 up to 101.50 and down
  // to 88.30, while the player still stands on station 2.
  EXPECT_EQ(player()._number, 2) << "a seek leaves the station number";
  EXPECT_EQ(player()._freq, 8830);
}

TEST_F(FmPlay, FunctionWithLeftGoesToTheFirstStationOrToNavigationWhenTheListIsEmpty)
{
  const struct {
    const char* name;
    int mode;
    std::vector<std::pair<int, int>> list;  // the list as it stands when the key comes
    int frequency;                          // tuned afterwards
    const char* said;                       // message after the key, or nullptr for the error signal
  } cases[] = {
      {"found stations", eFmFoundStations, {{1, 8830}, {2, 9520}, {3, 10150}}, 8830, "BAND_BEGIN"},
      {"favourites", eFmFavourites, {{4, 10150}, {9, 9520}}, 10150, "FAV_STATION_1ST"},
      {"found list emptied", eFmFoundStations, {}, 9520, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    foundList(c.mode);
    // The first favourite is the one with the lowest number, not the lowest frequency: station 4
    // at 101.50 comes before station 9 at 95.20. Both lists start the player on 95.20, so one wait
    // serves all cases.
    stations("fav_stations", {{4, 10150}, {9, 9520}});
    settings().setInt("fm_fav_idx", 9, false);
    cRunner<int> radio = run();
    ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
    // The list is replaced while the radio is already playing, so the key has to look at the table
    // as it is now. With the found list emptied there is no first station, and the board stays on
    // 95.20.
    stations(c.mode == eFmFavourites ? "fav_stations" : "found_stations", c.list);
    key(kFunction | kLeft);
    if (c.said) {
      EXPECT_TRUE(heard(c.said));
    } else {
      EXPECT_TRUE(heardSignal(4));
    }
    EXPECT_TRUE(scripted_wait_until([&] { return tuned() == c.frequency; }));
    // Without a station the radio ends by itself after its idle time.
    if (c.said) key(kStop);
    ASSERT_TRUE(radio.returned());
    EXPECT_EQ(m_navFlag, c.said ? 0 : 1) << "an empty list leaves the radio in navigation";
  }
}

TEST_F(FmPlay, NavigationModeStaysSilentUntilPlayAndSavesNothing)
{
  stations("fav_stations", {{4, 9520}, {9, 10150}});
  settings().setInt("fm_fav_idx", 4, false);
  settings().setInt("fm_subfunc", 1, false);
  player()._mode = eFmFavourites;
  // The scheme is a program-wide variable read by the run's thread, so it is set before the run
  // starts and put back once the run has returned.
  g_aloud_scheme = 1;
  cRunner<int> radio = run(1);
  // The voicing scheme without titles gives a favourite's position alone.
  ASSERT_TRUE(heard("1_1"));
  // Station keys speak the station in full even where the scheme would say the position only.
  key(kRight);
  ASSERT_TRUE(heard("FREQ"));
  ASSERT_TRUE(heard("MEGAHERTZ"));
  key(kFunction | kForward);
  EXPECT_TRUE(heardSignal(4));
  EXPECT_EQ(tuned(), 0) << "nothing is tuned in navigation";
  EXPECT_FALSE(passThrough());
  key(kStop);
  ASSERT_TRUE(radio.returned());
  g_aloud_scheme = 0;
  EXPECT_EQ(m_navFlag, 1);
  // The stored sub-function was preset to 1 although the run was in the favourites. Had navigation
  // saved its state, this would read 2, as it does after the second run below.
  EXPECT_EQ(settings().getInt("fm_subfunc", -1), 1) << "navigation saves no state";
  // Right had moved on to station 9, so an unchanged 4 shows that the move was not stored either.
  // The second run relies on this: it starts on station 4 and tunes 95.20.
  EXPECT_EQ(settings().getInt("fm_fav_idx", 0), 4);

  cRunner<int> playing = run(1);
  ASSERT_TRUE(heard("MEGAHERTZ"));
  key(kPlay);
  ASSERT_TRUE(heard("FAVORITE_STATIONS"));
  EXPECT_TRUE(scripted_wait_until([&] { return tuned() == 9520 && passThrough(); }));
  key(kStop);
  ASSERT_TRUE(playing.returned());
  EXPECT_EQ(m_navFlag, 0);
  EXPECT_EQ(settings().getInt("fm_subfunc", -1), 2);
  EXPECT_EQ(settings().getInt("fm_fav_idx", 0), 4);
}

TEST_F(FmPlay, ALineInPlugIsPassedThroughAndKeepsTheRadioOnWithoutAStation)
{
  stations("found_stations", {});
  settings().setInt("fm_subfunc", 1, false);
  cPlayerEvents::getInstance().setJackStates(true, false);
  // No station and the scan declined: only the plug keeps the mode running.
  cRunner<int> radio = run();
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  // This Stop answers the question about the scan. It does not end the radio, which goes on to
  // pass the plug through.
  key(kStop);
  ASSERT_TRUE(scripted_wait_until([] { return passThrough(); }));
  EXPECT_EQ(tuned(), 0);
  // Well past the idle time (5 s of the program's clock) it still runs.
  const uint32_t since = GetTickCount();
  // Waits for three idle times, 15000 ms by the program's clock; the 30 s bound is real time. The
  // check after it uses a bound of zero, so it asks whether the run has ended without giving it
  // more time.
  ASSERT_TRUE(scripted_wait_until([&] { return GetTickCount() - since > 3 * 5000; }, std::chrono::seconds(30)));
  EXPECT_FALSE(radio.returned(std::chrono::seconds(0)));

  // The jack events in these tests are 0 and 1 for headphones plugged and unplugged, 2 and 3 for
  // the line-in plug going in and out.
  cPlayerEvents::getInstance().irq_OnOperationJack(3);
  EXPECT_TRUE(heard("LINEIN_UNPLUGGED"));
  EXPECT_TRUE(radio.returned()) << "without plug and station the idle end comes";
  EXPECT_EQ(radio.result(), 0);
  EXPECT_TRUE(heard("STOP"));
}

TEST_F(FmPlay, PluggingTheLineInIsAnnouncedAndPassedThrough)
{
  foundList();
  cRunner<int> radio = run();
  ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
  cPlayerEvents::getInstance().irq_OnOperationJack(2);
  EXPECT_TRUE(heard("LINEIN_PLUGGED"));
  key(kRight);
  // The station moves on, but the tuner is not retuned while the plug is in.
  EXPECT_TRUE(heard("MEGAHERTZ"));
  EXPECT_TRUE(scripted_wait_until([&] { return passThrough(); }));
  key(kStop);
  ASSERT_TRUE(radio.returned());
  EXPECT_EQ(player()._number, 3);
  // The number moved to 3, whose frequency is 10150, while the board still holds 9520 from before
  // the plug went in.
  EXPECT_EQ(tuned(), 9520);
}

TEST_F(FmPlay, HeadphonesWithFunctionHeldForceTheSpeakerAndUnpluggingSwitchesTheAntenna)
{
  foundList();
  cRunner<int> radio = run();
  ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
  ASSERT_EQ(configs().size(), 1u);
  EXPECT_EQ(configs()[0], (std::pair<int, int>{1, 1})) << "internal antenna without headphones";

  // Function must still be down when the jack event is handled, since that is what forces the
  // speaker. key() would let go as soon as the key was taken, so the press and release are done by
  // hand around the wait.
  m_keys.press(kFunction);
  cPlayerEvents::getInstance().irq_OnOperationJack(0);
  ASSERT_TRUE(scripted_wait_until([&] { return configs().size() == 2; }));
  m_keys.release();
  EXPECT_EQ(configs()[1], (std::pair<int, int>{0, 1})) << "the headphone cable is the antenna";
  EXPECT_EQ(outputs().back(), (std::pair<int, int>{0, 1})) << "the speaker, forced";
  key(kStop);
  ASSERT_TRUE(radio.returned());
  EXPECT_EQ(settings().getInt("fm_speaker_force_on", 0), 1);
  EXPECT_EQ(outputs().back(), (std::pair<int, int>{1, 0})) << "leaving routes to the headphones";

  // The next visit starts forced; unplugging is announced and goes to the internal antenna.
  cRunner<int> again = run();
  // The board's record runs on across both visits. The first left two outputs, {0, 1} on plugging
  // and {1, 0} on leaving, so index 2 is this visit's first. Likewise it left two configurations;
  // this start adds the third and unplugging the fourth.
  ASSERT_TRUE(scripted_wait_until([&] { return outputs().size() >= 3 && outputs()[2] == std::pair<int, int>{0, 1}; }));
  cPlayerEvents::getInstance().irq_OnOperationJack(1);
  EXPECT_TRUE(heard("LINEIN_UNPLUGGED"));
  ASSERT_TRUE(scripted_wait_until([&] { return configs().size() == 4; }));
  EXPECT_EQ(configs()[3], (std::pair<int, int>{1, 1}));
  key(kStop);
  ASSERT_TRUE(again.returned());
  // The default of 1 differs from the expected 0, so a missing setting would fail as well.
  EXPECT_EQ(settings().getInt("fm_speaker_force_on", 1), 0);
  EXPECT_EQ(outputs().back(), (std::pair<int, int>{0, 0}));
}

TEST_F(FmPlay, SubfunctionKeysLeaveWithTheirResultsAndAFailedTunerEndsTheMode)
{
  const struct {
    uint16_t key;
    int result;
  } cases[] = {{kUp, 2}, {kDown, 3}, {kStop, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    foundList();
    cRunner<int> radio = run();
    ASSERT_TRUE(scripted_wait_until([&] { return tuned() == 9520; }));
    key(c.key);
    ASSERT_TRUE(radio.returned());
    EXPECT_EQ(radio.result(), c.result);
  }
  int deinits = 0;
  {
    // The guard lives in its own block so that the lock is free before the next run. The scripted
    // init takes the same lock and would otherwise wait for the test, which is itself waiting for
    // the run.
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().initFails = true;
    deinits = fakeBoard().deinits;
  }
  // One switch-off for each of the three runs above; the count is read before the failing run
  // starts.
  EXPECT_EQ(deinits, 3) << "every run switched the tuner off";
  cRunner<int> failed = run();
  ASSERT_TRUE(failed.returned());
  EXPECT_EQ(failed.result(), 1);
  EXPECT_TRUE(heard("INTERNAL_F"));
}

TEST_F(FmPlay, AFailedTuneLeavesNoStationAndTheIdleEndComes)
{
  foundList();
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    // With this set the board answers 0 to each tuning request. The player takes that as having no
    // station, so the idle time ends the run with result 0, and the 0 must not reach the station's
    // row on leaving.
    fakeBoard().tuneFails = true;
  }
  cRunner<int> radio = run();
  ASSERT_TRUE(radio.returned());
  EXPECT_EQ(radio.result(), 0);
  EXPECT_EQ(player()._freq, 0);
  EXPECT_TRUE(heard("STOP"));
  EXPECT_EQ(rows("found_stations"), (std::vector<std::string>{"1:8830", "2:9520", "3:10150"}))
      << "a failed tune keeps the station";
}

}  // namespace
