// The recording steps with a recorder that writes a short MP3 (or fails): the codec set up for
// the source and put back as after a line-input recording, the recording played back whole
// whatever keys come, and no file left behind; the FM step's tuner at 106.20 MHz.
#include "app/keyboard/cPlayerEvents.h"
#include "connectivity/otk/otk_steps.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "platform/bass/tests/bass_test_support.h"
#include "sound/volume/cSoundBridge.h"
#include "storage/media/cMedia.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace otk_test;
using service_test::cBoardJournal;

namespace {

// Runs the FM and microphone steps on a thread of their own against fake board calls and a fake
// recorder. The fakes write to one board journal, so tuner, codec and recording can be compared as
// a single ordered list. A test prepares the fakes, starts the step, waits for the confirmation
// question and answers it with Play; finished() then gives 1 for a passed step and 0 for a failed
// one. Only after that are the journal, the recorder's calls and the temporary file examined.
std::atomic<int> g_tunerInit{1};
// Global because the fakes that read it capture nothing, and atomic because they run on the step's
// thread. The fixture's constructor resets both values, so a test must change them after that and
// before it starts the step.
std::atomic<int> g_phoneJack{0};

constexpr const char* kTemporaryRecording = "/Internal Card/RUNTIME/RECORDS/REC.tmp";

// What the recorder hook was asked, and what it answers.
struct sRecorderCall {
  std::string path;
  bool mono = false;
};

class OtkRecord : public cOtkTest {
protected:
  OtkRecord()
  {
    known({"PLAY", "RECORD_START", "INTERNAL_F"});
    g_tunerInit = 1;
    g_phoneJack = 0;
    m_root.makeDir("/Internal Card/RUNTIME/RECORDS");
    // Real MP3 data, made once per fixture and kept in memory. The fake recorder can then hand
    // over a file that the player really plays to its end.
    m_recording = bass_test::readFile(
        bass_test::makeTone(m_root.hostPath("/Internal Card/recording.mp3"), 10, 22050, 1, "-b:a 32k"));
    m_calls.fmradio_init = [] {
      cBoardJournal::instance().add("fmradio_init");
      return g_tunerInit.load();
    };
    m_calls.fmradio_config = [](int* config) {
      cBoardJournal::instance().add("fmradio_config " + std::to_string(config[0]) + " " + std::to_string(config[1]));
    };
    m_calls.fmradio_setfreq = [](unsigned short frequency) {
      cBoardJournal::instance().add("fmradio_setfreq " + std::to_string(frequency));
      return frequency;
    };
    m_calls.audio_IsPhoneJack = [] { return g_phoneJack.load(); };
    m_calls.audio_IsLineInJack = [] { return 0; };
    m_calls.audio_SelectRecord = [](int input) {
      cBoardJournal::instance().add("audio_SelectRecord " + std::to_string(input));
      return 1;
    };
    m_calls.audio_SetPassThrough = [](int on) {
      cBoardJournal::instance().add("audio_SetPassThrough " + std::to_string(on));
      return 1;
    };
    m_calls.audio_SetVolumeSpk = [](int, int) {
      cBoardJournal::instance().add("audio_SetVolumeSpk");
      return 1;
    };
    m_calls.audio_SetVolumeHP = [](int, int) {
      cBoardJournal::instance().add("audio_SetVolumeHP");
      return 1;
    };
    // The codec reached through the sound layer is the same board.
    sound_bridge_install(&cBoardCtl::getInstance(true));
    // The media list as the USB step's enumeration leaves it: removable media only.
    cMedia::findFirstRemovable(false, true, true);
    // Drops what the set-up itself journalled. The tests compare the journal from its first entry,
    // so a leftover call would shift the whole list.
    cBoardJournal::instance().take();
  }
  // The bridge is global and would otherwise still point at this fixture's board in the next test.
  ~OtkRecord() override { sound_bridge_install(nullptr); }

