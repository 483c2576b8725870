// Speaking a phrase on the speech channel: how chunks are grouped into tasks, what the
// transcript shows, and how keys, speed changes and bad clips end a phrase.
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"

#include "app/settings/cSettingsRuntime.h"
#include "app/text/cu_convert.h"
#include "keyhub/btnhub.h"
#include "platform/audio/wav_file.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* const kLongText =
    "Это длинный текст, который читается несколько секунд, чтобы клавиша успела прервать "
    "его чтение. Он продолжается ещё одним предложением, и ещё одним, и ещё одним.";

// Every device open is one task; the opener notes how many transcript lines had been written
// by then, which shows where one task ended and the next began.
struct sTaskLog {
  // Taken both by the opener when it adds an entry and by the test when it copies the list.
  std::mutex lock;
  std::string transcriptPath;
  std::vector<size_t> linesAtOpen;
  // The opener that was installed before; countingOpen passes each call on to it, and TearDown
  // puts it back.
  SpeechWaveOpen previous = nullptr;
};
// Global because the opener is a plain function and has no fixture to reach its data through.
sTaskLog g_tasks;

// A file that doesn't exist yet counts as 0 lines, which is what the first task of a test can
// meet.
size_t countLines(const std::string& path)
{
  std::ifstream file(path);
  size_t lines = 0;
  for (std::string line; std::getline(file, line);)
    ++lines;
  return lines;
}

// Notes the line count before the real open, so the entry covers what was written up to that
// moment. The lock is released before the call is passed on.
MMRESULT countingOpen(HWAVEOUT* device, const WAVEFORMATEX* format, DWORD_PTR callback,
                      DWORD_PTR instance)
{
  {
    std::lock_guard<std::mutex> guard(g_tasks.lock);
    g_tasks.linesAtOpen.push_back(countLines(g_tasks.transcriptPath));
  }
  return g_tasks.previous(device, format, callback, instance);
}

// Sends speech to a capture file and the transcript to a text file under a temporary root, so that
// tests can check order, task boundaries and sounding time without a sound device.
class PhraseFlush : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_transcript = m_root.root() + "/transcript.txt";
    m_capture = m_root.root() + "/speech.wav";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
    g_tasks.transcriptPath = m_transcript;
    g_tasks.previous = cSoundChannelLockStatic::setWaveOpen(countingOpen);
    // The program starts BASS before anything speaks; clips are decoded through it.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));

    m_clip = phrase_make_mp3_clip(m_root.root(), 2000, true);
    m_plainClip = phrase_make_mp3_clip(m_root.root(), 500, false);
    ASSERT_FALSE(m_clip.empty());
    ASSERT_FALSE(m_plainClip.empty());
    cPhraseMsgDb db(m_root.hostPath(MSGDB_DEVICE_PATH));
    db.addClip("MSGID_TONE", "тон", m_clip);
    db.addClip("MSGID_BEEP", "сигнал", m_plainClip);
    // A long clip marked invalid under a very short word: if the clip were played by mistake, the
    // length of the captured sound would show it.
    db.addClip("MSGID_YES", "да", m_clip, true);
    db.addText("MSGID_SILENCE", "");
    db.addText("MSGID_WORD", "слово");
    phrase_set_narrator_select(1);
  }

  void TearDown() override
  {
    cSoundChannelLockStatic::setWaveOpen(g_tasks.previous);
    BASS_Free();
  }

  std::vector<size_t> tasks()
  {
    std::lock_guard<std::mutex> guard(g_tasks.lock);
    return g_tasks.linesAtOpen;
  }

  std::vector<std::string> lines() const { return cTranscriptReader(m_transcript).allLines(); }

  // Seconds of speech captured so far.
  double capturedSeconds() const
  {
    sWavData wav;
    // A capture that can't be read counts as no speech, so a test may ask before anything has
    // sounded.
    if (!wav_read_file(m_capture, wav))
      return 0;
    // Two bytes make one sample at 22050 samples a second: 88200 bytes are 44100 samples, or 2
    // seconds.
    return wav.pcm.size() / 2 / 22050.0;
  }

  // Flushes a phrase built by `fill` on a thread of its own (a phrase belongs to the thread
  // that built it), so that the test can press keys meanwhile.
  std::future<int> flushAsync(int mode, std::function<void(cComplexPhrase&)> fill)
  {
    // The launch policy forces a new thread instead of running the work at get(). Mode and fill
    // are captured by value because this function returns while the thread may still need them.
    return std::async(std::launch::async, [mode, fill] {
      cComplexPhrase phrase(mode);
      fill(phrase);
      return phrase.flush(2);
    });
  }

  cTempDeviceRoot m_root;
  std::string m_transcript;
  std::string m_capture;
  std::string m_clip;
  std::string m_plainClip;
};

