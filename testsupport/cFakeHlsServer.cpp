/*
 * Turns an ffmpeg tone into short AAC segments held in memory and answers HTTP requests with
 * playlists over them. No timer moves the live playlist: its head is worked out from the steady
 * clock when a request comes in. The request handlers and the test's own calls meet in one state
 * object, whose lock guards the segments, the sliding position and the hold, freeze and redirect
 * switches. start() must succeed before anything that names a segment, since names are taken
 * modulo the number of segments made.
 */
#include "testsupport/cFakeHlsServer.h"

#include "platform/clock/slow_build.h"
#include "testsupport/run_program.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSegmentMs = 1000;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Despite its name, `head` goes last: ffmpeg applies output options to the output file named after
// them, so the muxer options and the file must follow the input and codec options.
std::vector<std::string> arguments(std::vector<std::string> head, int seconds) {
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=" + std::to_string(kSampleRate) +
                                      ":duration=" + std::to_string(seconds),
                                  "-ac", "1", "-c:a", "aac", "-b:a", "64k"};
  all.insert(all.end(), head.begin(), head.end());
  return all;
}

// Transport-stream segments as ffmpeg's HLS muxer cuts them.
std::vector<std::string> makeTsSegments(int count, const std::filesystem::path& dir) {
  std::vector<std::string> segments;
  std::string pattern = (dir / "seg%d.ts").string();
  if (!runProgram(arguments({"-f", "hls", "-hls_segment_type", "mpegts", "-hls_time", "1", "-hls_list_size", "0",
                             "-hls_segment_filename", pattern, (dir / "all.m3u8").string()},
                            count))) {
    return segments;
  }
  for (int at = 0; at < count; ++at) {
    std::string body = readFile(dir / ("seg" + std::to_string(at) + ".ts"));
    // The first missing or empty file ends the list, and start() then fails on the short count.
    if (body.empty()) break;
    segments.push_back(body);
  }
  return segments;
}

// ADTS segments: one ADTS stream cut after every second's worth of frames.
std::vector<std::string> makeAdtsSegments(int count, const std::filesystem::path& dir) {
  std::vector<std::string> segments;
  std::filesystem::path file = dir / "all.aac";
  // The extra second leaves room for the rounding to whole frames: 14 segments need 14 * 43 = 602
  // frames, and 15 seconds give about 645.
  if (!runProgram(arguments({"-f", "adts", file.string()}, count + 1))) return segments;
  std::string bytes = readFile(file);
  // An AAC frame holds 1024 samples, so this is 43 frames or 0.998 s, just under the 1 s the
  // playlists state.
  const size_t framesPerSegment = kSampleRate / 1024;
  size_t at = 0;
  std::string segment;
  size_t frames = 0;
  while (at + 7 <= bytes.size() && static_cast<int>(segments.size()) < count) {
    const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    // The 13-bit frame length, header included, lies across three bytes: 2 bits, 8 bits, 3 bits.
    // With low bits 0, then 0x17 and 0x3F, it is 184 + 1 = 185 bytes.
    size_t length = ((h[3] & 0x03u) << 11) | (h[4] << 3) | (h[5] >> 5);
    // Stops at a lost sync word or a cut-off frame. A length below the 7 header bytes is refused
    // too, as a length of 0 would never move `at` on.
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || length < 7 || at + length > bytes.size()) break;
    segment.append(bytes, at, length);
    at += length;
    if (++frames == framesPerSegment) {
      segments.push_back(segment);
      segment.clear();
      frames = 0;
    }
  }
  // Frames left over from an unfinished segment are dropped.
  return segments;
}

}  // namespace

struct cFakeHlsServer::sState {
  unsigned timeScale = 1;
  mutable std::mutex lock;
  std::condition_variable released;
  bool held = false;
  // Set once, by the destructor; it ends the wait even while `held` is still true.
  bool closing = false;
  std::vector<std::string> segments;
  std::string extension;
  int window = 4;
  int64_t firstSequence = 0;
  std::chrono::steady_clock::time_point started;
  bool frozen = false;
  int64_t frozenAt = 0;
  int64_t firstAnswered = -1;
  std::set<int64_t> redirected;
  // Last: destroyed first, so that its threads end while the state they use is still whole.
  cFakeHttpServer http;

