// The keyboard step's loop over held words from scripted keys: each tested key held alone sounds
// its own note (heard in the captured output), keys together or outside the test count
// nothing, the twelfth tested key ends the step; twenty minutes without a change of the held
// keys ask whether to switch off, and a refusal starts the twenty minutes again.
#include "app/hooks/sound_hooks.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/menus/confirm.h"
#include "connectivity/otk/otk_keyboard_test.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "platform/audio/cCaptureFile.h"
#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"
#include "sound/signals/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>

using namespace otk_test;
using service_test::cBoardJournal;

namespace {

constexpr uint32_t kNoteRate = 22050;
constexpr double kMiddleC = 261.63;
constexpr uint32_t kIdleLimitMs = 1200000;
// A third of a note (200 ms): every note holds two whole windows wherever it starts.
constexpr size_t kWindow = kNoteRate / 15;
// The notes are pure sines at a fixed peak; speech in the same output is not.
constexpr int kNotePeakMin = 25000;
constexpr int kNotePeakMax = 27000;

// The note of one window (semitones above middle C), or -1 when it is not a note's sine.
int noteOf(const int16_t* samples, size_t count)
{
  int peak = 0;
  size_t crossings = 0;
  for (size_t i = 0; i < count; ++i) {
    peak = std::max(peak, std::abs(int(samples[i])));
    if (i > 0) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  }
  if (peak < kNotePeakMin || peak > kNotePeakMax || crossings == 0) return -1;
  const double hz = crossings / 2.0 * kNoteRate / double(count);
  return int(std::lround(12.0 * std::log2(hz / kMiddleC)));
}

// The notes in captured output: runs of at least two windows of one note (a window across
// two notes stands alone), a note repeated at once counted once.
std::vector<int> notesIn(const int16_t* samples, size_t count)
{
  std::vector<int> notes;
  int previous = -1;
  int run = 0;
  for (size_t at = 0; at + kWindow <= count; at += kWindow) {
    const int note = noteOf(samples + at, kWindow);
    run = note == previous ? run + 1 : 1;
    previous = note;
    if (note >= 0 && run == 2 && (notes.empty() || notes.back() != note)) notes.push_back(note);
  }
  return notes;
}

class OtkKeyboardLoop : public cOtkTest {
protected:
  OtkKeyboardLoop()
  {
    known({"CONFIRM_PLEASE"});
    m_capture = m_root.root() + "/played.wav";
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
    m_keyboardBefore = keyboard_hooks();
    KeyboardHooks hooks = m_keyboardBefore;
    hooks.waitConfirm = [] { return WaitConfirm() == 1; };
    keyboard_hooks_install(hooks);
    // The shutdown question speaks through the hooks of the layers below the sound.
    m_soundBefore = sound_hooks_install({[](const char* msgid, bool breakable) { SayMessageOrSignal(msgid, breakable); },
                                         [](int signal) { BeepSignal(signal); }});
  }
  ~OtkKeyboardLoop() override
  {
    // A test that failed half-way still ends the step: every tested key, each surely read.
    for (int round = 0; round < 3 && m_step.valid() &&
                        m_step.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
         ++round) {
      for (uint16_t bit = 1; bit != 0; bit = uint16_t(bit << 1)) holdUntilRead(bit);
    }
    m_keys.release();
    if (m_step.valid()) finished(m_step);
    keyboard_hooks_install(m_keyboardBefore);
    sound_hooks_install(m_soundBefore);
    setenv("VOCAMOR_AUDIO", "null", 1);
  }

  void startStep()
  {
    m_step = run([] {
      otkKeyboardTest();
      return 1;
    });
    ASSERT_TRUE(m_reader.waitForLine("Нажмите все кнопки по очереди"));
  }

  // The notes played so far, a note held over several reads counted once.
  std::vector<int> notes() const
  {
    for (unsigned slot = 0; slot < 8; ++slot) {
      sWavData wav;
      if (!wav_read_file(capture_slot_path(m_capture, slot), wav)) continue;
      if (wav.format.nSamplesPerSec != kNoteRate || wav.format.nChannels != 1) continue;
      return notesIn(reinterpret_cast<const int16_t*>(wav.pcm.data()), wav.pcm.size() / 2);
    }
    return {};
  }

