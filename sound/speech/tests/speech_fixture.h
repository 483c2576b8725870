// A speech channel under test: a fresh device root (settings in its books2.db), the wave
// output captured to a WAV file, the transcript in a file, BASS ready to decode clips, and
// helpers to measure what was heard.
#pragma once

#include "app/settings/cSettingsRuntime.h"
#include "platform/bass/bass.h"
#include "sound/signals/tests/signal_test_support.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Counts device opens, keeps the last device opened, and can make opens fail, as a missing
// sound device would.
struct sOpenSwitch {
  std::atomic<int> opens{0};
  std::atomic<bool> fail{false};
  std::atomic<HWAVEOUT> last{nullptr};
  SpeechWaveOpen real = nullptr;
};
inline sOpenSwitch g_openSwitch;

inline MMRESULT switched_wave_open(HWAVEOUT* device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance)
{
  ++g_openSwitch.opens;
  if (g_openSwitch.fail)
    return MMSYSERR_NODRIVER;
  const MMRESULT result = g_openSwitch.real(device, format, callback, instance);
  if (result == MMSYSERR_NOERROR)
    g_openSwitch.last = *device;
  return result;
}

class SpeechFixture : public ::testing::Test {
protected:
  SpeechFixture()
  {
    m_transcript = m_root.root() + "/transcript.txt";
    m_capture = m_root.root() + "/speech.wav";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
    BASS_Init(0, 22050, 0, nullptr, nullptr);
    g_openSwitch.real = cSoundChannelLockStatic::setWaveOpen(switched_wave_open);
  }
  // Leaves the channel idle, so that nothing still sounds while the process ends.
  ~SpeechFixture() override
  {
    while (channel().WaitFinish() == 2)
      channel().applySpeed(false);
    channel().stopSpeedWorker();
    cSoundChannelLockStatic::setWaveOpen(g_openSwitch.real);
  }

  cSoundChannelLockStatic& channel() { return cSoundChannelLockStatic::instance(); }

  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // The value of a setting as books2.db holds it, "<none>" without a row.
  static std::string storedSetting(const std::string& key)
  {
    Kompex::SQLiteStatement statement(cCompexDbWrapper::getInstance()->getDatabase());
    db_prepare_bound(statement, "SELECT [val] FROM [settings] WHERE [param]=?", {key});
    return statement.FetchRow() ? statement.GetColumnString(0) : "<none>";
  }

  // Every sample captured so far.
  std::vector<int16_t> captured() const { return signal_test::capturedSamples(m_capture); }

  size_t capturedCount() const { return captured().size(); }

  // Root mean square of the samples from `first` on.
  static double rms(const std::vector<int16_t>& samples, size_t first = 0)
  {
    double sum = 0;
    for (size_t i = first; i < samples.size(); ++i)
      sum += double(samples[i]) * samples[i];
    return samples.size() > first ? std::sqrt(sum / double(samples.size() - first)) : 0.0;
  }

  // Speaks a UTF-8 text as one task and waits for its end; the channel's result.
  int speak(const char* text, std::vector<std::string> lines = {})
  {
    const int started = channel().StartSynthTask(text, std::move(lines));
    return started ? started : channel().WaitFinish();
  }

  std::vector<std::string> transcriptLines() const { return cTranscriptReader(m_transcript).allLines(); }

  cTempDeviceRoot m_root;
  cLogCapture m_log;
  std::string m_transcript;
  std::string m_capture;
};
