// The cache object: the key's lock, open and close, the info file and the data file.
#include "streaming/bassfc/FileCache.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "app/utils/md5.h"
#include "app/win32any/durable_files.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_errors.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "streaming/bassfc/filecache_info.h"
#include "streaming/bassfc/filecache_internal.h"

#include <mutex>
#include <set>

namespace {

// The first pieces share one 30 s limit. The piece after the one where the audio starts gets 40 s
// on the same clock, so it still has time left when the piece before it came late.
constexpr uint32_t kKeyWaitMs = 5000;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kPrebufferMs = 30000;
constexpr uint32_t kTagNextPieceMs = 40000;
constexpr size_t kMaxRequestUrl = 10000;

// Guards g_keysInUse, which holds the keys of the FileCache objects alive in this program. The set
// only answers isKeyInUse(); what keeps two objects off one key is the named mutex taken in the
// constructor.
std::mutex g_keysLock;
std::set<std::string> g_keysInUse;

std::string shown(const std::string& url)
{
  return redact_url(url);
}

}  // namespace

// The part before "@@@@" alone decides the key, so URLs that differ only behind the separator
// share one data file and one info file. A URL without the separator is hashed whole.
std::string FileCache::keyOfUrl(const std::string& url)
{
  const size_t separator = url.find("@@@@");
  return md5_hex(separator == std::string::npos ? url : url.substr(0, separator));
}

// The address to fetch stands behind the separator. In "abc@@@@#http" the separator is at 3, so
// the result starts at 8 and is "http". "abc@@@@#" has nothing from 8 on and gives an empty
// string. The length limit applies only to URLs with a separator.
std::string FileCache::requestUrl(const std::string& url)
{
  const size_t separator = url.find("@@@@");
  if (separator == std::string::npos) return url;
  // The separator is "@@@@" and one more character, which is dropped.
  if (separator + 5 >= url.size()) return std::string();
  return url.substr(separator + 5, kMaxRequestUrl);
}

std::string FileCache::dataPathOfUrl(const std::string& url)
{
  return std::string(FileCacheDirectory) + keyOfUrl(url) + ".cache";
}

std::string FileCache::infoPathOfUrl(const std::string& url)
{
  return dataPathOfUrl(url) + ".info";
}

bool FileCache::isKeyInUse(const std::string& key)
{
  std::lock_guard<std::mutex> lock(g_keysLock);
  return g_keysInUse.count(key) != 0;
}

// Claims the key by creating a mutex named after it. When the name already exists, another object
// holds the key, and the constructor polls for about five seconds before it throws. The mutex is
// created unowned, because the same handle later serves as the lock of the piece map.
FileCache::FileCache(const std::string& url, int breakKind)
    : m_url(url),
      m_key(keyOfUrl(url)),
      m_cache_path(dataPathOfUrl(url)),
      m_data_path(std::string(FileCacheDirectory) + m_key + ".cache"),
      m_break_kind(breakKind)
{
  const std::wstring name(m_key.begin(), m_key.end());
  const uint32_t started = GetTickCount();
  for (;;) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      sdlog_error("FileCache::FileCache(104) cannot create mutex");
      throw std::runtime_error("Cannot create mutex");
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      m_mutex = mutex;
      break;
    }
    // The handle must go before the next try: while it stays open the name continues to exist, and
    // the loop would find its own mutex.
    CloseHandle(mutex);
    Sleep(kPollMs);
    // The unsigned difference stays right when the tick counter wraps between the two readings.
    if (GetTickCount() - started >= kKeyWaitMs) {
      sdlog_error("FileCache::FileCache(116) The file url %s is already in use", shown(url).c_str());
      throw std::runtime_error("The file url is already in use");
    }
  }
  {
    // The key is entered only after the mutex is ours. A constructor that throws therefore leaves
    // no entry behind, which matters because no destructor would run to erase it.
    std::lock_guard<std::mutex> lock(g_keysLock);
    g_keysInUse.insert(m_key);
  }
  fc_wait_sound_object_born();
  sdlog_message("FileCache::FileCache(112) FC object created for url %s", shown(url).c_str());
}

