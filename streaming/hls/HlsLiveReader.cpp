/*
 * Feeds BASS the audio of an HLS playlist as one continuous run of bytes. BASS_StreamCreateHLS
 * hands a reader to BASS as a user file; each read then drives libcurl, takes in finished
 * playlists and segments, queues new segments by sequence number and copies bytes from the head of
 * the queue. Playlist state and queue are shared under m_mutex, which read gives up while it runs
 * transfers or sleeps. The feed methods and readReady follow the same path with bodies supplied by
 * the caller. Once the free sync is set, the stream's end releases the reader.
 */
#include "streaming/hls/HlsLiveReader.h"

#include "app/text/url_redact.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_log.h"
#include "platform/clock/clock.h"
#include "streaming/DownloadAndPlay/m3u8_playlist.h"
#include "streaming/MyBassFilters/Demux.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string baseOf(const std::string& url) {
  size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(0, slash);
}

// A transport stream starts with the sync byte, repeated every 188-byte packet.
bool isTransportStream(const std::string& data) {
  // The second sync byte sits at index 188, so it can only be checked from 189 bytes up; a shorter
  // body is judged by its first byte alone.
  if (data.empty() || static_cast<unsigned char>(data[0]) != 0x47) return false;
  return data.size() <= 188 || static_cast<unsigned char>(data[188]) == 0x47;
}

// The first audio stream of a transport-stream body; empty when none could be taken out.
std::string demultiplexed(const std::string& data) {
  // The input stream reads straight from data's memory without a copy, so data must outlive it.
  // The const_cast is needed for the signature only, as mode "rb" does not write.
  FILE* input = fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
  if (input == nullptr) return std::string();
  char* bytes = nullptr;
  size_t size = 0;
  FILE* output = open_memstream(&bytes, &size);
  if (output == nullptr) {
    std::fclose(input);
    return std::string();
  }
  DemuxTsSegment(input, 0, output);
  std::fclose(input);
  // open_memstream brings bytes and size up to date on a flush or close, so the output must be
  // closed before they are read. The buffer then belongs to the caller, hence the free below.
  std::fclose(output);
  std::string result(bytes != nullptr ? bytes : "", size);
  std::free(bytes);
  return result;
}

}  // namespace

// With transfers false no multi handle is created and nothing is requested: playlists and segments
// then come in through feedPlaylist and feedSegment.
HlsLiveReader::HlsLiveReader(const std::string& url, const std::string& userAgent, bool transfers)
    : m_transfers(transfers), m_url(url), m_baseUrl(baseOf(url)), m_userAgent(userAgent) {
  if (m_transfers) m_multi = curl_multi_init();
  // A few connections to the station's host, reused: a playlist of many new segments must not
  // open a connection for each at once (servers limit their clients' connections).
  if (m_multi != nullptr) curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
}

// Each easy handle leaves the multi handle before its own cleanup, and the multi handle goes last;
// libcurl requires this order.
HlsLiveReader::~HlsLiveReader() {
  for (HlsSegment& segment : m_queue) {
    if (segment.transfer == nullptr) continue;
    if (m_multi != nullptr) curl_multi_remove_handle(m_multi, segment.transfer);
    curl_easy_cleanup(segment.transfer);
  }
  m_queue.clear();
  if (m_playlistTransfer != nullptr) {
    if (m_multi != nullptr) curl_multi_remove_handle(m_multi, m_playlistTransfer);
    curl_easy_cleanup(m_playlistTransfer);
  }
  if (m_multi != nullptr) curl_multi_cleanup(m_multi);
}

// Common set-up for playlist and segment requests. The caller owns the returned handle and still
// has to set its write target and add it to m_multi; null means that no handle could be made.
CURL* HlsLiveReader::makeTransfer(const std::string& url) {
  CURL* curl = curlEasyInitEx(url.c_str(), 0, m_userAgent.empty() ? nullptr : m_userAgent.c_str(), false,
                              webLogToProgram, nullptr);
  if (curl == nullptr) return nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  set_best_cipherset(curl, url.c_str());
  if (!m_userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str());
  // A redirect counts as a failed answer.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Limits the connection phase alone to 15 seconds, not the whole transfer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  return curl;
}

