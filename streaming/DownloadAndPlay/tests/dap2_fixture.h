// What the tests of the download-and-play object share: episodes made once by ffmpeg from one
// non-repeating tone (a rising sweep, so that no shift of the audio matches another), in the
// forms a podcast server sends, with ffmpeg's own decoding of each; an object over the
// throttled fake web server on a temporary device root with a message database and the
// transcript; and the comparison of what the capture device played with ffmpeg's decoding.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/win32any/plain_files.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/upkeep/storage_upkeep.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dap2_test {

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// eM4aUnindexed: fragments without a segment index, as many podcast hosts serve them.
// eM4aPlain and eM4aPlainMovieLast: ordinary M4A files, their sample table in the movie box
// before the media data (ffmpeg's +faststart) or after it (ffmpeg's default).
enum eKind { eMp3, eAdts, eM4a, eTs, eUnknown, eM4aUnindexed, eM4aPlain, eM4aPlainMovieLast };

struct sEpisode {
  eKind kind;
  const char* label;
  const char* contentType;
  std::string body;
  std::vector<int16_t> reference;  // ffmpeg's decoding, 44.1 kHz stereo
};

inline std::string readHost(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> pcmOf(const std::string& bytes)
{
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The eight forms of one 40-second episode, each made when a test of the program first asks for it
// (a test program that runs one test makes only the forms that test plays).
class cEpisodes {
public:
  const sEpisode& at(eKind kind)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return made(kind);
  }

private:
  // Under the lock.
  const sEpisode& made(eKind kind)
  {
    auto found = m_made.find(kind);
    if (found != m_made.end()) return found->second;
    if (kind == eUnknown) {
      // A type no filter knows: the MP3 bytes, played as they download.
      sEpisode unknown = made(eMp3);
      unknown.kind = eUnknown;
      unknown.label = "unknown";
      unknown.contentType = "application/x-episode";
      return m_made.emplace(kind, std::move(unknown)).first->second;
    }
    return m_made.emplace(kind, make(kind)).first->second;
  }

  static sEpisode make(eKind kind)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "dap2-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    const std::vector<std::string> tool = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    const std::vector<std::string> sweep = {"-f", "lavfi", "-i",
                                            "aevalsrc=0.4*sin(2*PI*(150*t+20*t*t)):s=44100:d=40", "-ac", "2"};
    struct sMake {
      eKind kind;
      const char* label;
      const char* contentType;
      const char* file;
      std::vector<std::string> encode;
    };
    const std::vector<sMake> makes = {
        {eMp3, "mp3", "audio/mpeg", "ep.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {eAdts, "adts", "audio/aac", "ep.aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}},
        {eM4a, "m4a", "audio/mp4", "ep.m4a",
         {"-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-movflags",
          "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-frag_duration", "1000000"}},
        {eM4aUnindexed, "m4a-noindex", "audio/mp4", "ep-noindex.m4a",
         {"-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
          "-frag_duration", "1000000"}},
        {eTs, "ts", "video/MP2T", "ep.ts", {"-c:a", "aac", "-b:a", "128k", "-f", "mpegts"}},
        {eM4aPlain, "m4a-plain", "audio/mp4", "ep-plain.m4a",
         {"-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-movflags", "+faststart"}},
        {eM4aPlainMovieLast, "m4a-movie-last", "audio/mp4", "ep-movie-last.m4a", {"-c:a", "aac", "-b:a", "128k", "-f", "mp4"}},
    };
    sEpisode episode{kind, "", "", "", {}};
    for (const sMake& form : makes) {
      if (form.kind != kind) continue;
      std::vector<std::string> args = tool;
      args.insert(args.end(), sweep.begin(), sweep.end());
      args.insert(args.end(), form.encode.begin(), form.encode.end());
      args.push_back(dir + "/" + form.file);
      EXPECT_TRUE(runProgram(args)) << form.label;
      std::vector<std::string> decode = tool;
      for (const std::string& arg : {std::string("-i"), dir + "/" + form.file, std::string("-f"), std::string("s16le"),
                                     std::string("-ac"), std::string("2"), std::string("-ar"), std::string("44100"),
                                     dir + "/" + form.label + ".raw"})
        decode.push_back(arg);
      EXPECT_TRUE(runProgram(decode)) << form.label;
      episode = {form.kind, form.label, form.contentType, readHost(dir + "/" + form.file),
                 pcmOf(readHost(dir + "/" + form.label + ".raw"))};
    }
    std::filesystem::remove_all(dir);
    return episode;
  }

  std::mutex m_lock;
  std::map<eKind, sEpisode> m_made;
};

inline cEpisodes& episodes()
{
  static cEpisodes made;
  return made;
}

// Where the played audio sits in the reference: the frame of the reference that the played
// frame `skip` matches best within [from, to), and the error energy there relative to the
// signal's over `frames` frames.
struct sMatch {
  long frame = -1;
  double relativeError = 1.0;
};