// close() comes first because it joins the worker and saves the info, and both still need the
// mutex. Closing the mutex handle comes last and is what lets a waiting constructor take the key.
FileCache::~FileCache()
{
  close();
  stopWaitSound();
  fc_wait_sound_object_gone();
  {
    std::lock_guard<std::mutex> lock(g_keysLock);
    g_keysInUse.erase(m_key);
  }
  CloseHandle(m_mutex);
}

// Held around access to pieces_map and m_bytes_received, which the worker thread shares. There is
// no guard object, so a return between lockMap() and unlockMap() would leave the map locked.
void FileCache::lockMap()
{
  WaitForSingleObject(m_mutex, INFINITE);
}

void FileCache::unlockMap()
{
  ReleaseMutex(m_mutex);
}

bool FileCache::isPiecePresent(uint32_t piece)
{
  if (piece >= FC_MAX_PIECES) return false;
  lockMap();
  const bool present = pieces_map.test(piece);
  unlockMap();
  return present;
}

// A thread handle becomes signalled when its thread ends, so a timeout of the zero-length wait
// means the worker is still running. A worker that has finished keeps its non-null handle until
// close().
bool FileCache::isThreadRunning()
{
  return m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

uint32_t FileCache::bytesReceived()
{
  lockMap();
  const uint32_t received = m_bytes_received;
  unlockMap();
  return received;
}

// A break kind of 0 switches the key check off.
bool FileCache::checkBreak()
{
  return m_break_kind != 0 && kbd_check_break(m_break_kind, false);
}

// Works from the files alone, without a FileCache object. The results are zeroed first, so after a
// false return the caller reads "not complete, 0 bytes" and no stale values. Each result pointer
// may be null.
bool FileCache::queryCacheInfo(const std::string& url, bool* complete, uint32_t* size, uint32_t* present)
{
  if (complete) *complete = false;
  if (size) *size = 0;
  if (present) *present = 0;
  FILE* file = fc_fopen(infoPathOfUrl(url), "rb");
  if (file == nullptr) return false;
  std::array<uint8_t, FC_INFO_FILE_SIZE> bytes{};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  sFileCacheInfo info;
  if (!fc_parse_info(bytes.data(), got, info)) return false;
  // A record whose data file was deleted or changed length describes nothing that exists.
  if (fc_file_length(dataPathOfUrl(url)) != static_cast<int64_t>(info.size)) return false;
  if (complete) *complete = info.complete;
  if (size) *size = info.size;
  if (present) *present = fc_bytes_present(info, info.size, info.size);
  return true;
}

// Takes over the stored size and piece map only after the record has parsed and the data file has
// the recorded length. A failure leaves those members alone and marks the info dirty, so that the
// next saveCacheInfo() writes a new record.
bool FileCache::loadCacheInfo()
{
  const std::string path = m_data_path + ".info";
  FILE* file = fc_fopen(path, "rb");
  if (file == nullptr) {
    m_info_dirty = true;
    sdlog_message("FileCache::loadCacheInfo(551) fopen('%s', 'rb') failed. Exit", path.c_str());
    return false;
  }
  std::array<uint8_t, FC_INFO_FILE_SIZE> bytes{};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  sFileCacheInfo info;
  if (!fc_parse_info(bytes.data(), got, info)) {
    m_info_dirty = true;
    return false;
  }
  const int64_t dataLength = fc_file_length(m_data_path);
  if (dataLength != static_cast<int64_t>(info.size)) {
    // Played as stored, a re-made data file of zeros would pass for the resource.
    sdlog_warning("FileCache::loadCacheInfo: data file '%s' is %lld bytes, info says %u; info discarded",
                  m_data_path.c_str(), static_cast<long long>(dataLength), info.size);
    m_info_dirty = true;
    return false;
  }
  m_complete = info.complete;
  file_size = info.size;
  lockMap();
  for (uint32_t i = 0; i < FC_MAX_PIECES; ++i) pieces_map[i] = info.piece(i);
  unlockMap();
  pieces_count = fc_pieces_of(file_size);
  m_info_dirty = false;
  return true;
}

// Copies the map under the lock and does the slow file work after releasing it, so readers and the
// worker are not held up by the disk. Completeness is worked out afresh from the first
// pieces_count pieces.
bool FileCache::saveCacheInfo()
{
  if (!m_info_dirty) return true;
  sFileCacheInfo info;
  lockMap();
  bool complete = true;
  for (uint32_t i = 0; i < pieces_count; ++i) complete = complete && pieces_map.test(i);
  const bool anyPresent = pieces_map.any();
  for (uint32_t i = 0; i < FC_MAX_PIECES; ++i)
    if (pieces_map.test(i)) info.setPiece(i);
  unlockMap();
  m_complete = complete;
  info.complete = complete;
  info.size = file_size;
  const std::array<uint8_t, FC_INFO_FILE_SIZE> bytes = fc_serialize_info(info);
  const std::string path = m_data_path + ".info";
  // The pieces the info calls present are on the medium before the info is, and the info
  // replaces the old one whole: after a power cut a book never counts as downloaded on the
  // strength of data that was lost.
  if (anyPresent) {
    if (!io_sync_file(m_data_path)) {
      sdlog_error("FileCache::saveCacheInfo: could not sync %s", m_data_path.c_str());
      return false;
    }
  }
  const std::string fresh = path + ".new";
  FILE* file = fc_fopen(fresh, "wb+");
  if (file == nullptr) {
    sdlog_error("FileCache::saveCacheInfo(640) could not save cache info to file %s", path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The order of the tests matters. fclose runs first so that the file is closed even after a
  // short write, and it reports buffered data that could not be written. The move over the old
  // info happens only if both succeeded.
  if (std::fclose(file) != 0 || !written || move_file_durable(fresh, path, true, eIoReportSilent) != 1) {
    sdlog_error("FileCache::saveCacheInfo(640) could not save cache info to file %s", path.c_str());
    delete_file(fresh, eIoReportSilent, false);
    return false;
  }
  sdlog_message("FileCache::saveCacheInfo(633) %s saved", path.c_str());
  return true;
}

// A data file that already has the right length is left as it is, which keeps the pieces from
// earlier sessions.
bool FileCache::openCacheFile()
{
  // A data file of another length (the info was discarded) is brought to the resource's size.
  if (fc_file_length(m_data_path) != static_cast<int64_t>(file_size) &&
      !CreateFileOfSize(m_data_path.c_str(), file_size)) {
    sdlog_error("FileCache::openCacheFile(437) set_file_size('%s')", m_data_path.c_str());
    return false;
  }
  m_read_file = fc_fopen(m_data_path, "rb");
  if (m_read_file == nullptr) {
    sdlog_error("FileCache::openCacheFile(445) fopen('%s', 'rb') failed", m_data_path.c_str());
    return false;
  }
  sdlog_message("FileCache::openCacheFile(448) fopen('%s', 'rb') successful", m_data_path.c_str());
  return true;
}

// Undoes the reader's side of an open but leaves the worker thread and its handle. After a failed
// prebuffer close() is therefore still needed, and open() refuses until it has run.
void FileCache::failOpen()
{
  if (m_read_file) std::fclose(m_read_file);
  m_read_file = nullptr;
  m_cache_path.clear();
  stopWaitSound();
}

// Takes the size from the stored info, else from a positive sizeHint, else from the server. It
// then makes sure the data file exists, starts the worker, and with prebufferFirst waits until the
// start of the audio is there. Without prebufferFirst, true only means that the worker was
// started, not that data has come.
bool FileCache::open(const std::string& url, bool prebufferFirst, int breakKind, int64_t sizeHint, bool lowPriority)
{
  sdlog_message("FileCache::open(202) %s(prebufferig: %s, BreakByConditions %u)", shown(url).c_str(),
                prebufferFirst ? "true" : "false", static_cast<unsigned>(breakKind));
  // A worker that has already finished counts too, since only close() clears the handle.
  if (m_thread != nullptr) return false;
  lockMap();
  m_bytes_received = 0;
  pieces_map.reset();
  unlockMap();
  m_url = url;
  m_read_valid = false;
  file_size = 0;
  file_pos = 0;
  m_read_file = nullptr;
  m_aborted = false;
  m_user_break = false;
  m_audio_start = 0;
  m_curl_code = 0;
  m_http_code = 0;
  // m_data_path stays fixed for the object's life, while m_cache_path is cleared by close() and
  // failed opens and has to be set again here.
  m_cache_path = m_data_path;

  if (!loadCacheInfo()) {
    if (sizeHint > 0) {
      // Sizes and positions are 32-bit: a hint of 5000000000 exceeds 4294967295 and is refused,
      // where the cast below would have cut it short.
      if (sizeHint > static_cast<int64_t>(UINT32_MAX)) {
        sdlog_error("%s: size %lld does not fit the cache", "FileCache::open", static_cast<long long>(sizeHint));
        m_cache_path.clear();
        return false;
      }
      file_size = static_cast<uint32_t>(sizeHint);
    } else if (!getHttpFileSize()) {
      m_cache_path.clear();
      return false;
    }
    if (file_size == 0) {
      sdlog_error("%s: getHttpFileSize() failed", "FileCache::open");
      pieces_count = 0;
      m_cache_path.clear();
      return false;
    }
    m_info_dirty = true;
    pieces_count = fc_pieces_of(file_size);
    lockMap();
    pieces_map.reset();
    unlockMap();
    if (!saveCacheInfo()) {
      m_cache_path.clear();
      stopWaitSound();
      return false;
    }
  }
  if (!openCacheFile()) {
    m_cache_path.clear();
    return false;
  }

  // close() leaves the flag set, so it must be cleared before a new worker can look at it.
  m_stop = false;
  // Created suspended so that the thread is registered and has its priority before it runs its
  // first instruction.
  m_thread = CreateThread(nullptr, 0, &FileCache::piecesThreadEntry, this, CREATE_SUSPENDED, &m_thread_id);
  if (m_thread == nullptr) {
    sdlog_error("FileCache::open(260)CreateThread failed!");
    failOpen();
    return false;
  }
  ThrLedgerRegisterThread("bassfc\\FileCache", 256, "boardctl:bassfc", m_thread_id);
  if (lowPriority) SetThreadPriority(m_thread, THREAD_PRIORITY_LOWEST);
  ResumeThread(m_thread);
  if (!prebufferFirst) return true;

  if (!prebuffer()) return false;
  if (m_aborted) {
    stopWaitSound();
    return false;
  }
  // The stream starts behind an ID3v2 tag.
  file_pos = m_audio_start;
  m_read_valid = false;
  stopWaitSound();
  if (m_curl_code != 0) return false;
  const int status = m_http_code;
  // 0 is the value set at the start of open() and remains when no HTTP status was recorded. 200
  // and 206 are the answers that carry the resource or a range of it; a 404 makes open() fail.
  return status == 0 || status == 200 || status == 206;
}

// The limit counts from startMs, not from the call, so several waits can share one clock. Presence
// is tested first: a piece that is already there succeeds even when the limit has passed. A
// timeout or a key ends in failOpen(), and only the key sets m_user_break.
bool FileCache::waitPiece(uint32_t piece, uint32_t startMs, uint32_t limitMs, bool breakChecks)
{
  while (!isPiecePresent(piece)) {
    if (breakChecks && checkBreak()) {
      sdlog_message("FileCache::prebuffer: broken by a key while waiting for piece %u", piece);
      m_user_break = true;
      failOpen();
      return false;
    }
    if (GetTickCount() - startMs > limitMs) {
      sdlog_error("FileCache::prebuffer: piece %u did not come within %u ms", piece, limitMs);
      failOpen();
      return false;
    }
    Sleep(kPollMs);
  }
  return true;
}

// Waits for the first two pieces, then looks for an ID3v2 tag. If there is one, it waits for the
// piece where the audio starts and the one after it. Pieces the resource does not have are not
// waited for.
bool FileCache::prebuffer()
{
  const uint32_t t0 = GetTickCount();
  if (pieces_count >= 1) {
    if (!isPiecePresent(0)) startWaitSound();
    if (!waitPiece(0, t0, kPrebufferMs, true)) return false;
  }
  const uint32_t t1 = GetTickCount();
  if (pieces_count >= 2 && !waitPiece(1, t1, kPrebufferMs, true)) return false;

  // An ID3v2 tag is skipped, and the audio behind it prebuffered instead.
  file_pos = 0;
  m_read_valid = false;
  m_audio_start = 0;
  uint8_t head[10] = {};
  if (read(head, sizeof head) == sizeof head && head[0] == 'I' && head[1] == 'D' && head[2] == '3' &&
      head[3] != 0xFF && head[4] != 0xFF && head[6] < 0x80 && head[7] < 0x80 && head[8] < 0x80 && head[9] < 0x80) {
    // The tag size is stored as four 7-bit groups and leaves out the 10-byte header. Bytes 0, 0,
    // 2, 1 give 2 * 128 + 1 + 10 = 267. Flag 0x10 announces a footer of 10 more bytes, which makes
    // 277.
    uint32_t tagLength = (static_cast<uint32_t>(head[6] & 0x7F) << 21) + (static_cast<uint32_t>(head[7] & 0x7F) << 14) +
                         (static_cast<uint32_t>(head[8] & 0x7F) << 7) + (head[9] & 0x7F) + 10;
    if (head[5] & 0x10) tagLength += 10;
    sdlog_message("FileCache::open(329)id3v2_tag_len=%d", static_cast<int>(tagLength));
    // A tag that claims to be longer than the file is not skipped, and the audio start stays at 0.
    if (tagLength <= file_size) m_audio_start = tagLength;
    // The tag fills bytes 0 to tagLength - 1, so byte tagLength is the first of the audio and this
    // is the piece that holds it.
    const uint32_t piece = tagLength / FC_PIECE_SIZE;
    if (piece < pieces_count && !waitPiece(piece, t1, kPrebufferMs, false)) return false;
    if (piece + 1 < pieces_count && !waitPiece(piece + 1, t1, kTagNextPieceMs, false)) return false;
  }
  return true;
}

// The worker is joined before the save, so the map cannot change under it any more. A second call
// does no harm: the handle is null and file_size is 0, so nothing is joined or saved. The
// destructor relies on this.
void FileCache::close()
{
  sdlog_message("FileCache::close(397)");
  if (m_thread != nullptr) {
    m_stop = true;
    sdlog_message("FileCache::close(401)Waiting for playbackthread to join");
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    sdlog_message("FileCache::close(406)Waiting succeeded");
  }
  if (file_size != 0) saveCacheInfo();
  stopWaitSound();
  if (m_read_file) std::fclose(m_read_file);
  m_read_file = nullptr;
  m_read_valid = false;
  m_cache_path.clear();
  file_size = 0;
}

uint32_t FileCache::getBytesLoaded()
{
  sFileCacheInfo info;
  lockMap();
  for (uint32_t i = 0; i < pieces_count && i < FC_MAX_PIECES; ++i)
    if (pieces_map.test(i)) info.setPiece(i);
  unlockMap();
  const uint32_t bytes = fc_bytes_present(info, file_size, file_size);
  if (bytes == file_size)
    sdlog_message("FileCache::getBytesLoaded(884): all the pieces are loaded, return full file size %u", file_size);
  return bytes;
}

// Like getBytesLoaded(), but for the pieces that `size` bytes take up, which need not be the whole
// resource.
uint32_t FileCache::getBytesLoaded2(uint32_t size)
{
  sFileCacheInfo info;
  const uint32_t pieces = fc_pieces_of(size);
  lockMap();
  for (uint32_t i = 0; i < pieces && i < FC_MAX_PIECES; ++i)
    if (pieces_map.test(i)) info.setPiece(i);
  unlockMap();
  return fc_bytes_present(info, size, file_size);
}

// m_holds_wait_sound pairs each fc_wait_sound_play() with one fc_wait_sound_stop(), however often
// either method is called. The error paths can therefore call stopWaitSound() without knowing
// whether the sound was started.
void FileCache::startWaitSound()
{
  std::lock_guard<std::mutex> lock(m_wait_lock);
  if (m_holds_wait_sound) return;
  fc_wait_sound_play();
  m_holds_wait_sound = true;
}

void FileCache::stopWaitSound()
{
  std::lock_guard<std::mutex> lock(m_wait_lock);
  if (!m_holds_wait_sound) return;
  fc_wait_sound_stop();
  m_holds_wait_sound = false;
}

bool FileCache::holdsWaitSound()
{
  std::lock_guard<std::mutex> lock(m_wait_lock);
  return m_holds_wait_sound;
}

void FileCache::releaseWaitSound()
{
  m_aborted = false;
  stopWaitSound();
}
