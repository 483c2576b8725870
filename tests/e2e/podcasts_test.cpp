// Podcasts in the running program: the catalogue's podcast list, its feed and an episode that
// plays while the fake host throttles it, stops, plays on and jumps ahead; episodes in
// fragmented M4A and in MPEG-TS play too; and the save leaves the episode's file on the card.
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakePodcastServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace internet_steps;

constexpr unsigned kPodcastsScale = 5;
// Long enough that an episode cannot end by itself, saying "MSGID_STOP" as a Stop does, before
// the test's Stop comes, however slowly a loaded host runs the test's steps.
constexpr int kEpisodeSeconds = 300;
// About ten seconds of host time for a minute of 128 kbit/s audio.
constexpr size_t kBytesPerSecond = 100 * 1024;
const char kOpmlType[] = "application/vnd.quorvane.kvra.podcasts_opml";

class PodcastsE2e : public ::testing::Test {
protected:
  PodcastsE2e()
  {
    m_vocamor.setTimeScale(kPodcastsScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  void start()
  {
    ASSERT_TRUE(m_podcasts.ok()) << "ffmpeg made no episodes";
    m_catalogue.service.serveOpdsFeed("/opds/", {{{"Подкасты", {}, {{kOpmlType, m_podcasts.opmlUrl(), ""}}}}});
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.insertCard());
    ASSERT_TRUE(m_vocamor.tap("play"));
    // The navigator adds its own entries after the catalogue's.
    ASSERT_TRUE(says(m_vocamor, "text Подкасты элемент 1 из"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", "Выпуск в MP3 элемент 1 из 3"));
  }

  // Waits until the capture holds a steady tone of `hz` at least `seconds` long.
  bool heardTone(int hz, double seconds)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (m_tone.longest(m_capture, hz) < seconds) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  // The longest steady tone in the capture files, read on from where the last look ended: the
  // files grow with every second the program plays, and reading them whole at each look would
  // slow the test the more, the longer it runs.
  class cToneRuns {
  public:
    double longest(const std::string& basePath, int hz)
    {
      const std::filesystem::path base(basePath);
      const std::string stem = base.stem().string();
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(base.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".wav") readOn(entry.path().string(), hz);
      }
      return m_longest[hz];
    }

  private:
    struct sFile {
      uint64_t offset = 44;
      double run = 0;
    };

    // 16-bit PCM after the capture's 44-byte header, in windows of 100 ms: a tone crosses zero
    // twice a period and is loud throughout.
    void readOn(const std::string& path, int hz)
    {
      std::ifstream file(path, std::ios::binary);
      uint8_t header[44] = {};
      if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
      const uint32_t channels = header[22] | header[23] << 8;
      const uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 | static_cast<uint32_t>(header[27]) << 24;
      const uint32_t bits = header[34] | header[35] << 8;
      if (channels == 0 || rate < 10 || bits != 16) return;
      const size_t frames = rate / 10;
      std::vector<int16_t> window(frames * channels);
      const std::streamsize bytes = static_cast<std::streamsize>(window.size() * sizeof(int16_t));
      const double expected = 2.0 * hz / 10;
      sFile& state = m_files[{path, hz}];
      file.seekg(static_cast<std::streamoff>(state.offset));
      while (file.read(reinterpret_cast<char*>(window.data()), bytes)) {
        state.offset += static_cast<uint64_t>(bytes);
        int crossings = 0;
        double energy = 0;
        double previous = 0;
        for (size_t frame = 0; frame < frames; ++frame) {
          double sample = 0;
          for (uint32_t channel = 0; channel < channels; ++channel) sample += window[frame * channels + channel];
          sample /= channels;
          energy += sample * sample;
          if (frame > 0 && (previous < 0) != (sample < 0)) ++crossings;
          previous = sample;
        }
        const bool tone = std::sqrt(energy / frames) > 500 && std::abs(crossings - expected) <= expected * 0.05;
        state.run = tone ? state.run + 0.1 : 0;
        m_longest[hz] = std::max(m_longest[hz], state.run);
      }
    }

    std::map<std::pair<std::string, int>, sFile> m_files;
    std::map<int, double> m_longest;
  };

  cVocamorProcess m_vocamor;
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  sCatalogue m_catalogue{m_vocamor};
  cFakePodcastServer m_podcasts{m_catalogue.plain, kEpisodeSeconds, kBytesPerSecond};
  cToneRuns m_tone;
};

TEST_F(PodcastsE2e, AnEpisodePlaysStopsPlaysOnAndJumpsAhead)
{
  ASSERT_NO_FATAL_FAILURE(start());
  const auto& mp3 = m_podcasts.episode(cFakePodcastServer::eEpisodeMp3);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heardTone(mp3.toneHz, 1.0)) << "the episode did not reach the audio output";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  const double before = m_tone.longest(m_capture, mp3.toneHz);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heardTone(mp3.toneHz, before + 1.0)) << "Play again did not play on";
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(heardTone(mp3.toneHz, before + 2.0));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  EXPECT_GT(m_podcasts.episodeRequests(cFakePodcastServer::eEpisodeMp3), 0u);
  // Stop in the list leaves the mode; the log is readable once the program ended.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));

  // The jump went 15 s on from where the second play had got to, past the first stop.
  const std::string log = m_vocamor.logText();
  std::smatch jump;
  ASSERT_TRUE(std::regex_search(log, jump, std::regex("REWIND: stopped at, (\\d+) rewind to (\\d+)"))) << log;
  const long from = std::stol(jump[1]);
  EXPECT_EQ(std::stol(jump[2]), from + 15000);
  EXPECT_GT(from, 1000);
}

TEST_F(PodcastsE2e, FragmentedM4aAndTsEpisodesPlay)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Выпуск в M4A элемент 2 из 3"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heardTone(m_podcasts.episode(cFakePodcastServer::eEpisodeM4a).toneHz, 1.0)) << "M4A";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Выпуск в TS элемент 3 из 3"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heardTone(m_podcasts.episode(cFakePodcastServer::eEpisodeTs).toneHz, 1.0)) << "TS";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
}

TEST_F(PodcastsE2e, TheSaveLeavesTheEpisodeOnTheCard)
{
  ASSERT_NO_FATAL_FAILURE(start());
  // ContextMenu is Function with JumpRepeat.
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SAVE_AUDIOFILE"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_DONE"));
  const auto& mp3 = m_podcasts.episode(cFakePodcastServer::eEpisodeMp3);
  EXPECT_EQ(m_vocamor.root.readFile("/External Card/Podcasts/Выпуск в MP3.mp3"), mp3.body);
}

}  // namespace
