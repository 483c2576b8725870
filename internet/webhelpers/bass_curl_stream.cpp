#include "internet/webhelpers/bass_curl_stream.h"

#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "internet/webhelpers/curl_read_stream.h"
#include "internet/webhelpers/station_playlist.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <thread>

namespace {

std::atomic<int> g_alive{0};

struct InternetRadioStream {
  CurlReadStream* stream = nullptr;  // written by close under the lock; null once closed
  pthread_mutex_t lock;
  void* value = nullptr;
  std::atomic<bool> closed{false};
  std::atomic<int> readsRunning{0};  // the free sync waits for these to leave
};

// Closes the download once: under the lock, so that no read is inside it.
void closeDownload(InternetRadioStream* state)
{
  pthread_mutex_lock(&state->lock);
  if (state->stream != nullptr) curlStreamClose(state->stream);
  state->stream = nullptr;
  pthread_mutex_unlock(&state->lock);
}

void destroyState(InternetRadioStream* state)
{
  pthread_mutex_destroy(&state->lock);
  delete state;
  --g_alive;
}

void CALLBACK InternetRadioFileCloseProc(void* user)
{
  std::printf("InternetRadioFileCloseProc enter\n");
  auto* state = static_cast<InternetRadioStream*>(user);
  state->closed = true;
  // A read may wait up to 30 s for data while holding the lock; wake it so that the close
  // (and with it BASS_StreamFree) need not wait that long. Only close changes the pointer.
  curlStreamAbort(state->stream);
  closeDownload(state);
  // The lock stays: BASS's feeder may still be on its way into it. The free sync ends it.
  std::printf("InternetRadioFileCloseProc exit\n");
}

QWORD CALLBACK InternetRadioFileLenProc(void*)
{
  return 0;
}

DWORD CALLBACK InternetRadioFileReadProc(void* buffer, DWORD length, void* user)
{
  auto* state = static_cast<InternetRadioStream*>(user);
  ++state->readsRunning;
  DWORD result = 0;
  if (!state->closed && pthread_mutex_lock(&state->lock) == 0) {
    if (state->stream != nullptr) result = static_cast<DWORD>(curlStreamRead(buffer, 1, length, state->stream));
    pthread_mutex_unlock(&state->lock);
    std::printf("InternetRadioFileReadProc() res=%d\n", static_cast<int>(result));
  }
  --state->readsRunning;
  return result;
}

BOOL CALLBACK InternetRadioFileSeekProc(QWORD, void*)
{
  return FALSE;
}

void CALLBACK FreeSyncProc(HSYNC, DWORD, DWORD, void* user)
{
  std::printf("FreeSyncProc enter\n");
  auto* state = static_cast<InternetRadioStream*>(user);
  state->closed = true;
  curlStreamAbort(state->stream);
  // A read that passed the closed check before close ran leaves within a moment: it finds the
  // download gone or was woken.
  while (state->readsRunning != 0) std::this_thread::yield();
  closeDownload(state);
  destroyState(state);
  std::printf("FreeSyncProc exit\n");
}

// A playlist may name another one; a chain this long is a loop.
constexpr int kMaxPlaylistHops = 4;

// The stream of the address, or of the first stream its playlist answer names. Null with
// `failure` BASS_ERROR_FILEOPEN when the address gave no answer to play (refused, an HTTP
// error, nothing sent), BASS_ERROR_FILEFORM when its playlist names no stream.
CurlReadStream* openStationStream(const char* urlOrPath, const char* userAgent, int& failure)
{
  std::string address = urlOrPath != nullptr ? urlOrPath : "";
  for (int hop = 0; hop <= kMaxPlaylistHops; ++hop) {
    CurlReadStream* stream = curlStreamOpen(address.c_str(), "rb", userAgent);
    if (stream != nullptr && stream->kind == eCurlStreamFile) return stream;
    if (stream == nullptr || !curlStreamAnswered(stream, kStationAnswerHead)) {
      sdlog_error("%s: no answer to play from '%s'\n", __func__, redact_url(address).c_str());
      if (stream != nullptr) curlStreamClose(stream);
      failure = BASS_ERROR_FILEOPEN;
      return nullptr;
    }
    const std::string type = curlStreamContentType(stream);
    if (!stationAnswerIsPlaylist(type, stream->buffer.substr(0, kStationAnswerHead))) return stream;
    std::string body;
    const bool whole = curlStreamReadAll(stream, kStationPlaylistLimit, body);
    curlStreamClose(stream);
    const std::string next = whole ? stationPlaylistFirstStream(body, type) : std::string();
    if (next.empty()) {
      sdlog_error("%s: the playlist of '%s' names no stream\n", __func__, redact_url(address).c_str());
      failure = BASS_ERROR_FILEFORM;
      return nullptr;
    }
    sdlog_message("%s: the playlist of '%s' names the stream '%s'\n", __func__, redact_url(address).c_str(),
                  redact_url(next).c_str());
    address = next;
  }
  sdlog_error("%s: playlists name playlists past %d steps from '%s'\n", __func__, kMaxPlaylistHops,
              redact_url(urlOrPath).c_str());
  failure = BASS_ERROR_FILEFORM;
  return nullptr;
}

const BASS_FILEPROCS kProcs = {InternetRadioFileCloseProc, InternetRadioFileLenProc, InternetRadioFileReadProc,
                               InternetRadioFileSeekProc};

}  // namespace

int bassCurlStreamsAlive()
{
  return g_alive;
}

HSTREAM BASS_StreamCreateCURL(const char* urlOrPath, DWORD flags, const char* userAgent, void* value, int* error)
{
  auto* state = new (std::nothrow) InternetRadioStream;
  if (state == nullptr) return 0;
  ++g_alive;
  pthread_mutex_init(&state->lock, nullptr);
  state->value = value;
  int failure = 0;
  state->stream = openStationStream(urlOrPath, userAgent, failure);
  if (state->stream == nullptr) {
    if (error != nullptr) *error = failure;
    destroyState(state);
    return 0;
  }
  state->closed = false;
  const HSTREAM handle = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, flags | BASS_STREAM_BLOCK, &kProcs, state);
  if (handle != 0 && BASS_ChannelSetSync(handle, BASS_SYNC_FREE, 0, FreeSyncProc, state) != 0) return handle;

  const int code = BASS_ErrorGetCode();
  // Without the free sync nobody else frees the state. Whether BASS ran the close procedure
  // on a refused stream is its own affair: the download is closed here unless it did.
  if (handle != 0) BASS_StreamFree(handle);
  if (error != nullptr) *error = code;
  closeDownload(state);
  destroyState(state);
  return 0;
}
