// What the recording tests share: a device root with a message database and the transcript,
// the simulated board behind the hardware bridge with the codec, LED and line-in requests
// recorded, the keyboard layer, a WAV file as the recording input, and the recorded MP3s
// decoded back to PCM.
#pragma once

#include "app/bridge/boardctl_calls.h"
#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/audio/wav_file.h"
#include "platform/bass/bass.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "radio/mp3rec/device_recording_header.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "sound/volume/cSoundBridge.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recording_test {

// The board requests of the recorder as short words ("passthrough 0", "record 1", "led 1",
// "volume"), in order.
class cBoardRequests {
public:
  static cBoardRequests& instance()
  {
    static cBoardRequests requests;
    return requests;
  }
  void add(const std::string& request)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(request);
  }
  std::vector<std::string> take()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    out.swap(m_requests);
    return out;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_requests;
};

// What the bridge answers for the line-in jack.
inline std::atomic<bool>& lineInPlugged()
{
  static std::atomic<bool> plugged{false};
  return plugged;
}
inline int answerLineInJack() { return lineInPlugged() ? 1 : 0; }

inline int recordSelectRecord(int input)
{
  cBoardRequests::instance().add("record " + std::to_string(input));
  return boardctl_library_calls().audio_SelectRecord(input);
}
inline int recordPassThrough(int on)
{
  cBoardRequests::instance().add("passthrough " + std::to_string(on));
  return boardctl_library_calls().audio_SetPassThrough(on);
}
inline int recordLed(int led, int state)
{
  cBoardRequests::instance().add("led " + std::to_string(state));
  return boardctl_library_calls().user_setled(led, state);
}
inline int recordVolumeSpeaker(int first, int second)
{
  cBoardRequests::instance().add("volume");
  return boardctl_library_calls().audio_SetVolumeSpk(first, second);
}

// A decoded recording.
struct sDecoded {
  DWORD rate = 0;
  DWORD channels = 0;
  float bitrate = 0;  // kbit/s
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
  // Root mean square of one channel over [from, to) seconds.
  double rms(int channel, double from, double to) const
  {
    const size_t first = static_cast<size_t>(from * rate);
    const size_t last = std::min(frames(), static_cast<size_t>(to * rate));
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
      const double s = samples[i * channels + static_cast<size_t>(channel)];
      sum += s * s;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
  }
};

class cRecordingTest : public spoken_test::cSpokenTest {
protected:
  cRecordingTest()
  {
    clock_set_time_scale(10);
    kbd_init();
    cBoardCtl::resetForTest();
    cBoardRequests::instance().take();
    m_calls = boardctl_library_calls();
    m_calls.audio_SelectRecord = recordSelectRecord;
    m_calls.audio_SetPassThrough = recordPassThrough;
    m_calls.user_setled = recordLed;
    m_calls.audio_SetVolumeSpk = recordVolumeSpeaker;
    m_calls.audio_IsLineInJack = answerLineInJack;
    lineInPlugged() = false;
    cBoardCtl::setCalls(&m_calls);
    EXPECT_TRUE(m_board.start());
    sound_bridge_install(&cBoardCtl::getInstance(true));
    known({"RECORD_START", "REC_FINISHED", "REC_ERROR", "ERROR", "REC_PAUSED", "REC_RESUMED", "INTERNAL_MEMORY",
           "RECFOLDER_VOICE", "RECFOLDER_MEMO", "LOW", "LID", "HIGH", "AUTO", "RECORD_QUAL_VOICE",
           "RECORD_QUAL_FM", "CHOOSE_CARD_EXT", "MEDIA_USB"});
  }
  ~cRecordingTest() override
  {
    // The store's cache outlives the device root: no setting of a case reaches the next.
    for (const char* key : {"mic_gain", "recmedia", "voice_quality", "fm_quality", "rec_folder_type"})
      settings().setValue(key, "");
    sound_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
    unsetenv("VOCAMOR_AUDIO_IN");
  }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Makes the recording input a WAV of `seconds` whose samples `sample`(frame, channel) gives,
  // silence after its end.
  void feedInput(int rate, int channels, double seconds, const std::function<int16_t(size_t, int)>& sample)
  {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) pcm.push_back(sample(i, c));
    const WAVEFORMATEX format = wav_pcm16_format(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
    std::vector<uint8_t> bytes = wav_header(format, static_cast<uint32_t>(pcm.size() * 2));
    const auto* data = reinterpret_cast<const uint8_t*>(pcm.data());
    bytes.insert(bytes.end(), data, data + pcm.size() * 2);
    const std::string path = m_root.root() + "/input.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    setenv("VOCAMOR_AUDIO_IN", path.c_str(), 1);
  }

  // A sine of `amplitude` at 440 Hz for every channel.
  void feedSine(int rate, int channels, double seconds, double amplitude)
  {
    feedInput(rate, channels, seconds, [=](size_t i, int) {
      return static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * i / rate)));
    });
  }

  // Decodes the MP3 at the device path; no samples when it cannot be opened.
  static sDecoded decode(const std::string& devicePath)
  {
    sDecoded out;
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, devicePath.c_str(), 0, 0, BASS_STREAM_DECODE);
    if (stream == 0) return out;
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(stream, &info);
    out.rate = info.freq;
    out.channels = info.chans;
    BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &out.bitrate);
    int16_t block[4096];
    for (;;) {
      const DWORD got = BASS_ChannelGetData(stream, block, sizeof block);
      if (got == static_cast<DWORD>(-1) || got == 0) break;
      out.samples.insert(out.samples.end(), block, block + got / 2);
    }
    BASS_StreamFree(stream);
    return out;
  }

  // Whether the file at the device path begins with the recording header.
  bool startsWithHeader(const std::string& devicePath) const
  {
    const std::string bytes = m_root.readFile(devicePath);
    return bytes.size() >= kDeviceRecordingHeader.size() &&
           std::equal(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end(), bytes.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  }

  // Runs `action` on a thread of its own once `ready` holds (or its bound passed), so that a
  // test can act on a recording that runs on the test's thread.
  class cWhen {
  public:
    cWhen(std::function<bool()> ready, std::function<void()> action)
        : m_thread([ready = std::move(ready), action = std::move(action)] {
            scripted_wait_until(ready, std::chrono::seconds(20));
            action();
          })
    {
    }
    ~cWhen() { m_thread.join(); }

  private:
    std::thread m_thread;
  };

  // How many lines of the transcript have the text so far (any thread).
  size_t transcriptCount(const std::string& text) const
  {
    std::ifstream file(m_transcript);
    size_t count = 0;
    for (std::string line; std::getline(file, line);)
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  // Whether the recording loop has reported at least `samples` encoded (once a second).
  bool encodedAtLeast(uint64_t samples) const
  {
    static const std::string kTotal = "total encoded ";
    for (const cLogCapture::Line& line : m_log.lines()) {
      const size_t at = line.text.find(kTotal);
      if (at != std::string::npos && std::stoull(line.text.substr(at + kTotal.size())) >= samples) return true;
    }
    return false;
  }

  BoardCtlCalls m_calls{};
  cBoardSimulator m_board{320};
  cLogCapture m_log;
  cScriptedKeys m_keys;
};

}  // namespace recording_test