// The request time is set only once the transfer is under way. On false it is left as it was, so
// read sets it itself to keep the retry interval.
bool HlsLiveReader::startPlaylist() {
  if (!m_transfers || m_multi == nullptr) return false;
  CURL* curl = makeTransfer(m_url);
  if (curl == nullptr) return false;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, playlistWrite);
  // playlistWrite appends, so what an earlier request left must go before this one starts.
  m_receivedBody.clear();
  if (curl_multi_add_handle(m_multi, curl) != CURLM_OK) {
    curl_easy_cleanup(curl);
    return false;
  }
  m_requestStart = GetTickCount();
  m_playlistTransfer = curl;
  return true;
}

bool HlsLiveReader::startSegment(HlsSegment& segment) {
  if (!m_transfers || m_multi == nullptr) return false;
  CURL* curl = makeTransfer(segment.url);
  if (curl == nullptr) return false;
  // libcurl keeps this address for the whole transfer: the queue element must not move or be
  // erased until its handle is out of m_multi.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &segment);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, segmentWrite);
  if (curl_multi_add_handle(m_multi, curl) != CURLM_OK) {
    curl_easy_cleanup(curl);
    return false;
  }
  segment.transfer = curl;
  return true;
}

// libcurl treats a return value other than the offered byte count as a write error and ends the
// transfer. A body over the limit therefore reaches takePlaylist as a failed request and is not
// parsed.
size_t HlsLiveReader::playlistWrite(char* data, size_t size, size_t count, void* user) {
  HlsLiveReader* reader = static_cast<HlsLiveReader*>(user);
  size_t bytes = size * count;
  std::unique_lock<std::mutex> lock(reader->m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  // A playlist is text of a few kilobytes; one without end is no playlist.
  if (reader->m_receivedBody.size() + bytes > kMaxSegmentBytes) return 0;
  reader->m_receivedBody.append(data, bytes);
  return bytes;
}

size_t HlsLiveReader::segmentWrite(char* data, size_t size, size_t count, void* user) {
  HlsSegment* segment = static_cast<HlsSegment*>(user);
  size_t bytes = size * count;
  std::unique_lock<std::mutex> lock(segment->owner->m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  if (segment->data.size() + bytes > kMaxSegmentBytes) {
    std::printf("HlsSegmentWrite: segment over %zu bytes, dropped: %s\n", kMaxSegmentBytes,
                redact_url(segment->url).c_str());
    // Swapping with an empty string gives the memory back, which clear() need not do. The 0
    // returned next ends the transfer with an error, and endSegment then marks the segment for
    // removal.
    std::string().swap(segment->data);
    return 0;
  }
  segment->data.append(data, bytes);
  return bytes;
}

// Takes transferResult off -1, the mark of a segment still awaited, so that deliver may pass it.
// The removal mark also lets dropRemoved take a failed segment out from behind a head that is
// still downloading.
void HlsLiveReader::endSegment(HlsSegment& segment, int result, long status) {
  segment.transferResult = result;
  segment.status = status;
  if (result != 0 || status != 200) segment.removal = true;
  // An error page is no audio: only a 200 answer's bytes reach BASS.
  if (status != 200) std::string().swap(segment.data);
}

void HlsLiveReader::collectDone() {
  int waiting = 0;
  while (CURLMsg* message = curl_multi_info_read(m_multi, &waiting)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* curl = message->easy_handle;
    // Copied before the handle is removed, because libcurl no longer guarantees the message after
    // that.
    int result = message->data.result;
    curl_multi_remove_handle(m_multi, curl);
    if (curl == m_playlistTransfer) {
      m_playlistResult = result;
      // takePlaylist asks m_playlistTransfer for its status, so the pointer is cleared only
      // afterwards and the handle cleaned up last. It may also start segment transfers on m_multi
      // while this loop runs.
      takePlaylist();
      m_playlistTransfer = nullptr;
    } else {
      for (HlsSegment& segment : m_queue) {
        if (segment.transfer != curl) continue;
        long status = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
        endSegment(segment, result, status);
        segment.transfer = nullptr;
        break;
      }
    }
    curl_easy_cleanup(curl);
  }
}

void HlsLiveReader::takePlaylist() {
  m_playlistStatus = 0;
  if (m_playlistResult == 0)
    m_playlistResult = curl_easy_getinfo(m_playlistTransfer, CURLINFO_RESPONSE_CODE, &m_playlistStatus);
  if (m_playlistResult != 0 || m_playlistStatus != 200) {
    m_refused = true;
    return;
  }
  acceptBody(m_receivedBody);
}

// Common entry for downloaded and fed bodies. A master playlist only changes the address to ask
// next; a media playlist replaces m_offered and its new segments are queued at once. A body that
// is neither leaves the last accepted playlist in place.
void HlsLiveReader::acceptBody(const std::string& body) {
  // An unchanged body is judged as it was the first time.
  if (m_taken && body == m_lastBody) return;
  // Kept before parsing: a body that does not parse is not parsed again while it stays.
  m_lastBody = body;
  m_taken = true;
  ++m_parseCount;
  // Refused until proven otherwise, so each early return below leaves the right state.
  // m_requestNow is cleared here, before followVariant may set it again.
  m_refused = true;
  m_requestNow = false;
  std::vector<HlsVariant> variants;
  if (HlsParseMasterPlaylist(body, m_url, variants)) {
    if (followVariant(variants)) m_refused = false;
    return;
  }
  HlsMediaPlaylist playlist;
  if (!HlsParseMediaPlaylist(body, m_baseUrl, playlist)) {
    std::printf("HlsTakePlaylist: playlist refused: %s\n", redact_url(m_url).c_str());
    return;
  }
  m_refused = false;
  m_accepted = true;
  m_targetDuration = playlist.targetDuration;
  m_offered = std::move(playlist);
  takeOffered();
}

bool HlsLiveReader::followVariant(const std::vector<HlsVariant>& variants) {
  // The hop limit ends a chain of master playlists that point to one another.
  if (variants.empty() || m_masterHops >= kMaxMasterHops) {
    std::printf("HlsTakePlaylist: master playlist without a variant to follow: %s\n", redact_url(m_url).c_str());
    return false;
  }
  // The lowest bandwidth: the device plays the audio only, over Wi-Fi. A variant that names no
  // bandwidth is taken only when none does.
  const HlsVariant* chosen = &variants.front();
  // With bandwidths 0, 128000 and 64000 the choice moves from the first to the second, as 0 means
  // none named, and then to the third. Of equal bandwidths the earlier one stays.
  for (const HlsVariant& variant : variants) {
    if (variant.bandwidth == 0) continue;
    if (chosen->bandwidth == 0 || variant.bandwidth < chosen->bandwidth) chosen = &variant;
  }
  ++m_masterHops;
  std::printf("HlsTakePlaylist: master playlist, variant %s\n", redact_url(chosen->url).c_str());
  m_url = chosen->url;
  m_baseUrl = baseOf(m_url);
  // The remembered body belongs to the old address. Forgetting it gets the variant's first body
  // parsed, and m_requestNow has it fetched without waiting for the interval.
  m_taken = false;
  m_lastBody.clear();
  m_requestNow = true;
  return true;
}

// Segments are told apart by sequence number: their names need not sort ("seg10" < "seg9").
// Those past the last taken are queued in order while there is room; the rest wait for it.
void HlsLiveReader::takeOffered() {
  const std::vector<std::string>& urls = m_offered.segmentUrls;
  const uint64_t first = m_offered.mediaSequence;
  size_t index = 0;
  if (!m_lastTaken) {
    if (urls.empty()) return;
    // Live playback starts at the second segment offered; a whole playlist at its first.
    if (!m_offered.endList) {
      // Counting the first segment as taken though it is skipped keeps later calls from queuing
      // it. A live list from 100 thus starts at 101.
      m_lastTaken = first;
      index = 1;
    }
  } else {
    // Sequence numbers end at 2^64-1: segments after that one cannot be told apart.
    if (*m_lastTaken == UINT64_MAX) return;
    if (*m_lastTaken >= first) {
      // With 104 last taken and a new list from 103, skip is 2 and the next segment is 105. If the
      // list starts past the last taken, index stays 0 and playback goes on at its first segment.
      const uint64_t skip = *m_lastTaken - first + 1;
      if (skip >= urls.size()) return;
      index = static_cast<size_t>(skip);
    }
  }
  for (; index < urls.size() && m_queue.size() < kMaxQueuedSegments; ++index) {
    const uint64_t current = first + index;
    // The sum wraps past 2^64-1 to a small number; the loop stops there.
    if (current < first) break;
    m_lastTaken = current;
    m_queue.emplace_back();
    HlsSegment& segment = m_queue.back();
    segment.url = urls[index];
    segment.sequence = current;
    segment.owner = this;
    // A segment that cannot be started is ended at once as failed. Left at -1 without a transfer,
    // it would hold up deliver for good. Without transfers it does wait at -1, for feedSegment.
    if (m_transfers && !startSegment(segment)) endSegment(segment, CURLE_FAILED_INIT, 0);
  }
}

// True once an ended playlist has been queued up to its last number and the queue is empty.
// Sequence 7 with three segments ends at 9. The caller must hold m_mutex.
bool HlsLiveReader::finishedLocked() const {
  if (!m_offered.endList || !m_queue.empty()) return false;
  const std::vector<std::string>& urls = m_offered.segmentUrls;
  if (urls.empty()) return true;
  const uint64_t last = m_offered.mediaSequence + (urls.size() - 1);
  // A list whose numbers run past 2^64-1 ends where they do.
  return m_lastTaken && (*m_lastTaken >= last || *m_lastTaken == UINT64_MAX);
}

// Milliseconds between playlist requests: a target of 6 seconds gives 6000. Zero counts as a
// refusal, so that the playlist is not requested on every poll.
uint32_t HlsLiveReader::requestInterval() const {
  if (m_refused || !m_accepted || m_targetDuration == 0) return kRetryRefusedMs;
  if (m_targetDuration < 0) return kRetryWithoutTargetMs;
  return static_cast<uint32_t>(m_targetDuration) * 1000u;
}

bool HlsLiveReader::playlistDue(uint32_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return playlistDueLocked(now);
}

bool HlsLiveReader::playlistDueLocked(uint32_t now) const {
  if (m_playlistTransfer != nullptr) return false;
  if (m_requestNow) return true;
  // A whole playlist does not change: it is not asked for again.
  if (m_accepted && m_offered.endList) return false;
  // Unsigned subtraction stays right when the 32-bit tick count wraps: from 4294967290 to 10 is 16
  // ms.
  return now - m_requestStart >= requestInterval();
}

// Runs once per segment, after its download has ended and before its first byte is handed out,
// since demultiplexing replaces data and would make a read offset meaningless. If nothing can be
// taken out, data is empty and deliver moves on.
void HlsLiveReader::prepare(HlsSegment& segment) {
  segment.prepared = true;
  if (segment.readOffset != 0 || !isTransportStream(segment.data)) return;
  segment.data = demultiplexed(segment.data);
}

// Copies from the head segment only, so a call may return less than length: with 1000 bytes left
// and 4096 asked, it returns 1000. A used-up or empty segment is popped on the way to the next.
// The caller must hold m_mutex.
size_t HlsLiveReader::deliver(void* buffer, size_t length) {
  while (!m_queue.empty()) {
    HlsSegment& head = m_queue.front();
    // An unfinished head blocks the finished segments behind it, which keeps the audio in order.
    if (head.transfer != nullptr || head.transferResult == -1) return 0;
    if (!head.prepared) prepare(head);
    if (head.readOffset < head.data.size()) {
      size_t count = std::min(length, head.data.size() - head.readOffset);
      std::memcpy(buffer, head.data.data() + head.readOffset, count);
      head.readOffset += count;
      return count;
    }
    m_queue.pop_front();
  }
  return 0;
}

void HlsLiveReader::dropRemoved() {
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (!it->removal) {
      ++it;
      continue;
    }
    // feedSegment can end a segment whose transfer is still running, so the handle may have to be
    // taken out here before its write target is erased.
    if (it->transfer != nullptr) {
      curl_multi_remove_handle(m_multi, it->transfer);
      curl_easy_cleanup(it->transfer);
    }
    it = m_queue.erase(it);
  }
}

// Blocks, polling every kPollMs, until there are bytes to return. It returns 0 when stopped,
// broken off, finished, or when nothing came within kOpenWaitMs of the first read; after the first
// delivery that limit no longer applies.
DWORD HlsLiveReader::read(void* buffer, DWORD length) {
  if (!m_reading) {
    m_reading = true;
    m_firstRead = GetTickCount();
  }
  for (;;) {
    // Broken off, the opening reads nothing more: BASS would only ask again and wait.
    if (m_stop || m_broken) return 0;
    if (m_opening && m_breakCheck != nullptr && m_breakCheck(m_breakUser)) {
      std::printf("HlsReadProc: opening of %s broken off by the caller\n", redact_url(m_url).c_str());
      m_broken = true;
      return 0;
    }
    if (!m_delivered && GetTickCount() - m_firstRead >= kOpenWaitMs) {
      std::printf("HlsReadProc: nothing from %s in %u ms\n", redact_url(m_url).c_str(),
                  static_cast<unsigned>(kOpenWaitMs));
      return 0;
    }
    int running = 0;
    // Runs without m_mutex because the write callbacks it calls lock that mutex themselves.
    if (m_multi != nullptr && curl_multi_perform(m_multi, &running) == CURLM_OK) {
      std::lock_guard<std::mutex> lock(m_mutex);
      collectDone();
      if (playlistDueLocked(GetTickCount())) {
        m_requestNow = false;
        // A failed start counts as a request made, so the next attempt waits for the interval
        // instead of coming at the next poll.
        if (!startPlaylist()) m_requestStart = GetTickCount();
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      takeOffered();
      size_t count = deliver(buffer, length);
      if (count > 0) {
        m_delivered = true;
        return static_cast<DWORD>(count);
      }
      // Failed segments give up their places in the queue, and the second takeOffered fills them
      // from the list already held. The end is tested after that, when nothing more can be queued.
      dropRemoved();
      takeOffered();
      if (finishedLocked()) {
        std::printf("HlsReadProc: %s read to its end\n", redact_url(m_url).c_str());
        return 0;
      }
    }
    Sleep(kPollMs);
  }
}

// Returns whether the body was parsed, not whether it was accepted: a refused body gives true, a
// repeated one false.
bool HlsLiveReader::feedPlaylist(const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t before = m_parseCount;
  acceptBody(body);
  return m_parseCount != before;
}

// Only a segment still awaited can be fed, so a second body for the same sequence returns false.
// An oversized body is ended as a write error, as in a real download.
bool HlsLiveReader::feedSegment(uint64_t sequence, const std::string& body, int result, long status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (HlsSegment& segment : m_queue) {
    if (segment.sequence != sequence || segment.transferResult != -1) continue;
    segment.data = body.size() > kMaxSegmentBytes ? std::string() : body;
    endSegment(segment, body.size() > kMaxSegmentBytes ? CURLE_WRITE_ERROR : result, status);
    return true;
  }
  return false;
}

// Does one round of read's delivery without waiting or network. A 0 may mean that the head is
// still awaited; failed segments have then been dropped and their room refilled for the next call.
size_t HlsLiveReader::readReady(void* buffer, size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  takeOffered();
  size_t count = deliver(buffer, length);
  if (count == 0) {
    dropRemoved();
    takeOffered();
  }
  return count;
}

void HlsLiveReader::setBreakCheck(BreakCheck check, void* user) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_breakCheck = check;
  m_breakUser = user;
}

std::string HlsLiveReader::playlistUrl() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_url;
}

