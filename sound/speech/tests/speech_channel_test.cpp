// The speech channel's tasks as they are heard: synthesised and recorded speech reaches the
// device at the set rate and volume, the transcript follows what sounds, and keys, speed
// changes and a missing device end a task with their results.
#include "speech_fixture.h"

#include "keyhub/btnhub.h"
#include "platform/clock/clock.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

const char* const kSentence = "Это проверочная фраза для измерения длины речи.";
const char* const kLongText =
    "Это длинный текст, который читается много секунд, чтобы клавиша успела прервать его чтение. "
    "Он продолжается ещё одним предложением, и ещё одним, и ещё одним, и ещё одним, и ещё одним.";

using SpeechChannel = SpeechFixture;

// Empty and null texts return 0, the result of a finished task, so callers need not treat them as
// errors.
TEST_F(SpeechChannel, EmptyTextHandsOverNothing)
{
  EXPECT_EQ(0, channel().StartSynthTask("", {"text never"}));
  EXPECT_EQ(0, channel().StartSynthTask(nullptr, {"text never"}));
  EXPECT_EQ(0, channel().WaitFinish());
  EXPECT_EQ(0, g_openSwitch.opens.load()) << "no device is opened for an empty text";
  EXPECT_TRUE(transcriptLines().empty());
}

TEST_F(SpeechChannel, SynthesisIsAudibleAndItsLengthFollowsTheRate)
{
  clock_set_time_scale(10);
  struct Case {
    int rate;
    int percent;
  };
  // Rate 5 has to come first: its measured length is the reference for the cases after it.
  const Case cases[] = {{5, 100}, {0, 50}, {10, 173}, {15, 300}};
  double normalLength = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    settings().setInt("rate_aloud", c.rate, true);
    // Captured samples add up over the cases, so this mark separates the current case from the
    // earlier ones.
    const size_t before = capturedCount();
    ASSERT_EQ(0, speak(kSentence, {"text rate " + std::to_string(c.rate)}));
    const std::vector<int16_t> samples = captured();
    const double length = double(samples.size() - before);
    EXPECT_GT(rms(samples, before), 300.0) << "speech is not silent";
    if (c.rate == 5) {
      normalLength = length;
      EXPECT_GT(length, 22050.0) << "the sentence lasts over a second";
      continue;
    }
    // If the sentence takes 44100 samples at rate 5, then 50 per cent should give 88200 and 300
    // per cent 14700, each within a tenth.
    EXPECT_NEAR(normalLength * 100.0 / c.percent, length, 0.1 * normalLength * 100.0 / c.percent);
  }
  EXPECT_EQ((std::vector<std::string>{"text rate 5", "text rate 0", "text rate 10", "text rate 15"}),
            transcriptLines());
}

// A key of set A must end the task with 1 and silence the sound that is already queued, not just
// stop further synthesis.
TEST_F(SpeechChannel, TaskKeyStopsTheTaskWithinOneBuffer)
{
  ASSERT_EQ(0, channel().StartSynthTask(kLongText, {"text long"}));
  // WaitFinish blocks until the task ends, so it runs on another thread while this one presses the
  // key.
  auto finished = std::async(std::launch::async, [this] { return channel().WaitFinish(); });
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("text long"));
  // The transcript line shows that a buffer was handed over; this second wait makes sure that
  // sound has been captured before the key is pressed.
  ASSERT_TRUE(scripted_wait_until([this] { return capturedCount() > 0; }));
  const size_t atPress = capturedCount();
  btnhub_dispatch_scancode(0x1);
  ASSERT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(1, finished.get());
  // A second call gives the same result, so the 1 is stored with the task and was not just the
  // first waiter being interrupted.
  EXPECT_EQ(1, channel().WaitFinish()) << "the task itself ended by the key";
  // 2 x 2048 samples are about 0.19 seconds at 22050 Hz, far less than the rest of the long text.
  EXPECT_LE(capturedCount() - atPress, size_t{2 * 2048}) << "queued buffers are discarded at once";
}

