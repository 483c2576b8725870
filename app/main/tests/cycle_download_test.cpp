// The main cycle and the background download: what the idle passes, the keys and the way into
// sleep ask of it, with the download replaced by a recorder in its slot.
#include "app/hooks/book_download.h"
#include "app/main/cycle_values.h"
#include "app/main/idle_sleep.h"
#include "app/main/main_cycle.h"
#include "app/main/tests/cycle_fixture.h"
#include "sound/waits/SoundLoopThread.h"

#include <memory>

using namespace cycle_test;

namespace {

class CycleDownload : public cCycleTest {
protected:
  CycleDownload()
  {
    book_download_hooks().install({[this](bool skipRebuild) { record("stop " + std::to_string(skipRebuild)); },
                                   [this] {
                                     record("start");
                                     return m_active;
                                   },
                                   [this] { record("poll"); }, [this] { return m_active; },
                                   [this] { record("progress"); }, [this] { return m_sound.get(); }});
    settings().setInt("sleep_after", 60, true);
    main_cycle_read_values();
    idle_stamp_set();
  }
  ~CycleDownload() override { book_download_hooks().install({}); }

  void record(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }
  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_calls, {});
  }

  // Presses and releases a word, then runs one pass.
  void pass(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
    main_cycle_pass();
  }

  using Calls = std::vector<std::string>;
  std::mutex m_lock;
  Calls m_calls;
  bool m_active = false;
  std::unique_ptr<SoundLoopThread> m_sound;
};

}  // namespace

TEST_F(CycleDownload, EveryIdlePassPollsAndAfter15SecondsAsksForAStart)
{
  m_keys.ticks(149);
  main_cycle_idle();
  EXPECT_EQ(calls(), Calls{"poll"});
  m_keys.ticks(1);
  main_cycle_idle();
  EXPECT_EQ(calls(), (Calls{"poll", "start"}));
  // Asked again on every idle pass after that.
  main_cycle_idle();
  EXPECT_EQ(calls(), (Calls{"poll", "start"}));
  // A key starts the 15 s anew.
  pass(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  calls();
  main_cycle_idle();
  EXPECT_EQ(calls(), Calls{"poll"});
}

TEST_F(CycleDownload, TheDeviceStaysAwakeWhileTheDownloadRunsAndStopsItBeforeSleeping)
{
  m_active = true;
  m_keys.ticks(700);
  main_cycle_idle();
  EXPECT_EQ(board().sleeps, 0);
  EXPECT_EQ(calls(), (Calls{"poll", "start"}));

  m_active = false;
  main_cycle_idle();
  EXPECT_EQ(board().sleeps, 1);
  EXPECT_EQ(calls(), (Calls{"poll", "start", "stop 0"}));
}

TEST_F(CycleDownload, KeysOfTheCycleStopTheDownloadOrSpeakItsProgress)
{
  const struct {
    const char* name;
    uint16_t word;
    Calls calls;
  } cases[] = {
      {"Play", KBD_BIT_PLAY, {"stop 1"}},
      {"JoystickRight", KBD_BIT_JOYSTICK_RIGHT, {"stop 1"}},
      {"Stop", KBD_BIT_STOP, {"progress"}},
      {"JoystickUp", KBD_BIT_JOYSTICK_UP, {}},
  };
  for (const auto& c : cases) {
    pass(c.word);
    EXPECT_EQ(calls(), c.calls) << c.name;
  }
}

TEST_F(CycleDownload, AKeyHoldsTheProgressSoundAndStandbyReleasesIt)
{
  pass(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  m_sound = std::make_unique<SoundLoopThread>(nullptr, "/Internal Card/sounds");
  pass(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  EXPECT_TRUE(m_sound->held());
  main_cycle_pass();
  EXPECT_FALSE(m_sound->held());
  m_sound.reset();
  // Without a running download the passes go on as before.
  pass(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  main_cycle_pass();
}

// Last: the critical battery stays latched in the player events for the rest of the run.
TEST_F(CycleDownload, APlayerEventStopsTheDownloadAndRebuildsItsQueue)
{
  cPlayerEvents::getInstance().irq_OnOperationPwr(0x01);
  main_cycle_pass();
  EXPECT_EQ(calls(), Calls{"stop 0"});
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdStsemSutdown);
}
