// Start-up and shutdown against a scripted board behind the hardware bridge: the order of the
// board requests while the program comes up, the values start-up takes from the settings, and
// the way each exit request ends the process (only switching off asks the board to cut power,
// and the remote keyboard is gone before the bridge stops).
#include "app/main/startup.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/event_flags.h"
#include "app/hooks/close_request.h"
#include "app/menus/reload_settings.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32ce/kbd_wince.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "sound/speech/synth_glue.h"
#include "storage/kvradb/cDbStorage.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// What the scripted board was asked, in order; also written to standard error, where a test
// of a process end reads it.
struct BoardJournal {
  std::mutex lock;
  std::vector<std::string> calls;
  short board = 320;

  void record(const std::string& call)
  {
    std::fprintf(stderr, "board: %s\n", call.c_str());
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  // Empties the journal as it reads it, so the next take returns only the requests made since.
  std::vector<std::string> take()
  {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(calls, {});
  }
};

// One instance lives for the whole process, because the scripted calls capture nothing and need a
// fixed place to record. Entries and the board kind therefore carry over from test to test unless
// they are reset.
BoardJournal& journal()
{
  static BoardJournal instance;
  return instance;
}

// Starts from the library's own table and replaces entries one by one, so a call left out here
// keeps the library's version. A few replacements, such as user_pushtime and audio_SetEq, record
// nothing, so the order check cannot see them.
BoardCtlCalls scriptedCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) {
    journal().record("user_init");
    return 1;
  };
  // The port is read at the moment of the request and becomes part of the entry, which lets the
  // exit test look for remote=0.
  calls.user_deinit = [] {
    // Whether a key could still arrive from the network while the board goes.
    journal().record("user_deinit remote=" + std::to_string(wince_kbd_bound_port(0)));
    return 1;
  };
  calls.user_getHardware = [](short* board, short* firmware) {
    journal().record("user_getHardware");
    *board = journal().board;
    *firmware = 7;
  };
  calls.user_getver = [](char* buffer, int size) {
    journal().record("user_getver");
    std::snprintf(buffer, size_t(size), "320.0001.0042.ABCDEFGHIJKLM");
    return 1;
  };
  calls.user_setled = [](int, int state) {
    journal().record("user_setled " + std::to_string(state));
    return 1;
  };
  calls.user_pushtime = [] { return 1; };
  calls.audio_IsPhoneJack = [] {
    journal().record("audio_IsPhoneJack");
    return 1;
  };
  calls.audio_IsLineInJack = [] {
    journal().record("audio_IsLineInJack");
    return 0;
  };
  calls.audio_SelectOutput = [](int output, int) {
    journal().record("audio_SelectOutput " + std::to_string(output));
    return 1;
  };
  calls.audio_SelectRecord = [](int input) {
    journal().record("audio_SelectRecord " + std::to_string(input));
    return 1;
  };
  calls.audio_SetPassThrough = [](int on) {
    journal().record("audio_SetPassThrough " + std::to_string(on));
    return 1;
  };
  calls.audio_SetVolumeSpk = [](int, int) {
    journal().record("audio_SetVolumeSpk");
    return 1;
  };
  calls.audio_SetVolumeHP = [](int, int) { return 1; };
  calls.audio_SetEq = [](const unsigned char*, int) { return 1; };
  calls.power_off = [] {
    journal().record("power_off");
    return 1;
  };
  calls.power_getstatus = [](int* status) {
    *status = 0;
    return status;
  };
  calls.usb_host = [](int on) { journal().record("usb_host " + std::to_string(on)); };
  calls.user_loglevel_set = [](int) { return 1; };
  return calls;
}

// Whether `wanted` appears in `calls` in its order, other calls in between.
bool inOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted)
{
  // next is the first wanted entry not yet found, and each call moves it by one at most. Calls a,
  // b, a, c satisfy a, c with next ending at 2, but not c, a, where it stops at 1.
  size_t next = 0;
  for (const std::string& call : calls) {
    if (next < wanted.size() && call == wanted[next]) ++next;
  }
  return next == wanted.size();
}

class StartupOnScriptedBoard : public spoken_test::cSpokenTest {
protected:
  StartupOnScriptedBoard()
  {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    clock_set_time_scale(50);
    setenv("VOCAMOR_REMOTE_KBD_PORT", "0", 1);
    known({"PROG_SHTDN", "SYSTEM_SHTDN"});
    eCloseAppCmd = eCloseAppCmdNone;
    journal().take();
    cBoardCtl::resetForTest();
    // The board gets a pointer to a member, so the destructor has to take it back before m_calls
    // is gone.
    cBoardCtl::setCalls(&m_calls);
  }
  ~StartupOnScriptedBoard() override
  {
    // Runs while the scripted calls are still installed, so that the closing board requests reach
    // the journal.
    deinit_resources(false);
    cBoardCtl::setCalls(nullptr);
  }

