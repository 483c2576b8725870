// The download cache: one HTTP(S) resource downloaded into a local file in pieces of 64 KiB
// by a thread of its own while a reader consumes it from the front. A companion ".info" file
// remembers the present pieces, so that a later open of the same URL resumes and a complete
// URL plays without the network. BASS reads it through a non-blocking user-file stream; the
// box model reads it through readWait, which waits for the pieces.
#pragma once

#include "platform/bass/bass.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// The cache folder (Windows-1251 device path, with the closing separator).
inline constexpr const char* FileCacheDirectory = "/Internal Card/RUNTIME/CACHE3/";

inline constexpr uint32_t FC_PIECE_SIZE = 65536;
inline constexpr uint32_t FC_MAX_PIECES = 65536;
inline constexpr size_t FC_INFO_FILE_SIZE = 8200;

// The -2 of BASS_StreamCreateFileCache3: a key broke off the open (its wait or its transfer).
inline constexpr HSTREAM FC_STREAM_ABORTED = static_cast<HSTREAM>(-2);

struct FileCache {
public:
  // Takes the key's lock, waiting up to 5 s while another object holds it; throws
  // std::runtime_error "Cannot create mutex" or "The file url is already in use".
  // breakKind 0: no key breaks; else kbd_is_break_key's kind (5 never breaks).
  FileCache(const std::string& url, int breakKind);
  virtual ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // 32 lower-case hex digits: MD5 of the text before the first "@@@@" (of the whole URL
  // without one).
  static std::string keyOfUrl(const std::string& url);
  // What HTTP requests use: the text 5 characters after the first "@@@@" (at most 10000),
  // else the whole URL.
  static std::string requestUrl(const std::string& url);
  // Device paths of the URL's data file (folder + key + ".cache") and info file (+ ".info").
  static std::string dataPathOfUrl(const std::string& url);
  static std::string infoPathOfUrl(const std::string& url);
  // Whether an object of this process holds the key (32 hex digits) now.
  static bool isKeyInUse(const std::string& key);

  // Reads the URL's info file without taking the key: complete flag, stored size and bytes
  // present. False (outputs 0) when the file is missing, short, or its data file is missing
  // or of another length.
  static bool queryCacheInfo(const std::string& url, bool* complete, uint32_t* size, uint32_t* present);

  // Opens the cache: size from the info file, the hint (> 0) or a HEAD request; data file
  // made at full size; the pieces thread started. With prebuffer waits for the first pieces
  // (and those after an ID3v2 tag), breakable by keys of the constructor's kind.
  // breakKind is only logged. lowPriority: the pieces thread runs at the lowest priority.
  bool open(const std::string& url, bool prebuffer, int breakKind, int64_t sizeHint, bool lowPriority);
  // Stops the pieces thread (aborting its transfer), saves the info file, closes the files.
  void close();
  // Asks the pieces thread to end without waiting for it: its transfer aborts at libcurl's
  // next progress call, so closing many caches asked first takes that wait once.
  void requestStop() { m_stop = true; }

  // Bytes present among all pieces, the file size when every piece is present.
  uint32_t getBytesLoaded();
  // The same over the first ceil(size / 65536) pieces; file_size when all of them are present.
  uint32_t getBytesLoaded2(uint32_t size);
  // Loads the info file (false when missing, short, or its data file is missing or of another
  // length; the map is then empty and m_info_dirty set).
  bool loadCacheInfo();
  // Writes the info file when the map changed since loading; false when it cannot be written.
  bool saveCacheInfo();

  // Non-blocking read for BASS: 0 while the position's piece or the next one is missing
  // (the wait sound then plays), 0 at the end and on a break; else the bytes copied.
  uint32_t read(void* buffer, uint32_t count);
  // Blocking read for the box model: waits up to 30 s per missing piece; the bytes copied
  // (fewer at the end of the file), or -1 on time-out, abort or break.
  int readWait(void* buffer, uint32_t count);
  // Moves the read position; false (nothing changed) beyond file_size.
  bool setFilePos(uint32_t pos);

  uint32_t fileSize() const { return file_size; }
  uint32_t filePos() const { return file_pos.load(); }
  uint32_t piecesCount() const { return pieces_count; }
  bool isPiecePresent(uint32_t piece);
  bool isComplete() const { return m_complete; }
  bool isAborted() const { return m_aborted.load(); }
  // Whether the last open's prebuffering was broken off by a key.
  bool userBroke() const { return m_user_break; }
  // Whether the pieces thread still runs.
  bool isThreadRunning();
  // Bytes accepted from the network since the open (under the lock).
  uint32_t bytesReceived();
  int curlCode() const { return m_curl_code.load(); }
  int httpCode() const { return m_http_code.load(); }
  int16_t headHttpCode() const { return m_head_http_code; }
  const std::string& cacheKey() const { return m_key; }
  // The data file's device path; empty after a failed open and after close.
  const std::string& cachePath() const { return m_cache_path; }

  // Whether this object holds a start of the shared wait sound.
  bool holdsWaitSound();