TEST_F(PhraseFlush, ConsecutiveTextsAndClipsAreOneTaskEachAndTheTranscriptKeepsTheirOrder)
{
  cComplexPhrase phrase(0);
  phrase.appendText("первый");
  phrase.appendMessage("MSGID_WORD");
  phrase.appendMessage("MSGID_TONE");
  phrase.appendMessage("MSGID_BEEP");
  phrase.appendText("последний");
  phrase.appendPause();
  EXPECT_EQ(1, phrase.flush(2));
  // A phrase that was spoken to its end is left empty.
  EXPECT_TRUE(phrase.chunks().empty());
  EXPECT_EQ((std::vector<std::string>{"text первый", "MSGID_WORD слово", "MSGID_TONE тон",
                                      "MSGID_BEEP сигнал", "text последний", "silence"}),
            lines());
  // Synthesis of two items, both clips joined into one playback, synthesis of two items.
  EXPECT_EQ((std::vector<size_t>{0, 2, 4}), tasks());
}

TEST_F(PhraseFlush, EmptyPhraseSpeaksNothingAndReportsDone)
{
  cComplexPhrase phrase(0);
  EXPECT_EQ(1, phrase.flush(2));
  EXPECT_TRUE(tasks().empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(PhraseFlush, IdWithoutRowSpeaksTheMissingIdText)
{
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_NOWHERE");
  EXPECT_EQ(1, phrase.flush(2));
  EXPECT_EQ((std::vector<std::string>{
                "MSGID_NOWHERE Сообщение с идентификатором. MSGID_NOWHERE. не найдено."}),
            lines());
  EXPECT_GT(capturedSeconds(), 0.5);
}

TEST_F(PhraseFlush, NarratorClipIsPlayedUnlessMarkedInvalid)
{
  // The valid clip is a 2 s tone (1.6 s at the default rate of 124 %); "да" is a short word.
  cComplexPhrase valid(0);
  valid.appendMessage("MSGID_TONE");
  EXPECT_EQ(1, valid.flush(2));
  // The capture keeps growing over the test, so the length of the second phrase is found by
  // subtracting this value.
  const double clipSeconds = capturedSeconds();
  EXPECT_NEAR(2.0 / 1.24, clipSeconds, 0.2);

  cComplexPhrase invalid(0);
  invalid.appendMessage("MSGID_YES");
  EXPECT_EQ(1, invalid.flush(2));
  const double wordSeconds = capturedSeconds() - clipSeconds;
  EXPECT_GT(wordSeconds, 0.05);
  EXPECT_LT(wordSeconds, 1.0);
  EXPECT_EQ((std::vector<std::string>{"MSGID_TONE тон", "MSGID_YES да"}), lines());
}

TEST_F(PhraseFlush, BadClipHeaderEndsThePhraseWithNothingOfItsRunPlayed)
{
  // sizeByte is both the last size byte of the header and the number of zeros after it, so the tag
  // is as long as it declares as long as sizeByte is below 0x80.
  auto withHeader = [](uint8_t flags, uint8_t sizeByte) {
    std::string clip = "ID3";
    // The brace list gives a string of exactly these characters; a quoted literal would end at its
    // first zero byte.
    clip += std::string{'\x04', '\x00', static_cast<char>(flags), 0, 0, 0, static_cast<char>(sizeByte)};
    return clip + std::string(sizeByte, '\0') + std::string("\xFF\xF3\x40\xC4", 4);
  };
  // 0x90 has its top bit set and is refused as a size byte. The last clip declares 32 bytes of
  // tag, so its audio would start at 42, but it is cut to 20.
  struct Case {
    std::string clip;
    const char* error;
  } cases[] = {
      {withHeader(0x40, 0), "MSGID_ID3V2_EXTENDED_NOT_IMPLEMENTED"},
      {withHeader(0x80, 0), "MSGID_BAD_ID3V2_FLAGS"},
      {withHeader(0, 0x90), "MSGID_NO_ID3V2_TAG"},
      {"RIFF....WAVEfmt ", "MSGID_NO_ID3V2_TAG"},
      {withHeader(0, 0x20).substr(0, 20), "UNEXPECTED_END_OF_DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    cComplexPhrase phrase(0);
    phrase.appendText("до");
    phrase.appendMessage("MSGID_BEEP");
    // The length is given in 16-bit units. All the clips have an even size, so halving loses
    // nothing.
    phrase.appendBlob(c.clip.data(), c.clip.size() / 2);
    phrase.appendText("после");
    // The beep has a good header but shares a run with the bad clip, so it must stay silent as
    // well.
    EXPECT_EQ(0, phrase.flush(2));
    EXPECT_EQ(c.error, phrase.errorText());
  }
  // Each time only the text before the run sounded (its task may still be playing).
  EXPECT_EQ(0, cSoundChannelLockStatic::instance().WaitFinish());
  // One line and one task for each case: neither the beep nor the closing text left a trace.
  EXPECT_EQ(std::vector<std::string>(std::size(cases), "text до"), lines());
  EXPECT_EQ(std::size(cases), tasks().size());
}

TEST_F(PhraseFlush, BreakKeyDuringTheTaskEndsThePhrase)
{
  auto result = flushAsync(0, [](cComplexPhrase& p) { p.appendText(kLongText); });
  // Waits until the text is in the transcript, so that the key falls into the running task and not
  // before it.
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("text "));
  btnhub_dispatch_scancode(0x1000);  // Stop
  ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(0, result.get());
  // The whole text is about 7 s long; a break stops within the buffers already queued.
  EXPECT_LT(capturedSeconds(), 1.0);
}

TEST_F(PhraseFlush, KeyQueuedBeforeFlushBreaksAtTheFirstChunk)
{
  cLogCapture log;
  cComplexPhrase phrase(0);
  phrase.appendText("не прозвучит");
  // The append above already made the phrase listen, which is why a key pressed before flush isn't
  // lost.
  btnhub_dispatch_scancode(0x20);  // Forward, queued for the filled phrase
  EXPECT_EQ(0, phrase.flush(2));
  EXPECT_TRUE(log.contains("cComplexPhrase::checkBreak: Break by scancode 00000020"));
  EXPECT_TRUE(log.contains("BREAK IN cComplexPhrase::flush() by scancode"));
  // The break is found before the first chunk starts, so there is neither a transcript line nor an
  // opened device.
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(tasks().empty());
}

// Mode 1 flushes to the end: the same scan code that ends a phrase of mode 0 leaves this one at
// result 1.
TEST_F(PhraseFlush, UnbreakablePhraseIgnoresKeysDuringItsTask)
{
  clock_set_time_scale(4);
  auto result = flushAsync(1, [](cComplexPhrase& p) { p.appendText("не прерывается клавишей"); });
  ASSERT_TRUE(cTranscriptReader(m_transcript).waitForLine("text "));
  btnhub_dispatch_scancode(0x1000);
  EXPECT_EQ(1, result.get());
}

TEST_F(PhraseFlush, SpeedChangeDuringTheOnlyTaskRepeatsThePhraseAtTheNewRate)
{
  clock_set_time_scale(4);
  EnableInterceptScancodes(1);
  // Sets a known starting rate, so that one step up must give 8 below.
  cSettingsRuntime::getInstance(true)->setInt("rate_aloud", 7, true);
  auto result = flushAsync(0, [](cComplexPhrase& p) { p.appendText(kLongText); });
  cTranscriptReader reader(m_transcript);
  ASSERT_TRUE(reader.waitForLine("text "));
  SoundChannelSpeedKey(+1);
  ASSERT_TRUE(reader.waitForLine("text ")) << "the phrase is heard again from its start";
  ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(60)));
  EXPECT_EQ(1, result.get());
  EXPECT_EQ(8, cSettingsRuntime::getInstance(true)->getInt("rate_aloud", 7));
  // One line for each time the text was started: at the old rate and again at the new one.
  EXPECT_EQ(2u, lines().size());
}