  // Waits while the playlist is held.
  void waitWhileHeld() {
    // The wait gives the lock up while it sleeps, so holdPlaylist() and the destructor can take it
    // to change the flags.
    std::unique_lock<std::mutex> guard(lock);
    released.wait(guard, [this] { return !held || closing; });
  }

  // The sequence of the playlist's first segment now; under the lock.
  int64_t headSequence() const {
    if (frozen) return frozenAt;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Multiplies before dividing to keep fractions of a second: from sequence 5 at scale 10, 1250
    // ms give 5 + 12500 / 1000 = 17.
    return firstSequence + static_cast<int64_t>(elapsed.count()) * timeScale / kSegmentMs;
  }

  // With 14 segments, sequence 17 is "seg3.ts" again. `segments` must not be empty, or the modulo
  // divides by zero.
  std::string name(int64_t sequence) const {
    return "seg" + std::to_string(sequence % static_cast<int64_t>(segments.size())) + extension;
  }

  // The live playlist; `prefix` goes before each segment's name.
  std::string playlist(const std::string& prefix = "") {
    // Takes the lock itself, so a caller must not hold it.
    std::lock_guard<std::mutex> guard(lock);
    int64_t head = headSequence();
    // The master playlist's variants come through here too, so one of them can be the first answer
    // recorded.
    if (firstAnswered < 0) firstAnswered = head;
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(head) + "\n";
    for (int64_t sequence = head; sequence < head + window; ++sequence)
      text += "#EXTINF:1.000000,\n" + prefix + name(sequence) + "\n";
    return text;
  }
};

cFakeHlsServer::cFakeHlsServer(unsigned timeScale) : m_state(std::make_unique<sState>()) {
  // The clock takes a smaller scale in a slow build; the playlist keeps pace with it.
  m_state->timeScale = clock_scale_for_build(timeScale);
}

// Frees handlers still waiting on a held playlist before the state is destroyed; otherwise their
// threads would sleep on while the web server is being taken down.
cFakeHlsServer::~cFakeHlsServer() {
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->closing = true;
  }
  m_state->released.notify_all();
}

bool cFakeHlsServer::start(eFormat format, int segments, int window, int64_t firstSequence) {
  char name[] = "/tmp/fake_hls_XXXXXX";
  if (mkdtemp(name) == nullptr) return false;
  std::filesystem::path dir(name);
  std::vector<std::string> made = format == eTs ? makeTsSegments(segments, dir) : makeAdtsSegments(segments, dir);
  // The segments are in memory by now, so the scratch folder goes whether or not ffmpeg succeeded.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (static_cast<int>(made.size()) != segments) {
    std::cerr << "cFakeHlsServer: ffmpeg made " << made.size() << " of " << segments << " segments\n";
    return false;
  }
  // The handlers keep this bare pointer; it stays valid for them because the web server that runs
  // them is itself a member of the state.
  sState* state = m_state.get();
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->segments = std::move(made);
    state->extension = format == eTs ? ".ts" : ".aac";
    state->window = window;
    state->firstSequence = firstSequence;
    // The clock starts only after the encoding, so the time ffmpeg took does not slide the
    // playlist.
    state->started = std::chrono::steady_clock::now();
  }
  state->http.handle("/live.m3u8", [state](const cFakeHttpServer::Request&) {
    // Waits before building the text, so a released request gets the head of that moment, not of
    // its arrival.
    state->waitWhileHeld();
    cFakeHttpServer::Answer answer;
    answer.body = state->playlist();
    answer.contentType = "application/vnd.apple.mpegurl";
    return answer;
  });
  for (int at = 0; at < segments; ++at) {
    state->http.handle("/" + state->name(at), [state, at](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      std::lock_guard<std::mutex> guard(state->lock);
      int64_t count = static_cast<int64_t>(state->segments.size());
      // A path stands for every sequence with the same remainder: of 14 segments, redirecting 3
      // also redirects 17. Both lead to "/seg4", and on to "/seg5" if 4 is redirected as well.
      for (int64_t sequence : state->redirected) {
        if (sequence % count != at) continue;
        answer.status = 302;
        answer.headers.push_back({"Location", "/" + state->name(sequence + 1)});
        answer.body = "moved";
        return answer;
      }
      answer.body = state->segments[at];
      answer.contentType = state->extension == ".ts" ? "video/mp2t" : "audio/aac";
      return answer;
    });
  }
  return true;
}

