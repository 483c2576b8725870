// What keys do to plain playback: the result of every key, the stop and ignore lists, the
// event key, remote buttons of a headset, and the keys that speak over a paused stream.
#include "sound/player/tests/player_test_support.h"

#include "app/keyboard/tests/key_fakes.h"
#include "sound/player/player_hooks.h"

#include <functional>
#include <vector>

using namespace player_test;

namespace {

// One action per poll round of the playing call, run from its progress callback.
struct sRoundScript {
  std::vector<std::function<void()>> rounds;
  // Index of the action to run next; it equals the size of the list once the whole script has run.
  size_t next = 0;
  // Goes on counting after the actions run out, so it tells how long playback lasted rather than
  // how much of the script was used.
  size_t playingRounds = 0;
};
sRoundScript* g_script = nullptr;

int scriptedCallback(int event, int positionMs, int, int)
{
  // Only event 3 with a position above zero counts as a playing round. Other events must not use
  // up an action, or a key would be pressed before the stream has moved.
  if (event != 3 || positionMs <= 0) return 0;
  ++g_script->playingRounds;
  if (g_script->next < g_script->rounds.size()) g_script->rounds[g_script->next++]();
  return 0;
}

class cPlayKeysTest : public cPlayerTest {
protected:
  void SetUp() override
  {
    cPlayerTest::SetUp();
    m_path = mp3("tone.mp3", 30);
  }
  // The script pointer and the installed hooks refer to locals of the test body, which are gone by
  // now. Both are cleared here so that a later test cannot reach them.
  void TearDown() override
  {
    g_script = nullptr;
    player_hooks().install({});
    cPlayerTest::TearDown();
  }

  // Plays the fixture with the lists and the script; the play result.
  int play(cPlayFile3& player, sRoundScript& script)
  {
    // Set before the call because the callback uses the pointer without checking it. The script
    // must outlive the play call.
    g_script = &script;
    player.m_callback = scriptedCallback;
    return player.play(m_path.c_str(), 0, 0, false, false, 0, 0, 1, -1);
  }

