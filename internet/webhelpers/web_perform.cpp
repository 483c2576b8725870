// The perform variants with progress and sound, the progress callbacks of GetWebFile and the
// TLS report line.
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/clock/clock.h"
#include "platform/curlext/curlext.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "sound/waits/cWaitSound.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr const char* kSoundsFolder = "/Internal Card/sounds";
// Least silence between two spoken percentages; the comparison below is strict, so a report
// exactly 5000 ms after the last one stays unspoken.
constexpr uint32_t kSpokenProgressGapMs = 5000;

// The caller's progress pair, per transfer (handed to libcurl as the callback's data), so
// that two transfers on different threads do not report into each other.
struct sProgressPair {
  // A non-zero return from here travels through xferInfo to libcurl and aborts the transfer.
  PerformProgressCallback callback;
  void* user;
};

// Adapts libcurl's five-argument callback to the caller's pair and drops the two upload counters.
// The result goes back unchanged, since libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
// when it is not zero.
int xferInfo(void* data, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
  const auto* pair = static_cast<const sProgressPair*>(data);
  return pair->callback(pair->user, dlTotal, dlNow);
}

// The last spoken percentage of webFileSpokenProgress and when it was spoken.
std::atomic<int> g_lastPercent{-1};
std::atomic<uint32_t> g_lastReportTick{0};

void sayPercent(unsigned percent, unsigned total)
{
  cComplexPhrase phrase(0);
  phrase.appendPercent(percent, total);
  phrase.flush(eSoundProfileNarrator);
}

struct sLoopProgress {
  SoundLoopThread* loop;
};

// Feeds the sound loop and then answers with the stop key. Negative counts become 0 first, because
// a cast to unsigned would turn -1 into a huge size.
int loopProgress(void* user, int64_t dlTotal, int64_t dlNow)
{
  auto* progress = static_cast<sLoopProgress*>(user);
  progress->loop->setProgress64(static_cast<uint64_t>(dlNow > 0 ? dlNow : 0),
                                static_cast<uint64_t>(dlTotal > 0 ? dlTotal : 0));
  return webFileStopCheck(nullptr, dlTotal, dlNow);
}

}  // namespace

int webFileStopCheck(void*, int64_t, int64_t)
{
  return kbd_take_stop_key() ? 1 : 0;
}

// Prints a percentage when it differs from the last one, and speaks it only if the gap has passed
// too. For 1,500,000 of 6,000,000 bytes it reports 25; while the total is unknown (0) the
// percentage stays 0, which also avoids dividing by zero.
int webFileSpokenProgress(void*, int64_t dlTotal, int64_t dlNow)
{
  const int percent = dlTotal > 0 ? static_cast<int>(dlNow * 100 / dlTotal) : 0;
  // The exchange stores the new value and returns the old one in a single step, so repeated calls
  // at the same percentage print nothing.
  if (g_lastPercent.exchange(percent) != percent) {
    std::printf("%d%% done\n", percent);
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the 32-bit tick wraps: from 0xFFFFFF00 to 0x00001400
    // it gives 5376.
    if (now - g_lastReportTick > kSpokenProgressGapMs) {
      sayPercent(static_cast<unsigned>(percent), 100);
      g_lastReportTick = now;
    }
  }
  return webFileStopCheck(nullptr, dlTotal, dlNow);
}

// Reads figures that the handle keeps after a transfer, so it must run after the perform and
// before the handle is cleaned up. libcurl gives these times in microseconds, hence the divisions
// by 1000: 42,700 is logged as 42.
void curlLogTlsInfo(CURL* handle, CURLcode code, const char* tag)
{
  curl_off_t connect = 0;
  curl_off_t handshake = 0;
  curl_off_t total = 0;
  curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect);
  curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &handshake);
  curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &total);
  char version[16] = {};
  char cipher[32] = {};
  if (curl_easy_get_tls_info(handle, version, sizeof version, cipher, sizeof cipher) != 0) return;
  sdlog_debug("%s: ssl res=%d %s tls=%s cipher=%s conn_ms=%lld appconn_ms=%lld total_ms=%lld", tag ? tag : "-",
              static_cast<int>(code), curl_easy_strerror(code), version, cipher,
              static_cast<long long>(connect / 1000), static_cast<long long>(handshake / 1000),
              static_cast<long long>(total / 1000));
}

// The base of both variants below. A null callback leaves the handle's progress settings alone.
CURLcode perform_ex(const char* tag, CURL* handle, PerformProgressCallback callback, void* user)
{
  sProgressPair pair{callback, user};
  if (callback != nullptr) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, xferInfo);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &pair);
    // libcurl calls no progress function while NOPROGRESS is 1, its default.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  }
  webBoundTransfer(handle, 30);
  curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  const CURLcode code = SivracatalogEasyPerform(tag, handle, false, webLogToProgram, nullptr);
  curlLogTlsInfo(handle, code, "perform_ex");
  if (callback != nullptr) {
    // The pair lives on this stack frame only.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
  }
  return code;
}

// The loop thread runs around the transfer and is stopped whatever the result, as failures arrive
// as a return code. An expectedSize of zero or less is handed over as a total of 0.
CURLcode perform_ex_with_progress(const char* tag, CURL* handle, int64_t expectedSize)
{
  SoundLoopThread loop(sayPercent, kSoundsFolder);
  loop.setTotal(expectedSize > 0 ? static_cast<uint64_t>(expectedSize) : 0);
  loop.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
  loop.start();
  // Only a pointer to the loop is kept, so the loop must outlive perform_ex.
  sLoopProgress progress{&loop};
  const CURLcode code = perform_ex(tag, handle, loopProgress, &progress);
  loop.stop();
  return code;
}

// The stop key has no effect here unless the caller's callback checks it.
CURLcode perform_ex_with_sound(const char* tag, CURL* handle, const char* soundPath,
                               PerformProgressCallback callback, void* user)
{
  cWaitSound sound(1, true, soundPath);
  const CURLcode code = perform_ex(tag, handle, callback, user);
  sound.stop(true);
  return code;
}