  // Installs a recorder that writes the MP3 and answers `result`.
  void recorder(int result)
  {
    OtkHooks hooks;
    hooks.recordDefaultInput = [this, result](const std::string& path, bool mono) {
      {
        // The lock covers just the list, which the step's thread fills and the test's thread
        // reads.
        std::lock_guard<std::mutex> lock(m_callsLock);
        m_recorderCalls.push_back({path, mono});
      }
      // This entry is the marker afterRecording() searches for. It is added before the recorder
      // returns, so whatever the step does to the codec next comes behind it.
      cBoardJournal::instance().add("recorded");
      // The file is written even when the answer is a failure, so that the failure test has
      // something whose deletion it can check.
      m_root.writeFile(path, m_recording);
      return result;
    };
    // The installed hook uses this fixture, so a test has to collect its step with finished()
    // before the fixture goes away.
    otk_hooks().install(hooks);
  }

  std::vector<sRecorderCall> recorderCalls()
  {
    std::lock_guard<std::mutex> lock(m_callsLock);
    return m_recorderCalls;
  }

  // The board calls right after the recording, as many as `count` (the playback may follow).
  static std::vector<std::string> afterRecording(const std::vector<std::string>& calls, size_t count)
  {
    const auto marker = std::find(calls.begin(), calls.end(), "recorded");
    if (marker == calls.end()) return {};
    // The count is cut to what is there. With 10 entries and the marker at index 7 only 2 follow,
    // so asking for 4 returns 2 and the comparison fails instead of reading past the end.
    return {marker + 1, marker + 1 + std::min<ptrdiff_t>(ptrdiff_t(count), calls.end() - marker - 1)};
  }

  std::string m_recording;
  std::mutex m_callsLock;
  std::vector<sRecorderCall> m_recorderCalls;
  cLogCapture m_log;
};

// The codec as a line-input recording leaves it: volumes pushed, pass-through off, record
// input 1 (the later pass-through offs find it off already).
const std::vector<std::string> kClosingCodec = {"audio_SetVolumeSpk", "audio_SetVolumeHP", "audio_SetPassThrough 0",
                                                "audio_SelectRecord 1"};
// After the microphone pass-through was off already: only the volumes and the record input.
const std::vector<std::string> kClosingCodecMic = {"audio_SetVolumeSpk", "audio_SetVolumeHP", "audio_SelectRecord 1"};

}  // namespace