std::string HlsLiveReader::baseUrl() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_baseUrl;
}

bool HlsLiveReader::finished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return finishedLocked();
}

int HlsLiveReader::targetDuration() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_targetDuration;
}

size_t HlsLiveReader::parseCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_parseCount;
}

size_t HlsLiveReader::queuedCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

std::optional<uint64_t> HlsLiveReader::lastTakenSequence() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastTaken;
}

std::optional<uint64_t> HlsLiveReader::oldestDownloadingSequence() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Segments are queued in rising sequence order, so the first one still awaited is the oldest.
  for (const HlsSegment& segment : m_queue) {
    if (segment.transferResult == -1) return segment.sequence;
  }
  return std::nullopt;
}

namespace {

// Only stops the reader and does not delete it: BASS_StreamCreateHLS still asks it for broken()
// after a failed creation, and otherwise the free sync deletes it.
void CALLBACK hlsClose(void* user) { static_cast<HlsLiveReader*>(user)->stop(); }
// Length 0 tells BASS that the size is unknown, and hlsSeek refuses every seek, since segments are
// dropped once read.
QWORD CALLBACK hlsLength(void*) { return 0; }
DWORD CALLBACK hlsRead(void* buffer, DWORD length, void* user) {
  return static_cast<HlsLiveReader*>(user)->read(buffer, length);
}
BOOL CALLBACK hlsSeek(QWORD, void*) { return FALSE; }

void releaseReader(HlsLiveReader* reader) {
  std::printf("FreeSyncProc enter\n");
  delete reader;
  std::printf("FreeSyncProc exit\n");
}

void CALLBACK hlsFreeSync(HSYNC, DWORD, DWORD, void* user) { releaseReader(static_cast<HlsLiveReader*>(user)); }

}  // namespace