TEST_F(SpeechChannel, KeyKindDecidesWhichKeysBreakATask)
{
  clock_set_time_scale(4);
  struct Case {
    int keyKind;
    int code;
    int expected;
  };
  const Case cases[] = {
      {0, 0x1, 1},      // Play is in set A
      {0, 0x8040, 0},   // Function+Right is not
      {2, 0x8040, 1},   // but it is in set B, document reading
      {3, 0x2000, 1},   // Plus is in set C, keyboard help
      {1, 0x1, 0},      // kind 1 is never broken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.keyKind << " code " << std::hex << c.code);
    channel().setKeyKind(c.keyKind);
    // The line is different for each case, so the wait below cannot be satisfied by a line from an
    // earlier case.
    const std::string line = "text kind " + std::to_string(c.keyKind) + " " + std::to_string(c.code);
    ASSERT_EQ(0, channel().StartSynthTask(kSentence, {line}));
    auto finished = std::async(std::launch::async, [this] { return channel().WaitFinish(); });
    ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine(line));
    // Pressed after the line appears, when the task is already sounding. The cases that expect 0
    // then play the sentence to its end.
    btnhub_dispatch_scancode(c.code);
    EXPECT_EQ(c.expected, finished.get());
  }
}

// Follows a speed key through its steps: the running task ends with 2, new tasks are refused with
// 2 while the change is pending, and applySpeed stores the new rate and clears the pending state.
TEST_F(SpeechChannel, SpeedChangeBreaksTheTaskWithTwo)
{
  channel().phraseLock();  // as a speaking phrase holds it
  EnableInterceptScancodes(1);
  ASSERT_EQ(0, channel().StartSynthTask(kLongText, {"text long"}));
  auto finished = std::async(std::launch::async, [this] { return channel().WaitFinish(); });
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("text long"));
  // The key is handled on a thread of its own, because this one holds the phrase lock.
  std::thread([] { SoundChannelSpeedKey(+1); }).join();

  ASSERT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(2, finished.get());
  EXPECT_TRUE(channel().speedChangePending());
  EXPECT_EQ(2, channel().StartSynthTask(kSentence)) << "no task starts while the change is pending";
  EXPECT_EQ("<none>", storedSetting("rate_aloud")) << "the phrase applies the change, not the key";

  channel().applySpeed(false);
  EXPECT_FALSE(channel().speedChangePending());
  // Nothing was stored before, so the step of +1 starts from the default index 7 of rate_aloud and
  // gives 8.
  EXPECT_EQ("8", storedSetting("rate_aloud"));
  channel().phraseUnlock();
  EXPECT_EQ(0, speak("Снова.")) << "the channel speaks again after the change";
}

// The program's shutdown: the task under way breaks off and its device is closed by the time
// shutdown returns; the channel then refuses every task without opening a device.
TEST_F(SpeechChannel, ShutdownEndsTheTaskUnderWayAndClosesItsDevice)
{
  ASSERT_EQ(0, channel().StartSynthTask(kLongText, {"text long"}));
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("text long"));
  ASSERT_TRUE(scripted_wait_until([this] { return capturedCount() > 0; }));
  // The handle is kept here because the channel drops its own when the task's resources are
  // released.
  const HWAVEOUT device = g_openSwitch.last;
  DWORD volume = 0;
  // waveOutGetVolume serves as a probe: it succeeds on an open handle and reports an invalid one
  // after the device is closed.
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutGetVolume(device, &volume)) << "the task's device is open";
  const size_t atShutdown = capturedCount();

  // Shutdown runs on another thread so that the assertion below can put a limit of ten seconds on
  // it.
  auto stopped = std::async(std::launch::async, [this] { channel().shutdown(); });
  ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutGetVolume(device, &volume)) << "the device is closed";
  EXPECT_LE(capturedCount() - atShutdown, size_t{2 * 2048}) << "the text was broken off";
  EXPECT_FALSE(channel().speedChangePending());

  // The count is taken after shutdown; it must not move, which shows that the refused tasks never
  // got as far as the device.
  const int opens = g_openSwitch.opens;
  EXPECT_EQ(3, channel().StartSynthTask(kSentence));
  EXPECT_EQ(3, channel().WaitFinish());
  EXPECT_EQ(opens, g_openSwitch.opens.load());
}