inline sMatch bestMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& played, size_t skip,
                        size_t frames, long from, long to)
{
  sMatch best;
  const size_t probe = 1024;
  if (played.size() < (skip + frames) * 2) return best;
  double bestSad = -1;
  for (long at = std::max(0L, from); at < to; ++at) {
    if (static_cast<size_t>(at) + frames > reference.size() / 2) break;
    double sad = 0;
    for (size_t i = 0; i < probe; ++i)
      sad += std::abs(reference[(at + i) * 2] - played[(skip + i) * 2]);
    if (bestSad < 0 || sad < bestSad) {
      bestSad = sad;
      best.frame = at;
    }
  }
  if (best.frame < 0) return best;
  double error = 0, signal = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    const double want = reference[best.frame * 2 + i];
    const double got = played[skip * 2 + i];
    error += (want - got) * (want - got);
    signal += want * want;
  }
  best.relativeError = signal > 0 ? error / signal : 1.0;
  return best;
}

// The owner's side: log lines and events.
struct sOwner {
  std::mutex mutex;
  std::string log;
  std::vector<int> events;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

inline void ownerLog(int level, int, const char* text, void* context)
{
  auto* owner = static_cast<sOwner*>(context);
  std::lock_guard<std::mutex> guard(owner->mutex);
  owner->log += std::to_string(level) + " " + text + "\n";
}

inline void ownerEvent(int code, void* context)
{
  auto* owner = static_cast<sOwner*>(context);
  std::lock_guard<std::mutex> guard(owner->mutex);
  owner->events.push_back(code);
}

inline void ownerProgress(uint64_t present, uint64_t total, void* context)
{
  auto* owner = static_cast<sOwner*>(context);
  std::lock_guard<std::mutex> guard(owner->mutex);
  owner->progress.emplace_back(present, total);
}

// Waits until the condition holds, for at most `bound` (longer in a slow build).
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(30))
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class cDap2Test : public spoken_test::cSpokenTest {
protected:
  cDap2Test()
  {
    known({"SERVER_ERROR", "LOW_SPACE", "SPACE_WARN1", "SPACE_WARN2", "SPACE_WARN3", "SPACE_WARN_RESTRICT",
           "TMPFILES_REMOVING", "WILLBE", "CONFIRM_PLEASE", "CANCELLED_1", "ERROR", "SUCCESSFULLY"});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 90; n += 10) known({std::to_string(n)});
    for (int n = 100; n <= 900; n += 100) known({std::to_string(n)});
    kbd_init();
    // Playback runs five times faster than the host clock; positions are what is checked.
    clock_set_time_scale(5);
    g_freespace_level = eFreeSpaceEnough;
    internal_card_free_bytes_override(8 * kGiB);
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_root.makeDir("/External Card");
    m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
    m_player->setLogCallback(ownerLog);
    m_player->setCallbacks(&m_owner, ownerProgress, ownerEvent);
  }
  ~cDap2Test() override
  {
    m_player.reset();
    internal_card_free_bytes_override(std::nullopt);
    setenv("VOCAMOR_AUDIO", "null", 1);
  }

  // Serves the episode at its own path, throttled so that playback starts while it downloads.
  std::string serve(const sEpisode& episode, size_t bytesPerSecond = 256 * 1024)
  {
    const std::string path = std::string("/episode-") + episode.label;
    m_server.serve(path, episode.body, episode.contentType);
    if (bytesPerSecond) m_server.throttle(path, bytesPerSecond);
    return m_server.url(path);
  }

  bool open(const sEpisode& episode, const std::string& url, const std::string& name = "Episode")
  {
    return m_player->OpenDownloader(7, name, url, episode.contentType, "", nullptr,
                                    static_cast<uint32_t>(episode.body.size()));
  }

  // Plays from the stream's start until the episode time passes `untilMs`; the PCM the device
  // played, from the capture device.
  std::vector<int16_t> playCaptured(int64_t untilMs)
  {
    const std::string capture = m_root.root() + "/played.wav";
    std::filesystem::remove(capture);
    setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
    EXPECT_TRUE(m_player->play());
    EXPECT_TRUE(waitFor([&] { return m_player->currenTimePos() > untilMs; })) << untilMs;
    m_player->stop();
    setenv("VOCAMOR_AUDIO", "null", 1);
    const std::string wav = readHost(capture);
    const size_t data = wav.find("data");
    return data == std::string::npos ? std::vector<int16_t>() : pcmOf(wav.substr(data + 8));
  }

  // Presses Stop until `pending` is ready: a key before the subscription is lost. False when it
  // is not ready within 15 seconds.
  template <class T>
  bool pressStopUntilReady(std::future<T>& pending)
  {
    return waitFor([&] {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
      return pending.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
    }, std::chrono::seconds(15));
  }

  std::string log()
  {
    std::lock_guard<std::mutex> guard(m_owner.mutex);
    return m_owner.log;
  }

  cFakeHttpServer m_server;
  sOwner m_owner;
  cScriptedKeys m_keys;
  std::unique_ptr<DownloadAndPlay2> m_player;
};

}  // namespace dap2_test