TEST_F(PhraseFlush, SecretPhraseIsMaskedInTheLogAndTranscript)
{
  cLogCapture log;
  cComplexPhrase phrase(0);
  phrase.setSecret(true);
  phrase.appendText("qwerty123");
  EXPECT_EQ(1, phrase.flush(2));
  EXPECT_TRUE(log.contains("cComplexPhrase::_flush: ***"));
  EXPECT_TRUE(log.contains("BABILE_readText: phrase '***' start..."));
  // Looks for part of the word, so that a shortened copy in any log line would be found too.
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.text.find("qwerty")) << line.text;
  // The mask replaces the whole line, including the "text " that starts the line of an ordinary
  // text.
  EXPECT_EQ(std::vector<std::string>{"***"}, lines());
}

TEST_F(PhraseFlush, UnlockedPhraseReportsDoneAndKeepsItsChunks)
{
  cComplexPhrase phrase(0);
  phrase.setUnlocked(true);
  phrase.appendText("остаётся");
  // Even with a key pressed beforehand, an unlocked phrase returns 1, and its chunk stays where a
  // spoken phrase would have been emptied.
  btnhub_dispatch_scancode(0x1);
  EXPECT_EQ(1, phrase.flush(2));
  EXPECT_EQ(1u, phrase.chunks().size());
}

}  // namespace
