// Helpers of the playback object's tests: an initialised audio library on a temporary device
// root with a scaled clock, MP3 fixtures of given lengths, scripted keys, and waits on the log.
#pragma once

#include "app/keyboard/kbd.h"
#include "platform/bass/tests/bass_test_support.h"
#include "platform/clock/clock.h"
#include "sound/player/cPlayFile3.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <regex>
#include <string>

namespace player_test {

// The held word whose key code is `key`: one key bit, or one key bit with Function.
inline uint16_t wordFor(int key)
{
  for (int bit = 0; bit < 15; ++bit) {
    const auto word = static_cast<uint16_t>(1u << bit);
    if (kbd_word_to_key(word) == key) return word;
    if (kbd_word_to_key(word | KBD_BIT_FUNCTION) == key) return word | KBD_BIT_FUNCTION;
  }
  ADD_FAILURE() << "no word for key " << key;
  return 0;
}

// Presses and releases the key of `key` as a key source does.
inline void tap(int key)
{
  cScriptedKeys keys;
  keys.press(wordFor(key));
  keys.release();
}

class cPlayerTest : public ::testing::Test {
protected:
  // Program time runs `timeScale` times faster than the host's clock.
  explicit cPlayerTest(unsigned timeScale = 10) : m_timeScale(timeScale) {}

  void SetUp() override
  {
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(m_timeScale);
    kbd_init();
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    m_root.makeDir("/Internal Card/fixtures");
  }
  void TearDown() override
  {
    unsetenv("VOCAMOR_TRANSCRIPT");
    cScriptedKeys().release();
    BASS_Free();
    clock_set_time_scale(1);
  }

  // A constant-bitrate MP3 of `seconds` at the device path "/Internal Card/fixtures/<name>".
  std::string mp3(const std::string& name, double seconds)
  {
    bass_test::makeTone(m_root.hostPath("/Internal Card/fixtures/" + name), seconds, 22050, 1, "-b:a 32k");
    return "/Internal Card/fixtures/" + name;
  }

  // Starts a transcript in the device root; the lines written to it so far.
  void startTranscript() { setenv("VOCAMOR_TRANSCRIPT", transcriptPath().c_str(), 1); }
  std::vector<std::string> transcript() const { return cTranscriptReader(transcriptPath()).allLines(); }

  unsigned m_timeScale;
  cTempDeviceRoot m_root;

private:
  std::string transcriptPath() const { return m_root.root() + "/transcript.txt"; }
};

// Waits until the log holds a line with `text`.
inline bool waitForLog(const cLogCapture& log, const std::string& text)
{
  return bass_test::waitFor([&] { return log.contains(text); });
}

// The seconds of the first log line that matches `prefix` followed by "<seconds>.<tenths>";
// -1 when none does.
inline double loggedSeconds(const cLogCapture& log, const std::string& prefix)
{
  const std::regex pattern(prefix + "(-?[0-9]+\\.[0-9])");
  for (const cLogCapture::Line& line : log.lines()) {
    std::smatch match;
    if (std::regex_search(line.text, match, pattern)) return std::stod(match[1]);
  }
  return -1;
}

}  // namespace player_test

namespace player_test {

// Runs a key script on its own thread while the play call runs on the test's thread; joins at
// the end of the scope. The script waits for log lines before each press.
class cKeyThread {
public:
  explicit cKeyThread(std::function<void()> script) : m_thread(std::move(script)) {}
  ~cKeyThread() { m_thread.join(); }
  cKeyThread(const cKeyThread&) = delete;
  cKeyThread& operator=(const cKeyThread&) = delete;

private:
  std::thread m_thread;
};

}  // namespace player_test
