// The run loop of a book mode: how it starts, what each command does, the 15-second windows
// and navigation mode, as the reader's journal and the transcript show them.
#include "books/base/tests/book_fixture.h"

#include "app/keyboard/sys_tick.h"

namespace {

using Journal = std::vector<std::string>;

// What every run on the internal card records before its first command: the level is restored,
// then the last medium is read, then its book is loaded.
const Journal kStart = {"restorePassBy", "loadLastMedia", "loadBookForMedia /Internal Card/RUNTIME/RECORDS"};
// The three saves come before onStop. In the expectations below, a first argument of 1 to onStop
// goes with a spoken STOP, but the end of a book says STOP with 0 as well.
const Journal kStopSaves = {"saveBookAndVolumePosition", "saveMedia", "savePassBy", "onStop 1 1"};
// Playing that goes on after a command keeps the place first, so that a crash finds it there.
const Journal kPlaysOn = {"saveBookAndVolumePosition", "saveMedia", "play"};

// Joins partial journals in the order given, so a row can be written as its own entries between
// the shared sequences.
Journal concat(std::initializer_list<Journal> parts)
{
  Journal out;
  for (const Journal& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The entries that begin with `prefix`, in order.
Journal only(const Journal& journal, const std::string& prefix)
{
  Journal out;
  for (const std::string& entry : journal) {
    // Searching backwards from index 0 can match only at the start of the entry: "goBegin" keeps
    // "goBeginBook 1 1" and drops "savePassBy".
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

// One row of the command table: the results that successive plays return, the change to the
// script, the keys for navigation, and what the run must then record and say.
struct sCommandCase {
  const char* name;
  std::vector<int> plays;
  // Runs after the script was reset and the plays were filled in, so it needs to set only what
  // differs from the defaults.
  std::function<void(sReaderScript&)> setup;
  std::vector<int> keys;  // navigation keys after the plays
  Journal journal;        // after the start
  spoken_test::Ids spoken;
};

using BookRunLoop = cBookTest;

// Runs every row from a fresh script and a fresh reader and compares the whole journal, so an
// extra or missing save fails as surely as a wrong action.
TEST_F(BookRunLoop, EachCommandActsAndEndsTheRunAsItsRowSays)
{
  const auto none = [](sReaderScript&) {};
  // A completed range followed by Stop reads: play, goNextFragment 1, the two saves and play of
  // kPlaysOn, then kStopSaves. At the end of the book goNextFragment yields 0, so the reader goes
  // back to the beginning of book and volume before saving, and the stored place is the start.
  // Errors and cancelling skip the saves, so the place stored earlier stays.
  const sCommandCase cases[] = {
      {"stop saves position, medium and level", {ePlayStop}, none, {},
       concat({{"play"}, kStopSaves}), {"PLAY", "STOP"}},
      {"the end of the book starts it over next time", {ePlayFragmentCompleted},
       [](sReaderScript& s) { s.nextFragment = 0; }, {},
       {"play", "goNextFragment 1", "goBeginBook 0 0", "goBeginVolume 0 0", "saveBookAndVolumePosition", "saveMedia",
        "savePassBy", "onStop 0 0"},
       {"PLAY", "PLAY_COMPLETED", "STOP"}},
      {"a completed fragment with a next one plays on", {ePlayRangeCompleted, ePlayStop}, none, {},
       concat({{"play", "goNextFragment 1"}, kPlaysOn, kStopSaves}), {"PLAY", "STOP"}},
      {"an error ends without saving", {ePlayError}, none, {}, {"play", "onStop 0 0"}, {"PLAY"}},
      {"cancelled ends without saving", {ePlayCancelled}, none, {}, {"play", "onStop 0 0"},
       {"PLAY", "CANCELLED_1"}},
      {"a rewind carried into the next fragment plays on", {ePlayRewindForward, ePlayStop}, none, {},
       concat({{"play", "continueRewindForward"}, kPlaysOn, kStopSaves}), {"PLAY", "STOP"}},
      {"a rewind at the first fragment says where it is", {ePlayRewindBackward, ePlayStop},
       [](sReaderScript& s) { s.continueBackward = 2; }, {},
       concat({{"play", "continueRewindBackward", "sayPositionInfo 0"}, kPlaysOn, kStopSaves}), {"PLAY", "STOP"}},
      {"a rewind with nothing there gives the error signal", {ePlayRewindForward, ePlayStop},
       [](sReaderScript& s) { s.continueForward = 0; }, {},
       concat({{"play", "continueRewindForward"}, kPlaysOn, kStopSaves}), {"PLAY", "signal 4", "STOP"}},
      {"a failed rewind ends with the error", {ePlayRewindForward},
       [](sReaderScript& s) { s.continueForward = 5; }, {}, {"play", "continueRewindForward", "onStop 1 0"},
       {"PLAY", "ERROR", "STOP"}},
      {"a rewind that cannot reach the next book ends with the error", {ePlayRewindPastEnd},
       [](sReaderScript& s) { s.neighbourBook = -1; }, {}, {"play", "rewindIntoNeighbourBook 1", "onStop 1 0"},
       {"PLAY", "ERROR", "STOP"}},
      {"a failed step ends with the stop message", {ePlayKeyPrevious},
       [](sReaderScript& s) { s.stepResult = false; }, {}, {"play", "stepByPassBy 0", "onStop 1 0"},
       {"PLAY", "STOP"}},
      {"a level change while playing is stored", {ePlayKeyUp, ePlayStop}, none, {},
       concat({{"play", "changePassBy -1", "savePassBy"}, kPlaysOn, kStopSaves}), {"PLAY", "STOP"}},
      {"a jump that cannot be made ends quietly", {ePlayKeyJumpCancel},
       [](sReaderScript& s) { s.jumpResult = false; }, {}, {"play", "jumpRepeatOrCancel 0", "onStop 0 0"},
       {"PLAY"}},
      {"a bookmark is set on a card", {ePlayKeySetBookmark, ePlayStop}, none, {},
       concat({{"play", "bkmInsert"}, kPlaysOn, kStopSaves}), {"PLAY", "STOP"}},
      {"a bad file turns to navigation, where Stop saves nothing", {ePlayBadFile}, none, {eScanStop},
       {"play", "sayPositionInfo 1", "onStop 1 1"}, {"PLAY", "CARD_ERROR", "STOP"}},
      {"no connection turns to navigation instead of trying again at once", {ePlayNoConnection}, none, {eScanStop},
       {"play", "onStop 1 1"}, {"PLAY", "STOP"}},
      {"a remote step that fails ends the run", {ePlayKeyStepForward},
       [](sReaderScript& s) { s.stepByFragmentResult = 0; }, {}, {"play", "stepByFragment 1", "onStop 1 0"},
       {"PLAY", "STOP"}},
  };
  for (const sCommandCase& c : cases) {
    *m_script = sReaderScript{};
    // Resetting the script also wiped the last medium. It is set again because the load entry in
    // kStart depends on it.
    m_script->lastMedia = cMedia(eMediaTypeIntCard, 0, "/Internal Card/RUNTIME/RECORDS");
    // Each play takes the next result, so a row lists one command for every time the loop is
    // expected to play.
    for (int command : c.plays) m_script->plays.push_back(returns(command));
    c.setup(*m_script);
    cTestReader reader(m_script);
    m_stopFeeding = false;
    // Only the rows that fall into navigation mode have keys. Without their Stop key, nothing in
    // the row would end that mode.
    feedKeys(c.keys);
    // With false the run goes straight to playing; with true, as in the joystick tests below, it
    // begins in navigation.
    reader.run(false);
    stopFeeding();
    EXPECT_EQ(m_script->journal, concat({kStart, c.journal})) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

// A command the loop has no action for is logged with its value, here 0, and then treated like a
// handled one: the place is saved and playing goes on.
TEST_F(BookRunLoop, AnUnknownCommandIsLoggedAndTheLoopGoesOn)
{
  m_script->plays = {returns(ePlayNavKey), returns(ePlayStop)};
  EXPECT_EQ(runReader(false), concat({kStart, {"play"}, kPlaysOn, kStopSaves}));
  EXPECT_TRUE(m_log.contains("SDLOG_ASSERT failed at cBookBase(")) ;
  EXPECT_TRUE(m_log.contains("): '0'"));
}

// The journal has no bkmInsert between the two plays, and the signal is the only answer. The
// refusal does not end the run.
TEST_F(BookRunLoop, SetBookmarkOnACdGivesTheErrorSignalAndSetsNothing)
{
  m_root.makeDir("/CD");
  // The drive is inserted and its type supported before the run, so that the start can open /CD.
  // The shared kStart names the internal card and cannot be used here.
  m_board.storage().insertOpticalDrive(L"CD");
  m_script->supported = {eMediaTypeCd};
  m_script->lastMedia = cMedia(eMediaTypeCd, eRecFolderNone, "/CD");
  m_script->plays = {returns(ePlayKeySetBookmark), returns(ePlayStop)};
  EXPECT_EQ(runReader(false), concat({{"restorePassBy", "loadLastMedia", "loadBookForMedia /CD", "play"}, kPlaysOn,
                                      kStopSaves}));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"PLAY", "signal 4", "STOP"}));
}

// The run ends before the last medium is even read, and nothing is saved, since there is no place
// to store.
TEST_F(BookRunLoop, WithoutAnyMediumTheModeSaysSoAndEnds)
{
  m_script->supported = {};
  EXPECT_EQ(runReader(false), (Journal{"restorePassBy", "onStop 1 0"}));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"NO_MEDIAS", "STOP"}));
}

// The first Play gives position 1 and the second, within the window, gives 4. The third comes one
// millisecond after the window has passed and starts again with 1, and the fourth gives 4.
// ePlayContinue closes the window early, so the Play after it gives 1 although no time has passed.
TEST_F(BookRunLoop, PlayTwiceWithinTheWindowGivesTheShortThenTheFullPosition)
{
  m_script->plays = {returns(ePlayKeyPlay), returns(ePlayKeyPlay),
                     [this] {
                       advanceClock(cBookBase::kRepeatWindowMs + 1);
                       return ePlayKeyPlay;
                     },
                     returns(ePlayKeyPlay), returns(ePlayContinue), returns(ePlayKeyPlay), returns(ePlayStop)};
  EXPECT_EQ(only(runReader(false), "sayPositionInfo"),
            (Journal{"sayPositionInfo 1", "sayPositionInfo 4", "sayPositionInfo 1", "sayPositionInfo 4",
                     "sayPositionInfo 1"}));
}

TEST_F(BookRunLoop, ASecondPlayThatBreaksOffTheShortPositionIsAnsweredAtOnce)
{
  // Stands for a user who presses Play while the short position is being spoken: the key is
  // pending when the announcement returns.
  m_script->positionInfo[1] = [] {
    kbd_replace_pending_key(eScanPlay);
    return 0;
  };
  m_script->plays = {returns(ePlayKeyPlay), returns(ePlayKeyPlay), returns(ePlayStop)};
  // The first 4 answers the pending key without another play in between. The second 4 answers the
  // next Play command, so the full position does not close the window.
  EXPECT_EQ(only(runReader(false), "sayPositionInfo"),
            (Journal{"sayPositionInfo 1", "sayPositionInfo 4", "sayPositionInfo 4"}));
  // The key must be used up by the answer, or it would count as one more press later.
  EXPECT_EQ(kbd_pending_key(), eScanNone);
}

// Each press within the window goes one level further out: fragment, book, volume. The fourth
// stays at the volume, and once the window has passed the count starts again at the fragment.
TEST_F(BookRunLoop, GoBeginWithinTheWindowGoesToFragmentBookVolumeAndStays)
{
  m_script->plays = {returns(ePlayKeyGoBegin), returns(ePlayKeyGoBegin), returns(ePlayKeyGoBegin),
                     returns(ePlayKeyGoBegin),
                     [this] {
                       advanceClock(cBookBase::kRepeatWindowMs + 1);
                       return ePlayKeyGoBegin;
                     },
                     returns(ePlayStop)};
  EXPECT_EQ(only(runReader(false), "goBegin"),
            (Journal{"goBeginFragment 1 1", "goBeginBook 1 1", "goBeginVolume 1 1", "goBeginVolume 1 1",
                     "goBeginFragment 1 1"}));
}

// The argument of bookMenu tells whether the bookmark window is still open when the menu is
// called.
TEST_F(BookRunLoop, TheMenuHearsOfARecentBookmarkForFifteenSeconds)
{
  m_script->plays = {[this] {
                       m_reader.openBookmarkWindow();
                       return ePlayKeyMenu;
                     },
                     [this] {
                       // One millisecond before the end the window is open, and at exactly
                       // kRepeatWindowMs it is closed. Calling the menu does not extend it,
                       // because the time still counts from openBookmarkWindow().
                       advanceClock(cBookBase::kRepeatWindowMs - 1);
                       EXPECT_TRUE(m_reader.isBookmarkWindowOpen());
                       return ePlayKeyMenu;
                     },
                     [this] {
                       advanceClock(1);
                       EXPECT_FALSE(m_reader.isBookmarkWindowOpen());
                       return ePlayKeyMenu;
                     },
                     returns(ePlayStop)};
  EXPECT_EQ(only(runReader(false), "bookMenu"), (Journal{"bookMenu 1", "bookMenu 1", "bookMenu 0"}));
}

TEST_F(BookRunLoop, StartedByJoystickRightItSaysTheMediumAndTheItemAndTimesOut)
{
  // No key is fed, so the run can end only by the menu timer. The small reload value keeps that
  // wait short, and it is set before the tick thread starts.
  g_menu_timer_reload = 3;
  start_tick_thread();
  const Journal journal = runReader(true);
  stop_tick_thread();
  // No play and no saves appear: a timeout in navigation ends the run with the same onStop
  // arguments as Stop does there.
  EXPECT_EQ(journal, concat({kStart, {"resetPassBy", "sayCurrentItem 2", "onStop 1 1"}}));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO", "STOP"}));
}

TEST_F(BookRunLoop, NavigationKeysBecomeCommandsAndOtherKeysAreRefused)
{
  // Down becomes changePassBy 1 and says the new item, Sleep is refused with signal 4 and leaves
  // no journal entry, and Play leaves navigation. The place is saved before that first play too.
  feedKeys({eScanJoystickDown, eScanSleep, eScanPlay});
  EXPECT_EQ(runReader(true),
            concat({kStart, {"resetPassBy", "sayCurrentItem 2", "changePassBy 1", "sayCurrentItem 1"}, kPlaysOn,
                    kStopSaves}));
  EXPECT_EQ(spoken(),
            (spoken_test::Ids{"INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO", "signal 4", "PLAY", "STOP"}));
}

// The run first reports the missing books and calls onStop 0 0, then stays in navigation instead
// of ending. Play repeats the report and never reaches "play", and Stop ends the run with a second
// onStop.
TEST_F(BookRunLoop, AMediumWithoutBooksIsNavigatedAndPlayRefused)
{
  m_script->loadResults = {0};
  feedKeys({eScanPlay, eScanStop});
  EXPECT_EQ(runReader(false),
            concat({kStart, {"sayNoBooks", "onStop 0 0", "resetPassBy", "sayPassBy", "sayNoBooks", "onStop 1 1"}}));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"AUDIOFILE_NF", "INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO",
                                        "AUDIOFILE_NF", "STOP"}));
  EXPECT_TRUE(m_reader.noFiles());
}

}  // namespace