  // Thirty seconds long, so that a scripted key ends the call well before the file does.
  std::string m_path;
};

TEST_F(cPlayKeysTest, EveryKeyGivesItsResult)
{
  const struct {
    int key;
    int result;
  } rows[] = {
      {eScanJoystickLeft, ePlayKeyPrevious},    {eScanJoystickRight, ePlayKeyNext},
      {eScanSetBookmark, ePlayKeySetBookmark},  {eScanJoystickUp, ePlayKeyUp},
      {eScanJoystickDown, ePlayKeyDown},        {eScanJumpCancel, ePlayKeyJumpCancel},
      {eScanJumpRepeat, ePlayKeyJumpRepeat},    {eScanStop, ePlayStop},
      {eScanPlay, ePlayKeyPlay},                {eScanFuncSleep, ePlayKeySleep},
      {eScanContextMenu, ePlayKeyMenu},         {eScanFuncJoystickLeft, ePlayKeyGoBegin},
      {eScanContextHelp, ePlayKeyHelp},
  };
  for (const auto& row : rows) {
    kbd_init();
    cPlayFile3 player;
    sRoundScript script{{[&] { tap(row.key); }}};
    EXPECT_EQ(play(player, script), row.result) << kbd_key_name(row.key);
    // The key that gave the result has been taken from the keyboard; left pending, it would also
    // reach whoever reads keys after the call.
    EXPECT_EQ(kbd_pending_key(), eScanNone) << kbd_key_name(row.key);
    EXPECT_EQ(player.m_stream, 0u);
  }
}

TEST_F(cPlayKeysTest, StopAndIgnoreListsDecideBeforeTheTable)
{
  // Each list ends with 0 or with eScanAny. No length is passed along, so a new row without one of
  // these two would be read past its end.
  const struct {
    std::vector<int> stop;
    std::vector<int> ignore;
    std::vector<int> keys;  // one per round
    int result;
    int pendingAfter;
  } rows[] = {
      // A stop-list key stops and stays for the caller; Stop itself is taken.
      {{eScanJoystickRight, 0}, {0}, {eScanJoystickRight}, ePlayStop, eScanJoystickRight},
      {{eScanStop, 0}, {0}, {eScanStop}, ePlayStop, eScanNone},
      {{eScanAny}, {0}, {eScanPlay}, ePlayStop, eScanPlay},
      // 255 ends the list: what follows it is not stored.
      {{eScanJumpRepeat, eScanAny, eScanJoystickRight, 0}, {0}, {eScanJoystickRight}, ePlayStop, eScanJoystickRight},
      // Ignoring every key swallows all but the stop list and the event key.
      {{eScanStop, 0}, {eScanAny}, {eScanJoystickRight, eScanJoystickUp, eScanPlay, eScanStop}, ePlayStop, eScanNone},
      {{0}, {eScanAny}, {eScanJoystickRight, eScanForceStop}, ePlayStop, eScanNone},
      {{0}, {eScanJoystickRight, 0}, {eScanJoystickRight, eScanJoystickLeft}, ePlayKeyPrevious, eScanNone},
  };
  for (const auto& row : rows) {
    // Some rows leave a key pending on purpose, so the keyboard is set up afresh before the next
    // one.
    kbd_init();
    cPlayFile3 player;
    player.setStopKeys(row.stop.data());
    player.setIgnoreKeys(row.ignore.data());
    sRoundScript script;
    for (int key : row.keys) {
      script.rounds.push_back([key] {
        // ForceStop is put in as the pending key directly, while the other keys go through a press
        // and release of their word.
        if (key == eScanForceStop) kbd_replace_pending_key(key);
        else tap(key);
      });
    }
    EXPECT_EQ(play(player, script), row.result) << "last key " << kbd_key_name(row.keys.back());
    // Shows that the call ended on the last key and not sooner. In the row with four keys the
    // first three must be swallowed for the fourth, Stop, to run at all.
    EXPECT_EQ(script.next, row.keys.size());
    EXPECT_EQ(kbd_pending_key(), row.pendingAfter) << "last key " << kbd_key_name(row.keys.back());
  }
}

TEST_F(cPlayKeysTest, RemoteButtonsOfAHeadsetCountOnTheBluetoothBoardOnly)
{
  cJournal journal;
  cFakeBoard board(journal);
  int pendingButton = 255;
  PlayerHooks hooks;
  // The button is handed out once and 255 follows, so one press is not seen again in the next
  // round.
  hooks.remoteButton = [&pendingButton] { return std::exchange(pendingButton, 255); };
  player_hooks().install(hooks);

  // The same button K gives its own result on kind 2 but is passed over on kind 1, where the Stop
  // of the second round ends the call.
  const struct {
    int kind;
    int button;
    int result;
  } rows[] = {
      {2, 'D', ePlayKeyPlay}, {2, 'E', ePlayStop}, {2, 'F', ePlayStop}, {2, 'K', ePlayRemoteKeyK},
      {2, 'L', ePlayRemoteKeyL}, {2, 'A', ePlayStop}, {1, 'K', ePlayStop},
  };
  for (const auto& row : rows) {
    kbd_init();
    board.kind = row.kind;
    cPlayFile3 player;
    // Buttons that mean nothing here are passed over; Stop then ends the call.
    sRoundScript script{{[&] { pendingButton = row.button; }, [] { tap(eScanStop); }}};
    EXPECT_EQ(play(player, script), row.result) << static_cast<char>(row.button) << " on kind " << row.kind;
  }
}

TEST_F(cPlayKeysTest, HelpKeysSpeakWithTheStreamPausedAndPlaybackGoesOn)
{
  cJournal journal;
  cFakeBoard board(journal);
  std::vector<std::string> spoken;
  PlayerHooks hooks;
  hooks.playLoudHelp = [&spoken](const char* id) { spoken.push_back(id); };
  hooks.runKeyboardHelp = [&spoken] { spoken.push_back("keyboard help"); };
  player_hooks().install(hooks);

  cPlayFile3 player;
  // With a help id set, the help key speaks and playback goes on; without one, as in the table of
  // key results above, the same key ends the call with ePlayKeyHelp.
  player.setHelpId("HLPID_BOOK_MODE");
  cLogCapture log;
  // The empty rounds let playback come back between the keys. The rounds advance only while the
  // stream plays, so reaching Stop in the fifth proves that it resumed after both helps.
  sRoundScript script{{[] { tap(eScanContextHelp); }, [] {}, [] { kbd_replace_pending_key(eScanKbdHelp); }, [] {},
                       [] { tap(eScanStop); }}};
  EXPECT_EQ(play(player, script), ePlayStop);
  EXPECT_EQ(spoken, (std::vector<std::string>{"HLPID_BOOK_MODE", "keyboard help"}));
  // One pause for each of the two spoken helps.
  EXPECT_EQ(log.count("->BASS_ACTIVE_PAUSED"), 2u);
  EXPECT_GE(script.playingRounds, 5u);
}

TEST_F(cPlayKeysTest, ResultNamesForTheLogs)
{
  // The numbers have gaps: 9, 22, 23 and 29 lie between named results and must give "?" just as -1
  // does, not the name of a neighbour.
  const struct {
    int result;
    const char* name;
  } rows[] = {
      {0, "ePlayError"},      {4, "ePlayFragmentCompleted"}, {8, "ePlayRewindBackward"}, {11, "ePlayKeyNext"},
      {21, "ePlayKeyGoBegin"}, {30, "ePlayCancelled"},         {22, "?"},                  {23, "?"},
      {9, "?"},               {29, "?"},                     {-1, "?"},
  };
  for (const auto& row : rows) EXPECT_STREQ(PlayResultName(row.result), row.name) << row.result;
}

}  // namespace
