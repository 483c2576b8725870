// Starting, stopping and reporting the background download, and its place in the application
// core's slot.
#include "online/bookdownload/download_internal.h"

#include "app/hooks/book_download.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "streaming/bassfc/FileCache.h"

#include <algorithm>
#include <utility>

namespace book_download {
namespace {

// Runs one background download at a time through a process-wide state shared with the queue code.
// A start builds the queue, announces it, connects and creates the progress sound, whose existence
// is what marks a run as active. Later polls move the transfers on and end the run through stopRun
// when the queue empties, the setting is switched off or the link drops. The spoken progress and
// the final report are computed from the totals and counters that the polls keep in that state.
constexpr const char* kSoundsFolder = "/Internal Card/sounds";
constexpr const char* kWifiUser = "downloadingBooksStart";

DownloadNetwork g_network;

// The progress loop's method: the setting wrapped into 0..2 as the settings menu steps it.
int progressMethod()
{
  // A value past either end lands on the opposite end, so a stored number out of range still gives
  // a valid method.
  const int method = cSettingsRuntime::getInstance(true)->getInt("long_oper_method", eProgressCallback);
  if (method > eProgressCallback) return eProgressOff;
  if (method < eProgressOff) return eProgressCallback;
  return method;
}

// The word after a count: the "1" form after numbers ending in 1, the "2" form after 2 to 4,
// none after 11 to 20 or other endings.
void appendCountWord(cComplexPhrase& phrase, uint32_t n, const char* one, const char* few)
{
  // The last two digits are tested first: 112 leaves 12 and gets no word, though its last digit
  // alone would choose the "2" form. 21 passes and takes the "1" form, 23 the "2" form.
  if (n % 100 >= 11 && n % 100 <= 20) return;
  if (n % 10 == 1)
    phrase.appendMessage(one);
  else if (n % 10 >= 2 && n % 10 <= 4)
    phrase.appendMessage(few);
}

uint64_t loadedBytes()
{
  // The two parts don't overlap in time: a running transfer counts in inProgress, which each full
  // poll sums afresh, and its bytes move to present when it ends.
  return state().present + state().inProgress;
}

void clearQueue()
{
  // Every transfer is told first, so that the hung ones end together, not one after another.
  for (DownloadQueueEntry& entry : state().queue)
    if (entry.downloader) entry.downloader->requestStop();
  state().queue.clear();
}


}  // namespace

// Defined here, where FileCache is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
DownloadQueueEntry::DownloadQueueEntry() = default;
DownloadQueueEntry::DownloadQueueEntry(DownloadQueueEntry&&) noexcept = default;
DownloadQueueEntry& DownloadQueueEntry::operator=(DownloadQueueEntry&&) noexcept = default;
DownloadQueueEntry::~DownloadQueueEntry() = default;

DownloadState& state()
{
  static DownloadState instance;
  return instance;
}

std::set<std::string>& leftForLater()
{
  static std::set<std::string> links;
  return links;
}

bool downloadingEnabled()
{
  // Read anew on each call, so a change to 0 during a run is noticed by the next poll. A missing
  // setting counts as enabled.
  return cSettingsRuntime::getInstance(true)->getInt("enable_downloading", 1) != 0;
}

DownloadNetwork setDownloadNetwork(DownloadNetwork network)
{
  // Handing back the old network lets the caller restore it later.
  return std::exchange(g_network, std::move(network));
}

int networkConnect()
{
  if (g_network.connect) return g_network.connect();
  return WiFiConnectorWithTimeout::Connect(eBreakNavigation, true, true);
}

bool networkLinkUp()
{
  if (g_network.linkUp) return g_network.linkUp();
  return WiFiConnectorContextStack::getInstance().connected();
}

const DownloadState& downloadingBooksState()
{
  return state();
}

bool downloadingBooksActive()
{
  return state().progressSound != nullptr;
}

SoundLoopThread* downloadingBooksProgressSound()
{
  return state().progressSound.get();
}

bool downloadingBooksStart()
{
  // A second start must not reach the queue building below, which would destroy the running
  // transfers.
  if (downloadingBooksActive()) return true;
  if (!downloadingEnabled()) return false;
  DownloadState& s = state();
  // Zeroed here and not in the queue building, because the poll rebuilds the queue through stopRun
  // before the report reads these counters.
  s.leftFragments = 0;
  s.errors = 0;
  const unsigned books = downloadingBooksBuildQueue(true);
  if (books == 0) return false;
  sdlog_message("%s", "downloadingBooksStart");
  sdlog_message("%s: Books in the queue: %lu", "downloadingBooksStart", static_cast<unsigned long>(books));
  sdlog_message("%s: Total size,  kb: %llu", "downloadingBooksStart",
                static_cast<unsigned long long>(s.totalSize / 1024));
  sdlog_message("%s: Total size already downloaded, kb: %llu", "downloadingBooksStart",
                static_cast<unsigned long long>(s.present / 1024));
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_DL_START");
  phrase.appendNumber(static_cast<int>(books), 1);
  phrase.appendPause();
  phrase.appendMessage("MSGID_REQUIRED_DL_TOTAL");
  // The subtraction is unsigned, so present is capped at the total: the rest can reach 0 but never
  // wrap round to a huge number.
  phrase.appendSizeKb((s.totalSize - std::min(s.present, s.totalSize)) / 1024);
  phrase.flush(eSoundProfileNarrator);
  // A key pressed during the announcement cancels before the network is touched. The queue stays
  // filled but has no transfers, and the next start builds it anew.
  if (kbd_pending_key() != 0) {
    sdlog_message("%s: Interrupted", "downloadingBooksStart(1429)");
    return false;
  }
  // Pushed before connecting and popped on the failure path as well as after the first poll, so
  // the context stack stays balanced.
  WiFiContextPush(0, kWifiUser);
  if (networkConnect() != eWifiConnected) {
    sdlog_message("%s: Interrupted", "downloadingBooksStart(1436)");
    WiFiContextPop();
    return false;
  }
  // Must exist before the first poll below, which returns at once while no run is active.
  s.progressSound = std::make_unique<SoundLoopThread>(
      [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kSoundsFolder);
  s.progressSound->setMethod(progressMethod());
  s.progressSound->start();
  sdlog_message("%s: started", "downloadingBooksStart");
  downloadingBooksPoll();
  WiFiContextPop();
  return true;
}

void stopRun(bool skipRebuild)
{
  sdlog_message("%s+", "downloadingBooksStop");
  if (downloadingBooksActive()) {
    // The run stops being active here, before the transfers are ended.
    state().progressSound.reset();
    clearQueue();
    // Rebuilding also marks books whose fragments are now all cached as offline, so a finished run
    // needs it. With skipRebuild the queue stays empty and the totals keep their last values.
    if (!skipRebuild) downloadingBooksBuildQueue(false);
  }
  sdlog_message("%s-", "downloadingBooksStop");
}

void downloadingBooksStop(bool skipRebuild)
{
  // Cleared before stopRun, so that its rebuild can queue these fragments again. It happens even
  // when no run is active.
  leftForLater().clear();
  stopRun(skipRebuild);
}

void downloadingBooksSayProgress()
{
  if (!downloadingBooksActive()) return;
  const DownloadState& s = state();
  const uint64_t loaded = loadedBytes();
  // Multiplied before dividing, in 64 bits: 65536 of 262144 bytes gives 25, where dividing first
  // would give 0. A zero total, possible when no fragment has a known size, yields 0.
  const uint64_t percent = s.totalSize == 0 ? 0 : std::min<uint64_t>(loaded * 100 / s.totalSize, 100);
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_DOWNLOAD_PROGRESS");
  phrase.appendSizeKb(loaded / 1024);
  phrase.appendPercent(percent);
  phrase.appendMessage("MSGID_DOWNLOADING_BOOK_REST");
  phrase.appendSizeKb((s.totalSize - std::min(loaded, s.totalSize)) / 1024);
  phrase.flush(eSoundProfileNarrator);
}

void downloadingBooksReport()
{
  const DownloadState& s = state();
  cComplexPhrase phrase(ePhraseKeyStandard);
  // Works after the run has stopped, since stopping leaves both counters alone.
  if (s.leftFragments == 0) {
    phrase.appendMessage("MSGID_ALL_DOWNLOADS_COMPLETED");
  } else {
    phrase.appendMessage("MSGID_DOWNLOAD_COMPLETE");
    phrase.appendPause();
    phrase.appendMessage("MSGID_COULD_NOT_DOWNLOAD");
    phrase.appendNumber(static_cast<int>(s.leftFragments), 0);
    appendCountWord(phrase, s.leftFragments, "MSGID_FRAGMENT_1", "MSGID_FRAGMENT_2");
    phrase.appendMessage("MSGID_TALKING_BOOKS_G");
    phrase.appendPause();
  }
  // Errors count transfers, not fragments: one fragment given up after five tries adds 1 to
  // leftFragments and 5 to errors. A retry that succeeds leaves an error too, so this can follow
  // the message that all is completed.
  if (s.errors != 0) {
    phrase.appendMessage("MSGID_OCCURRED_DURING_DOWNLOADING");
    phrase.appendNumber(static_cast<int>(s.errors), 1);
    appendCountWord(phrase, s.errors, "MSGID_ERROR", "MSGID_ERROR_2");
  }
  phrase.flush(eSoundProfileNarrator);
}

void installBookDownload()
{
  // The slot is filled by position; the start and active lambdas both take nothing and return
  // bool, so their order matters.
  book_download_hooks().install({[](bool skipRebuild) { downloadingBooksStop(skipRebuild); },
                                 [] { return downloadingBooksStart(); }, [] { downloadingBooksPoll(); },
                                 [] { return downloadingBooksActive(); }, [] { downloadingBooksSayProgress(); },
                                 [] { return downloadingBooksProgressSound(); }});
}

}  // namespace book_download