// Returns 0 on failure, with the BASS error code in error; broken is set when the caller's check
// cut the opening short. Each failure path deletes the reader here, while after success
// hlsFreeSync does.
HSTREAM BASS_StreamCreateHLS(const char* url, DWORD flags, const char* userAgent, int* error,
                             HlsLiveReader::BreakCheck breakCheck, void* breakUser, bool* broken) {
  if (broken != nullptr) *broken = false;
  HlsLiveReader* reader = new HlsLiveReader(url != nullptr ? url : "", userAgent != nullptr ? userAgent : "");
  // Set before the stream is created, so that the very first read can already ask it.
  reader->setBreakCheck(breakCheck, breakUser);
  reader->startPlaylist();
  static const BASS_FILEPROCS procs = {hlsClose, hlsLength, hlsRead, hlsSeek};
  // Creation reads on this thread until the format is known: the only reads that ask the
  // caller's break check.
  reader->setOpening(true);
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, flags | BASS_STREAM_BLOCK, &procs, reader);
  reader->setOpening(false);
  if (stream == 0) {
    if (error != nullptr) *error = BASS_ErrorGetCode();
    // Must be asked before the reader is released.
    if (broken != nullptr) *broken = reader->broken();
    releaseReader(reader);
    return 0;
  }
  if (reader->broken()) {
    // The break ended a read that BASS took for the end: what it made of the bytes before is
    // not the station.
    if (broken != nullptr) *broken = true;
    if (error != nullptr) *error = BASS_ERROR_ENDED;
    // The stream goes first because its callbacks use the reader. No free sync is set yet, so the
    // reader is deleted just once, below.
    BASS_StreamFree(stream);
    releaseReader(reader);
    return 0;
  }
  if (BASS_ChannelSetSync(stream, BASS_SYNC_FREE, 0, hlsFreeSync, reader) == 0) {
    // Without the sync nothing would release the reader: give the stream up.
    if (error != nullptr) *error = BASS_ErrorGetCode();
    BASS_StreamFree(stream);
    releaseReader(reader);
    return 0;
  }
  return stream;
}