TEST_F(OtkRecord, FmStepRecordsTheRadioAndPlaysItBackWhole)
{
  recorder(0);
  auto result = run([] { return OtkTestFm(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  // Keys during the playback are taken and ignored.
  ASSERT_TRUE(m_reader.waitForLine(std::string("file ") + kTemporaryRecording));
  // Sent only after the transcript shows the file playing; earlier, the confirmation question or
  // the recording could have met these keys.
  key(KBD_BIT_STOP);
  key(KBD_BIT_JOYSTICK_RIGHT);
  EXPECT_EQ(finished(result), 1);

  EXPECT_EQ(spoken(), (Ids{"CONFIRM_PLEASE", "RECORD_START", "PLAY", "file"}));
  const std::vector<sRecorderCall> calls = recorderCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, kTemporaryRecording);
  EXPECT_FALSE(calls[0].mono);
  // Result 4 is logged when the playback reaches its end. Finding it, and no result 3, shows that
  // Stop and JoystickRight did not cut the playback short.
  EXPECT_TRUE(m_log.contains("return PlayResult=4")) << "the playback did not run to its end";
  EXPECT_FALSE(m_log.contains("return PlayResult=3"));
  EXPECT_FALSE(m_root.exists(kTemporaryRecording));

  const std::vector<std::string> board = cBoardJournal::instance().take();
  // The tuner takes hundredths of a megahertz, so 106.20 MHz is 10620. Pass-through goes on before
  // the recording starts, and the tuner is set before the codec.
  const std::vector<std::string> before = {"fmradio_init",       "fmradio_config 1 1", "fmradio_setfreq 10620",
                                           "audio_SetVolumeSpk", "audio_SetVolumeHP",  "audio_SelectRecord 1",
                                           "audio_SetPassThrough 1", "recorded"};
  // Fatal on purpose: with a shorter journal, begin() + before.size() below would run past its
  // end.
  ASSERT_GE(board.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(board.begin(), board.begin() + before.size()), before);
  EXPECT_EQ(afterRecording(board, kClosingCodec.size()), kClosingCodec);
}

TEST_F(OtkRecord, FmStepWithHeadphonesUsesTheExternalAntenna)
{
  recorder(0);
  g_phoneJack = 1;
  auto result = run([] { return OtkTestFm(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 1);
  const std::vector<std::string> board = cBoardJournal::instance().take();
  // Only the first configuration value differs from the run without headphones, 0 in place of 1.
  // The position in the journal is left to the test above.
  EXPECT_NE(std::find(board.begin(), board.end(), "fmradio_config 0 1"), board.end()) << ::testing::PrintToString(board);
}

TEST_F(OtkRecord, FmStepEndsWhenTheTunerFails)
{
  recorder(0);
  g_tunerInit = 0;
  auto result = run([] { return OtkTestFm(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(spoken(), (Ids{"CONFIRM_PLEASE", "INTERNAL_F", "ERROR", "1_2"}));
  EXPECT_TRUE(recorderCalls().empty());
  // A tuner that answers 0 stops the step at once: it is not configured, the codec is not touched
  // and the recorder is not asked.
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"fmradio_init"});
}

TEST_F(OtkRecord, MicStepRecordsAMonoSourceFromTheMicrophone)
{
  recorder(0);
  auto result = run([] { return OtkTestMic(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 1);

  EXPECT_EQ(spoken(), (Ids{"CONFIRM_PLEASE", "RECORD_START", "PLAY", "file"}));
  const std::vector<sRecorderCall> calls = recorderCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, kTemporaryRecording);
  EXPECT_TRUE(calls[0].mono);
  EXPECT_FALSE(m_root.exists(kTemporaryRecording));
  const std::vector<std::string> board = cBoardJournal::instance().take();
  // The microphone needs no tuner and no volume calls beforehand: pass-through goes off first,
  // then record input 0 is chosen. Afterwards the input must be back at 1.
  const std::vector<std::string> before = {"audio_SetPassThrough 0", "audio_SelectRecord 0", "recorded"};
  ASSERT_GE(board.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(board.begin(), board.begin() + before.size()), before);
  EXPECT_EQ(afterRecording(board, kClosingCodecMic.size()), kClosingCodecMic);
}

namespace {

// The mono flag does double duty: it is what the recorder must be asked for, and it selects the
// closing codec calls to expect.
struct sFailedCase {
  const char* name;
  int (*step)();
  bool mono;
};

class OtkRecordFailed : public OtkRecord, public ::testing::WithParamInterface<sFailedCase> {};

}  // namespace

TEST_P(OtkRecordFailed, AFailedRecordingIsDeletedAndFailsTheStep)
{
  // 5 is simply a non-zero answer; the passing tests use 0.
  recorder(5);
  // Copied to a local first, so that the step's thread gets a plain function pointer and never has
  // to call GetParam().
  int (*step)() = GetParam().step;
  auto result = run([step] { return step(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 0);
  // PLAY is missing: a failed recording goes straight to the error without a playback.
  EXPECT_EQ(spoken(), (Ids{"CONFIRM_PLEASE", "RECORD_START", "ERROR"}));
  const std::vector<sRecorderCall> calls = recorderCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mono, GetParam().mono);
  EXPECT_FALSE(m_root.exists(kTemporaryRecording));
  // The codec has to be put back after a failure exactly as after a success, hence the same two
  // lists.
  const std::vector<std::string>& closing = GetParam().mono ? kClosingCodecMic : kClosingCodec;
  EXPECT_EQ(afterRecording(cBoardJournal::instance().take(), closing.size()), closing);
}

INSTANTIATE_TEST_SUITE_P(OtkRecord, OtkRecordFailed,
                         ::testing::Values(sFailedCase{"Fm", &OtkTestFm, false}, sFailedCase{"Mic", &OtkTestMic, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OtkRecord, WithoutTheRecorderTheStepFails)
{
  // No recorder() call here: the hooks are empty, as the previous fixture's destructor leaves
  // them. The step still announces the recording and then fails with the same speech as a recorder
  // that answers an error.
  auto result = run([] { return OtkTestMic(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(spoken(), (Ids{"CONFIRM_PLEASE", "RECORD_START", "ERROR"}));
}