  // FileCacheReleaseWaitSound: clears the aborted flag and gives up this object's start of
  // the shared wait sound, once.
  void releaseWaitSound();

  // Whether the pending key breaks for the constructor's kind (never for 0).
  virtual bool checkBreak();

  // Used by the range download's libcurl callbacks.
  size_t writeCallback(const char* data, size_t size);
  int progressCallback();

private:
  bool getHttpFileSize();
  bool openCacheFile();
  bool prebuffer();
  bool waitPiece(uint32_t piece, uint32_t startMs, uint32_t limitMs, bool breakChecks);
  bool getNextPiecesRange(uint32_t* start, uint32_t* count);
  bool loadPiecesRange(uint32_t start, uint32_t count);
  bool waitPresent(uint32_t piece, bool wait, bool abortable);
  bool fillReadBuffer(bool wait);
  uint32_t copyOut(uint8_t* out, uint32_t count, bool wait);
  void setPieceLoaded(uint32_t piece);
  bool flushWriteBuffer();
  void startWaitSound();
  void stopWaitSound();
  void lockMap();
  void unlockMap();
  void failOpen();
  static DWORD piecesThreadEntry(void* self);
  DWORD pieces_thread_func();

  std::string m_url;
  std::string m_key;
  std::string m_cache_path;
  const std::string m_data_path;             // of the key: what the files are

  // Reader side (also set by open and close).
  uint32_t file_size = 0;
  std::atomic<uint32_t> file_pos{0};       // also read by the range choice
  uint32_t pieces_count = 0;
  std::bitset<FC_MAX_PIECES> pieces_map;     // under m_mutex
  std::atomic<bool> m_complete{false};
  std::atomic<bool> m_info_dirty{false};
  std::vector<uint8_t> m_read_buffer;
  bool m_read_valid = false;
  uint32_t m_read_piece = 0;
  uint32_t m_read_length = 0;
  FILE* m_read_file = nullptr;

  // Pieces thread side.
  FILE* m_write_file = nullptr;
  std::vector<uint8_t> m_write_buffer;
  uint32_t m_write_fill = 0;
  uint32_t m_write_piece = 0;
  uint32_t m_range_expected = 0;
  uint32_t m_range_received = 0;
  uint32_t m_range_skip = 0;                 // bytes before the range start of a 200 answer
  uint32_t m_range_start = 0;
  bool m_range_checked = false;              // the answer's status was looked at
  bool m_range_whole = false;                // a 200 answer: the whole resource
  void* m_range_handle = nullptr;            // the running transfer

  uint32_t m_bytes_received = 0;             // under m_mutex
  std::atomic<int> m_curl_code{0};
  std::atomic<int> m_http_code{0};
  int16_t m_head_http_code = 0;
  int m_break_kind = 0;
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_stop{false};

  HANDLE m_mutex = nullptr;
  HANDLE m_thread = nullptr;
  DWORD m_thread_id = 0;
  bool m_holds_wait_sound = false;          // under m_wait_lock
  std::mutex m_wait_lock;
  bool m_user_break = false;
  uint32_t m_audio_start = 0;               // behind an ID3v2 tag
};

// BASS user-file procedures over a FileCache (user = the object).
void CALLBACK FileCacheCloseProc(void* user);
QWORD CALLBACK FileCacheLengthProc(void* user);
DWORD CALLBACK FileCacheReadProc(void* buffer, DWORD length, void* user);
BOOL CALLBACK FileCacheSeekProc(QWORD offset, void* user);

// Opens the UTF-8 URL through a new cache (prebuffering when breakKind is not 0) and makes a
// decoding stream over it, which owns the cache. flags and reserved are unused. statusOut
// gets the HEAD status; sizeHint > 0 spares the HEAD request; cacheOut gets the cache when a
// stream is returned, else null. 0 on failure, FC_STREAM_ABORTED when the open failed after
// its range was aborted by a key.
HSTREAM BASS_StreamCreateFileCache3(const char* url, DWORD flags, DWORD reserved, int breakKind, long* statusOut,
                                    int64_t sizeHint, FileCache** cacheOut);

// Provided with the MP4-to-ADTS repacking: whether the URL selects it (the video service's
// host), and the ADTS stream over an opened cache (owning the cache when it returns a stream).
bool FileCacheIsMp4Url(const char* url);
HSTREAM BASS_StreamCreateFileCacheMp4(FileCache* cache, DWORD flags);

// Whether the URL's info file marks it complete.
bool FileCacheIsUrlComplete(const char* url);
// Bytes of the URL present for a resource of `size` bytes; 0 without an info file or while
// the URL is in use.
uint32_t FileCacheGetUrlBytesLoaded(const char* url, uint32_t size);
// Copies a file (device paths) in 64 KiB blocks, the target created or truncated; true when
// every byte read was written.
bool FileCacheCopyToFile(const char* source, const char* target);
// Opens or creates the device path (Windows-1251) and sets its length; false for size 0.
bool CreateFileOfSize(const char* path, uint64_t size);