std::string cFakeHlsServer::playlistUrl() const { return m_state->http.url("/live.m3u8"); }

// The text is built once from the segments present at the call, so start() comes first; unlike the
// live playlist it does not change with time.
std::string cFakeHlsServer::serveVod() {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:1\n"
                     "#EXT-X-MEDIA-SEQUENCE:0\n";
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (size_t sequence = 0; sequence < m_state->segments.size(); ++sequence)
      text += "#EXTINF:1.000000,\n" + m_state->name(static_cast<int64_t>(sequence)) + "\n";
  }
  text += "#EXT-X-ENDLIST\n";
  m_state->http.serve("/vod.m3u8", text, "application/vnd.apple.mpegurl");
  return m_state->http.url("/vod.m3u8");
}

// HLS wants "#EXTM3U" as the very first line. The segment names are fixed text, ".aac" whatever
// format start() was given.
std::string cFakeHlsServer::serveRefused() {
  m_state->http.serve("/refused.m3u8",
                      "# Streaming server 2.1\n# generated playlist\n#EXTM3U\n#EXT-X-TARGETDURATION:1\n"
                      "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.000000,\nseg0.aac\n#EXTINF:1.000000,\nseg1.aac\n",
                      "application/vnd.apple.mpegurl");
  return m_state->http.url("/refused.m3u8");
}

std::string cFakeHlsServer::serveMaster() {
  sState* state = m_state.get();
  state->http.serve("/master/index.m3u8",
                    "#EXTM3U\n#EXT-X-VERSION:3\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=128000,AVERAGE-BANDWIDTH=120000,CODECS=\"mp4a.40.2\"\nhi/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\nlo/index.m3u8\n",
                    "application/vnd.apple.mpegurl");
  // A client resolves "hi/index.m3u8" against "/master/index.m3u8", which leads to these paths.
  // These handlers do not wait, so holdPlaylist() leaves them answering.
  for (const char* path : {"/master/hi/index.m3u8", "/master/lo/index.m3u8"}) {
    state->http.handle(path, [state](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      // Without the leading slash a segment name would resolve below "/master/hi/", where no
      // segment is served.
      answer.body = state->playlist("/");
      answer.contentType = "application/vnd.apple.mpegurl";
      return answer;
    });
  }
  return state->http.url("/master/index.m3u8");
}

void cFakeHlsServer::holdPlaylist(bool on) {
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->held = on;
  }
  m_state->released.notify_all();
}

size_t cFakeHlsServer::requests(const std::string& path) const { return m_state->http.count("GET", path); }

std::string cFakeHlsServer::segmentPath(int64_t sequence) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return "/" + m_state->name(sequence);
}

// Gives the segment's own bytes, even when its path is being redirected.
std::string cFakeHlsServer::segmentBody(int64_t sequence) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->segments[sequence % static_cast<int64_t>(m_state->segments.size())];
}

int cFakeHlsServer::segmentCount() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return static_cast<int>(m_state->segments.size());
}

void cFakeHlsServer::freeze(bool on) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  // A second freeze(false) must do nothing: it would set the head back to the old `frozenAt`.
  if (on == m_state->frozen) return;
  if (on) {
    m_state->frozenAt = m_state->headSequence();
  } else {
    // Slides on from the frozen head.
    m_state->firstSequence = m_state->frozenAt;
    // Restarting the clock leaves out the frozen time: frozen at 20 for 5 seconds, the playlist
    // goes on from 20.
    m_state->started = std::chrono::steady_clock::now();
  }
  // Changed last, because headSequence() above would return the old `frozenAt` if the flag were
  // already set.
  m_state->frozen = on;
}

void cFakeHlsServer::redirectSegment(int64_t sequence) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->redirected.insert(sequence);
}

int64_t cFakeHlsServer::firstAnsweredSequence() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->firstAnswered;
}

// Counts the live path only, not the master playlist's variants.
size_t cFakeHlsServer::playlistRequests() const { return m_state->http.count("GET", "/live.m3u8"); }

// Counts by path, so sequences that share a segment share the count. segmentPath() has let the
// lock go before the web server is asked.
size_t cFakeHlsServer::segmentRequests(int64_t sequence) const {
  return m_state->http.count("GET", segmentPath(sequence));
}

cFakeHttpServer& cFakeHlsServer::http() { return m_state->http; }