  BoardCtlCalls m_calls = scriptedCalls();
};

TEST_F(StartupOnScriptedBoard, BoardRequestsFollowTheStartUpOrder)
{
  ASSERT_TRUE(init_resources());
  start_services();
  const std::vector<std::string> calls = journal().take();
  EXPECT_TRUE(inOrder(calls, {"user_init", "user_setled 1", "user_getHardware", "audio_IsLineInJack",
                              "audio_IsPhoneJack", "audio_SelectOutput 1", "user_getver", "audio_SetVolumeSpk",
                              "audio_SetPassThrough 0", "audio_SelectRecord 1", "usb_host 1"}))
      << testing::PrintToString(calls);
  // inOrder lets repeats through, so these counts check separately that the board kind is asked
  // for once and the LED switched on once.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "user_getHardware"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "user_setled 1"), 1) << "the LED is switched only when it changes";
  EXPECT_TRUE(g_bt_off_key_enabled);
  EXPECT_NE(wince_kbd_bound_port(10000), 0) << "the remote keyboard runs";

  std::vector<InetLibraryRecord> libraries;
  ASSERT_EQ(cDbStorageRtm::getInstance()->getLibraryList(libraries), 1);
  EXPECT_EQ(libraries[0].server_address, kPresetLibraryAddress);
  start_services();
  EXPECT_EQ(cDbStorageRtm::getInstance()->getLibraryList(libraries), 1) << "the preset library is added once";
}

TEST_F(StartupOnScriptedBoard, BoardKindDecidesTheBluetoothKey)
{
  // The key is off at 319 and on at 320. Ending on 320 also leaves the shared journal at its
  // default for later tests.
  for (const auto& [board, enabled] : {std::pair<short, bool>{299, false}, {319, false}, {320, true}}) {
    // The board kind is asked for during init_resources, so each case takes the program down,
    // resets the bridge and sets the new kind before coming up again.
    deinit_resources(false);
    cBoardCtl::resetForTest();
    journal().board = board;
    ASSERT_TRUE(init_resources());
    EXPECT_EQ(g_bt_off_key_enabled.load(), enabled) << board;
  }
}

TEST_F(StartupOnScriptedBoard, StoredValuesAreClampedWhenTakenAtStart)
{
  ASSERT_TRUE(init_resources());
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Language is held to 0..2 and the narrator's relative volume to -6..6: 5 and 9 become 2 and 6,
  // -1 and -9 become 0 and -6, and 1 and 3 pass unchanged.
  const struct {
    int locLang, relNarrVol;
    int language, narrator;
  } cases[] = {{5, 9, 2, 6}, {-1, -9, 0, -6}, {1, 3, 1, 3}};
  for (const auto& c : cases) {
    settings->setInt("loc_lang", c.locLang, false);
    settings->setInt("rel_narr_vol", c.relNarrVol, true);
    start_services();
    EXPECT_EQ(g_loc_lang.load(), c.language) << c.locLang;
    EXPECT_EQ(babile_engine().relNarrVolume, c.narrator) << c.relNarrVol;
  }
}

TEST_F(StartupOnScriptedBoard, EachExitRequestEndsTheProcessItsOwnWay)
{
  // shutdown_and_end ends the process, so each case runs in a child whose journal is out of reach;
  // the checks read the entries from its standard error instead. They ask whether an entry is
  // there, not in what order.
  const struct {
    int request;
    int exitCode;
  } cases[] = {{eCloseAppCmdNone, 0}, {eCloseAppCmdStartup, 1}, {eCloseAppCmdRestart, 2}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          init_resources();
          eCloseAppCmd = c.request;
          shutdown_and_end();
        },
        testing::ExitedWithCode(c.exitCode),
        AllOf(HasSubstr("board: usb_host 0"), HasSubstr("board: user_deinit remote=0\n"), Not(HasSubstr("power_off"))))
        << c.request;
  }
  // Switching off stands apart because here power_off has to appear, while the cases above forbid
  // it.
  EXPECT_EXIT(
      {
        init_resources();
        eCloseAppCmd = eCloseAppCmdStsemSutdown;
        shutdown_and_end();
      },
      testing::ExitedWithCode(3), AllOf(HasSubstr("board: usb_host 0\n"), HasSubstr("board: power_off\n")));
}

}  // namespace