  // Holds a tested key alone until its note has sounded, then releases it.
  void single(uint16_t word, int note)
  {
    m_keys.press(word);
    EXPECT_TRUE(scripted_wait_until([&] {
      const std::vector<int> played = notes();
      return !played.empty() && played.back() == note;
    })) << std::hex << word << " " << ::testing::PrintToString(notes());
    m_keys.release();
  }

  // Presses the twelve tested keys alone, JoystickLeft last.
  void allTwelve()
  {
    const std::pair<uint16_t, int> keys[] = {{0x1, 19},  {0x8, 7},    {0x10, 0},    {0x40, 11},
                                             {0x80, 12}, {0x100, 2},  {0x200, 4},   {0x800, 14},
                                             {0x1000, 17}, {0x2000, 5}, {0x8000, 16}, {0x4, 9}};
    for (const auto& [word, note] : keys) single(word, note);
  }

  std::string m_capture;
  KeyboardHooks m_keyboardBefore;
  SoundHooks m_soundBefore;
  std::future<int> m_step;
};

}  // namespace

TEST_F(OtkKeyboardLoop, OnlyTestedKeysAloneCountAndTheTwelfthEndsTheStep)
{
  startStep();
  single(KBD_BIT_PLAY, 19);
  single(KBD_BIT_JOYSTICK_UP, 7);
  // Play again: its note sounds, but it does not count a second time.
  single(KBD_BIT_PLAY, 19);
  // JoystickLeft together with another key, and the keys outside the test.
  holdUntilRead(KBD_BIT_PLAY | KBD_BIT_JOYSTICK_LEFT);
  holdUntilRead(KBD_BIT_JOYSTICK_LEFT | KBD_BIT_FUNCTION);
  for (uint16_t untested : {KBD_BIT_BACKWARD, KBD_BIT_FORWARD, KBD_BIT_SOURCE_SPEED_DOWN, KBD_BIT_SOURCE_SPEED_UP})
    holdUntilRead(untested);
  const std::pair<uint16_t, int> rest[] = {{0x10, 0},    {0x40, 11},  {0x80, 12}, {0x100, 2},  {0x200, 4},
                                           {0x800, 14},  {0x1000, 17}, {0x2000, 5}, {0x8000, 16}};
  for (const auto& [word, note] : rest) single(word, note);
  // Every key but JoystickLeft alone: the step still waits for it.
  EXPECT_NE(m_step.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  single(KBD_BIT_JOYSTICK_LEFT, 9);
  EXPECT_EQ(finished(m_step), 1);

  EXPECT_EQ(notes(), (std::vector<int>{19, 7, 19, 0, 11, 12, 2, 4, 14, 17, 5, 16, 9}));
  EXPECT_EQ(spoken(), Ids{"text"});
}

TEST_F(OtkKeyboardLoop, TwentyIdleMinutesAskToSwitchOffAndARefusalWaitsAnother)
{
  // Twenty minutes of the test clock pass in a few seconds.
  clock_set_time_scale(200000);
  const uint32_t start = GetTickCount();
  startStep();
  ASSERT_TRUE(heard("SYSTEM_SHTDN"));
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  const uint32_t declined = GetTickCount();
  EXPECT_GE(declined - start, kIdleLimitMs);
  key(KBD_BIT_STOP);
  ASSERT_TRUE(heard("CANCELLED_1"));

  ASSERT_TRUE(heard("SYSTEM_SHTDN"));
  EXPECT_GE(GetTickCount() - declined, kIdleLimitMs) << "asked again before another twenty minutes";
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{});
  // Back to the usual pace while the question waits: the step notes the tick after the answer.
  clock_set_time_scale(20);
  key(KBD_BIT_PLAY);
  std::vector<std::string> calls;
  ASSERT_TRUE(scripted_wait_until([&calls] {
    for (std::string& call : cBoardJournal::instance().take()) calls.push_back(std::move(call));
    return !calls.empty();
  }));
  EXPECT_EQ(calls, std::vector<std::string>{"power_off"});

  // The board did not switch off: the step goes on to its end.
  allTwelve();
  EXPECT_EQ(finished(m_step), 1);
}