// With no device, workerTaskPrepare returns before it makes the sonic stream. OnAudioSamples then
// refuses the first block, synthMore returns 0 and, with no break reason, the task ends with 3.
TEST_F(SpeechChannel, DeviceFailureGivesThreeAndTheNextTaskWorks)
{
  g_openSwitch.fail = true;
  EXPECT_EQ(3, speak(kSentence, {"text lost"}));
  EXPECT_TRUE(m_log.contains("cSoundChannelLockStatic::workerTaskPrepare-"));
  EXPECT_EQ(0u, capturedCount());

  // The device is opened anew for each task, so one failure does not carry over to the next.
  g_openSwitch.fail = false;
  EXPECT_EQ(0, speak("Слово.", {"text heard"}));
  EXPECT_GT(rms(captured()), 300.0);
  EXPECT_EQ((std::vector<std::string>{"text heard"}), transcriptLines()) << "a task that never sounds writes nothing";
}

TEST_F(SpeechChannel, ClipPlaysAtTheRateAndRelativeVolume)
{
  clock_set_time_scale(10);
  const std::string clip = phrase_make_mp3_clip(m_root.root(), 1000, false);
  ASSERT_FALSE(clip.empty());
  struct Case {
    int rate;
    int volume;
    double lengthFactor;
    double gain;
  };
  // A volume of -6 gives 10^-0.3 = 0.501 and +6 gives 1.995; -9 is clamped to -6 and must sound
  // the same. Rate 15 is 300 per cent, so 22050 samples shrink to 7350.
  const Case cases[] = {{5, 0, 1.0, 1.0}, {5, -6, 1.0, 0.501}, {5, -9, 1.0, 0.501}, {5, 6, 1.0, 1.995}, {15, 0, 1 / 3.0, 1.0}};
  double normalRms = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " volume " << c.volume);
    settings().setInt("rate_aloud", c.rate, true);
    settings().setInt("rel_narr_vol", c.volume, true);
    const size_t before = capturedCount();
    ASSERT_EQ(0, channel().StartPlayTask(clip.data(), clip.size(), {"clip"}));
    ASSERT_EQ(0, channel().WaitFinish());
    const std::vector<int16_t> samples = captured();
    const double length = double(samples.size() - before);
    EXPECT_NEAR(22050 * c.lengthFactor, length, 0.1 * 22050 * c.lengthFactor);
    const double level = rms(samples, before);
    // The first case plays at volume 0, and its level is what the other gains are measured
    // against.
    if (normalRms == 0)
      normalRms = level;
    EXPECT_NEAR(c.gain, level / normalRms, 0.1 * c.gain);
  }
}

TEST_F(SpeechChannel, ClipCutByAKeyReportsTheKey)
{
  // Eight seconds would be 176400 samples at the normal rate; the limit of 88200 checked at the
  // end is half of that.
  const std::string clip = phrase_make_mp3_clip(m_root.root(), 8000, false);
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(0, channel().StartPlayTask(clip.data(), clip.size(), {"clip"}));
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("clip"));
  btnhub_dispatch_scancode(0x1000);
  EXPECT_EQ(1, channel().WaitFinish());
  EXPECT_LT(capturedCount(), size_t{22050 * 4});
}

// BASS makes no stream from these bytes, so runPlayTask returns early. The flush in finishSonic
// then finds no samples, no buffer is queued, and the transcript stays empty.
TEST_F(SpeechChannel, UndecodableClipEndsSilentlyWithZero)
{
  const std::string junk(400, '\x5a');
  EXPECT_EQ(0, channel().StartPlayTask(junk.data(), junk.size(), {"clip junk"}));
  EXPECT_EQ(0, channel().WaitFinish());
  EXPECT_EQ(0u, capturedCount());
  EXPECT_TRUE(transcriptLines().empty());
}

}  // namespace