// A loud rewind survives the end of a clip, or a carry into another fragment, only while its key
// is held. Any row with no key held finds it ended at the next play, and ePlayKeyUp ends it even
// with the key down.
TEST_F(BookRunLoop, ALoudRewindEndsWhenItsKeyIsReleasedOrPlayingStopsForAnotherReason)
{
  const struct {
    const char* name;
    int command;
    uint16_t held;  // the key still held when playing returns; 0 none
    bool running;   // whether the rewind still runs when the next play starts
  } cases[] = {
      {"the clip ends after the key was released", ePlayFragmentCompleted, 0, false},
      {"a carry into the next fragment after the key was released", ePlayRewindForward, 0, false},
      {"the clip ends with the key still held", ePlayFragmentCompleted, KBD_BIT_JOYSTICK_RIGHT, true},
      {"a carry backwards with the key still held", ePlayRewindBackward, KBD_BIT_JOYSTICK_LEFT, true},
      {"another command ends it even while the key is held", ePlayKeyUp, KBD_BIT_JOYSTICK_RIGHT, false},
  };
  cScriptedKeys keys;
  for (const auto& c : cases) {
    *m_script = sReaderScript{};
    m_script->lastMedia = cMedia(eMediaTypeIntCard, 0, "/Internal Card/RUNTIME/RECORDS");
    cTestReader reader(m_script);
    int seen = -1;
    // The level's step key starts the rewind; the playback object then plays on with it.
    m_script->plays = {[&] {
                         // The rewind starts inside the first play, and the key is pressed before
                         // that play returns, because the loop looks at the key when it handles
                         // the command.
                         reader.startLoudRewind(true);
                         if (c.held != 0) keys.press(c.held);
                         return c.command;
                       },
                       [&] {
                         // The step is read at the start of the second play, after the loop has
                         // dealt with the command; 0 means no rewind is running.
                         seen = g_loudRewindStep;
                         // The keys object serves all rows, so the key is released and any pending
                         // press taken before the next row begins.
                         keys.release();
                         kbd_take_pending_key();
                         return ePlayStop;
                       }};
    reader.run(false);
    EXPECT_EQ(seen != 0, c.running) << c.name;
    // The step is a global and not part of the reader, so a value left over would carry into the
    // next reader's playing.
    EXPECT_EQ(g_loudRewindStep, 0) << c.name << ": the rewind does not outlive the run";
  }
}
