// A live HLS media playlist as a BASS stream: the reader asks for the playlist again every
// target duration, downloads the segments that are new in parallel over one curl multi handle
// and hands their bodies to BASS whole, one after the other, through a user-file read
// procedure. Transport-stream segments are demultiplexed (first audio stream) first, since BASS
// does not decode MPEG-TS; ADTS and MPEG-audio segments pass unchanged. All transfer work runs
// inside the read procedure; the reader has no thread of its own. A master playlist is followed
// to its variant of the lowest bandwidth; a whole playlist (one with an end-list tag, a recording)
// plays from its first segment to its last and then ends the stream.
#pragma once

#include "platform/bass/bass.h"
#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HlsLiveReader;

// One queued segment.
struct HlsSegment {
  std::string url;         // absolute
  uint64_t sequence = 0;   // media sequence number of the segment
  CURL* transfer = nullptr;  // none once the transfer has ended
  int transferResult = -1;   // curl result, -1 before the end
  long status = 0;
  std::string data;        // the whole body received so far
  size_t readOffset = 0;
  bool prepared = false;   // checked for (and taken out of) a transport stream
  bool removal = false;    // failed or read out
  HlsLiveReader* owner = nullptr;
};

class HlsLiveReader {
public:
  // At most this many segments are queued (downloading or waiting to be read): the others a
  // playlist offers are taken as room frees. A segment body beyond the bound fails as a failed
  // transfer would: a body without end must not take the device's memory.
  static constexpr size_t kMaxQueuedSegments = 32;
  static constexpr size_t kMaxSegmentBytes = 16u << 20;
  // A playlist without a target duration is asked for again after this long.
  static constexpr uint32_t kRetryWithoutTargetMs = 10000;
  // A playlist that failed or was refused is asked for again after this long (sooner would only
  // load the server), as is one whose target duration is 0.
  static constexpr uint32_t kRetryRefusedMs = 1000;
  // Masters leading to masters are followed this many times at most.
  static constexpr int kMaxMasterHops = 4;
  static constexpr uint32_t kPollMs = 10;
  static constexpr long kMaxHostConnections = 4;
  // A station that has delivered nothing this long after the first read ends: BASS probes the
  // format while the stream is created, and nothing could stop a wait there.
  static constexpr uint32_t kOpenWaitMs = 30000;

  // With `transfers` false nothing goes to the network: playlists and segment bodies are fed by
  // the caller (fuzzing, tests of the queue).
  HlsLiveReader(const std::string& url, const std::string& userAgent, bool transfers = true);
  ~HlsLiveReader();
  HlsLiveReader(const HlsLiveReader&) = delete;
  HlsLiveReader& operator=(const HlsLiveReader&) = delete;

  // False when the multi handle or the request could not be made.
  bool startPlaylist();
  // The read procedure's work: blocks until bytes can be delivered; 0 once stopped.
  DWORD read(void* buffer, DWORD length);
  // Ends a waiting read (it returns 0) and makes every later read return 0.
  void stop() { m_stop = true; }
  bool stopped() const { return m_stop; }

  // While opening is on (the stream is being created, on the creating thread), every pass of a
  // waiting read asks `check` (with `user`); true ends the read with 0, and broken() tells so.
  using BreakCheck = bool (*)(void* user);
  void setBreakCheck(BreakCheck check, void* user);
  void setOpening(bool on) { m_opening = on; }
  bool broken() const { return m_broken; }

  // Feeding without the network: a fetched playlist body (status 200) and the end of a queued
  // segment's transfer; the segment is found by its sequence number. False when nothing took it.
  bool feedPlaylist(const std::string& body);
  bool feedSegment(uint64_t sequence, const std::string& body, int result = 0, long status = 200);
  // One pass of delivery without waiting: the bytes copied, 0 when nothing is ready.
  size_t readReady(void* buffer, size_t length);

  // For reports and tests. The playlist URL is the variant's once a master was followed.
  std::string playlistUrl();
  std::string baseUrl();
  // Whether the next playlist request is due (none runs and its wait has passed), `now` a tick.
  bool playlistDue(uint32_t now);
  // The whole playlist has been read out: the stream ends.
  bool finished();
  int targetDuration();
  size_t parseCount();       // playlists parsed so far
  size_t queuedCount();
  std::optional<uint64_t> lastTakenSequence();  // none until a playlist was accepted
  std::optional<uint64_t> oldestDownloadingSequence();  // none when no transfer is running

  static size_t CALLBACK playlistWrite(char* data, size_t size, size_t count, void* reader);
  static size_t CALLBACK segmentWrite(char* data, size_t size, size_t count, void* segment);

private:
  bool startSegment(HlsSegment& segment);
  CURL* makeTransfer(const std::string& url);
  void collectDone();
  void takePlaylist();
  void acceptBody(const std::string& body);
  bool followVariant(const std::vector<HlsVariant>& variants);
  void takeOffered();
  bool finishedLocked() const;
  bool playlistDueLocked(uint32_t now) const;
  void endSegment(HlsSegment& segment, int result, long status);
  void prepare(HlsSegment& segment);
  size_t deliver(void* buffer, size_t length);
  void dropRemoved();
  uint32_t requestInterval() const;

  std::mutex m_mutex;
  std::atomic<bool> m_stop{false};
  const bool m_transfers;
  std::string m_url;
  std::string m_baseUrl;
  std::string m_userAgent;
  CURLM* m_multi = nullptr;
  CURL* m_playlistTransfer = nullptr;
  int m_playlistResult = -1;
  long m_playlistStatus = 0;
  std::string m_lastBody;
  bool m_refused = false;       // the last playlist fetch failed or its body was refused
  bool m_requestNow = false;    // a variant was chosen: its playlist is asked for at once
  int m_masterHops = 0;
  HlsMediaPlaylist m_offered;   // the last playlist accepted: its segments are taken as room frees
  bool m_accepted = false;
  BreakCheck m_breakCheck = nullptr;
  void* m_breakUser = nullptr;
  std::atomic<bool> m_opening{false};
  std::atomic<bool> m_broken{false};
  std::string m_receivedBody;
  uint32_t m_requestStart = 0;
  int m_targetDuration = 0;
  std::optional<uint64_t> m_lastTaken;
  bool m_taken = false;
  bool m_delivered = false;    // a read has returned bytes
  bool m_reading = false;      // a read has begun
  uint32_t m_firstRead = 0;
  size_t m_parseCount = 0;
  std::list<HlsSegment> m_queue;
};

// Opens the live stream at `url` (8-bit text); 0 on failure with BASS's error code in *error
// when given. Freeing the stream releases the reader; the close procedure stops a waiting read.
// With `breakCheck`, the wait while the stream is created ends as soon as it answers true (it
// is asked every 10 ms on the calling thread); the opening then fails with *broken set.
HSTREAM BASS_StreamCreateHLS(const char* url, DWORD flags, const char* userAgent, int* error,
                             HlsLiveReader::BreakCheck breakCheck = nullptr, void* breakUser = nullptr,
                             bool* broken = nullptr);
