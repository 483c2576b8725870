// Playing the open talking book fragment after fragment, carrying a rewind that ran past a
// fragment's edge into its neighbours, and storing where the user stopped (and, while it plays,
// where it is every little while): card books in books2.db's books and last_played_book,
// internet books in inet_fav_books.
#include "books/book/cBookBook.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_format.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_media.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/upkeep/cache_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr const char* kHelpContext = "CTXID_TALKING_BOOKS";
constexpr int kNormalRate = 4;
constexpr int kMaxRate = 15;
constexpr int kLoudContext = 2;
// A landing closer than this to a fragment's end would leave too little to hear.
constexpr int kCarryMarginMs = 5000;
// Offsets that count back from a fragment's end: 15 s and 5 s before it.
constexpr int kOffset15sBeforeEnd = -2;
constexpr int kOffset5sBeforeEnd = -3;
// Card offsets shorter than this restart the fragment; longer ones step back a little.
constexpr int kResumeThresholdMs = 20000;
constexpr int kMaxRewindOnResume = 15;

int clampRate(int rate) { return std::clamp(rate, 0, kMaxRate); }

bool endRelative(int offset) { return offset == kOffset15sBeforeEnd || offset == kOffset5sBeforeEnd; }

// The rate the user left talking books at, for a new playback object.
int storedRate() { return clampRate(cSettingsRuntime::getInstance(true)->getInt("rate_books", kNormalRate)); }

// Keeps the rate the speed keys reached; a rate driven past either limit is held there, with
// the limit signal.
void storeRate(cPlayFile3& player)
{
  const int rate = player.m_rateOffset + kNormalRate;
  if (rate != clampRate(rate)) player.rateLimitSignal();
  player.m_rateOffset = clampRate(rate) - kNormalRate;
  cSettingsRuntime::getInstance(true)->setInt("rate_books", clampRate(rate), false);
}

// A card pulled out mid-play is no broken book: the reader leaves as Stop does.
bool mediumGone(const std::string& path)
{
  if (!io_media_missing(path.c_str(), eIoReportSilent)) return false;
  sdlog_warning("%s: the medium of '%s' is gone", "cBookBook::playSd", path.c_str());
  return true;
}

// The offset a card book resumes from: a short way into a fragment restarts it, a longer one
// steps back `rewind_on_resume` seconds; the end-relative offsets keep their meaning.
int resumeOffset(int offset)
{
  if (endRelative(offset)) return offset;
  if (offset < kResumeThresholdMs) return 0;
  const int back =
      std::clamp(cSettingsRuntime::getInstance(true)->getInt("rewind_on_resume", kMaxRewindOnResume), 0, kMaxRewindOnResume);
  return offset - back * 1000;
}

// An offset within a fragment of `durationMs`, with the end-relative values resolved.
uint64_t offsetWithin(int offset, uint32_t durationMs)
{
  if (!endRelative(offset)) return offset < 0 ? 0 : static_cast<uint64_t>(offset);
  const uint32_t before = offset == kOffset15sBeforeEnd ? 15000 : 5000;
  return durationMs > before ? durationMs - before : 0;
}

}  // namespace

int cBookBook::play()
{
  cKbdHelpContextGuard help(kHelpContext, "cBookBook::play");
  return isInternetBook() ? playHttp() : playSd();
}

int cBookBook::playSd()
{
  cStackElementBook* at = location();
  if (fragments_.empty()) {
    AloudBadBookFormat(at->book_, 0);
    return ePlayError;
  }
  if (at->fragment_ <= 0) {
    sdlog_message("%s: fragmentNo = 0", "cBookBook::playSd");
    // Fragment 1 is what plays, so it is also what the position and the next step count from.
    at->fragment_ = 1;
  } else if (static_cast<size_t>(at->fragment_) > fragments_.size()) {
    sdlog_message("%s: fragment(%lu) >= fragments_.size()", "cBookBook::playSd",
                  static_cast<unsigned long>(at->fragment_));
    setLocation(at->m_media, 0, 1, 0, false);
  }

  cPlayFile3 player;
  player.setRate(storedRate());
  keepPlaceWhilePlaying(player);
  const bool loud = pass_by_ == eBookPassByLoudRewind;
  for (;;) {
    size_t index = 0;
    const std::string path =
        fragmentPathOrBegin("cBookBook::play(): fragment_filename is empty, bookfile_: %s", index);
    if (path.empty()) return ePlayError;
    at = location();

    int rest = 0;
    const int pr = player.play2(path.c_str(), 0, at->offset_, &rewind_step_, &rest, loud ? kLoudContext : 0);
    storeRate(player);
    if (pr == ePlayError || pr == ePlayBadFile) {
      // Nothing played: the position stays where it was.
      if (mediumGone(path)) return ePlayStop;
      if (pr == ePlayError) return ePlayError;
      sdlog_message("cBookBook::play: pr=%d", pr);
      return pr;
    }

    learnFromPlay(player, index);

    if (pr == ePlayRewindForward || pr == ePlayRewindBackward) {
      const int carried = carryRewind(pr == ePlayRewindForward, rest);
      if (carried != ePlayContinue || !loud) return carried;
      continue;
    }
    if (pr == ePlayFragmentCompleted && mediumGone(path)) return ePlayStop;
    sdlog_message("cBookBook::play: pr=%d", pr);
    return pr;
  }
}

int cBookBook::playHttp()
{
  cStackElementBook* at = location();
  uint32_t lastId = 0;
  loadInternetList(at->list_kind_, &lastId);
  if (httpfragments_.empty()) {
    AloudBadBookFormat(at->book_, 0);
    return ePlayBadFile;
  }
  if (at->fragment_ <= 0) {
    sdlog_message("%s: fragmentNo = 0", "cBookBook::playHttp");
    at->fragment_ = 1;
  } else if (static_cast<size_t>(at->fragment_) > httpfragments_.size()) {
    sdlog_message("%s: fragment(%lu) >= httpfragments_.size()", "cBookBook::playHttp",
                  static_cast<unsigned long>(at->fragment_));
    at->fragment_ = 1;
    at->offset_ = 0;
    saveInternetPosition(at->list_kind_, at->fragment_, at->offset_, at->id_);
  }

  cPlayFile3 player;
  player.setRate(storedRate());
  keepPlaceWhilePlaying(player);
  const bool loud = pass_by_ == eBookPassByLoudRewind;
  for (;;) {
    size_t index = 0;
    const std::string link =
        fragmentPathOrBegin("cBookBook::playHttp: fragment_filename is empty, bookfile_: %s", index);
    if (link.empty()) return ePlayError;
    at = location();

    sdlog_debug("%s: fragment index %u of %u, pos before=%s", "cBookBook::playHttp", static_cast<unsigned>(index),
                static_cast<unsigned>(httpfragments_.size()), format_duration(at->offset_).c_str());
    int rest = 0;
    int pr = player.play2(link.c_str(), 1, at->offset_, &rewind_step_, &rest, loud ? kLoudContext : 0);
    storeRate(player);
    if (pr == ePlayError) {
      AloudError();
      return ePlayError;
    }
    if (pr == ePlayForbidden) {
      // The run loop knows no such command and would ask the server again at once.
      AloudHttpError(403);
      return ePlayError;
    }
    sdlog_debug("%s: pos after=%s", "cBookBook::playHttp", format_duration(player.m_positionMs).c_str());

    // Learned before any carry, so that a carry's landing place is what gets stored.
    learnFromPlay(player, index);

    if (pr == ePlayRewindForward || pr == ePlayRewindBackward) {
      const int carried = carryRewind(pr == ePlayRewindForward, rest);
      if (carried != ePlayContinue) return carried;
      if (loud) continue;
      pr = ePlayContinue;
    } else {
      sdlog_message("cBookBook::playHttp: pr=%d", pr);
    }
    InetBookFragment& played = httpfragments_[index];
    played.downloaded = download_cache_bytes_loaded(played.link, played.size);
    at = location();
    saveInternetPosition(at->list_kind_, at->fragment_, at->offset_, at->id_);
    return pr;
  }
}

void cBookBook::keepPlaceWhilePlaying(cPlayFile3& player)
{
  // The play loop reads the location's offset only when a fragment starts and sets it again
  // when the fragment's play ends, so the live position can stand in it meanwhile.
  player.m_whilePlaying = [this](int positionMs) {
    if (!placeDue()) return;
    location()->offset_ = positionMs;
    saveBookAndVolumePosition(nullptr);
  };
}

std::string cBookBook::fragmentPathOrBegin(const char* emptyLogFormat, size_t& index)
{
  const bool internet = isInternetBook();
  const auto pathAt = [&](size_t i) { return internet ? httpfragments_[i].link : fragments_[i].path; };
  index = static_cast<size_t>(location()->fragment_ - 1);
  std::string path = pathAt(index);
  if (!path.empty()) return path;
  sdlog_message(emptyLogFormat, bookfile_.c_str());
  goBeginBook(0, true);
  index = 0;
  path = pathAt(index);
  if (!path.empty() && !nav_mode_ && !nofiles_) saveBookAndVolumePosition(nullptr);
  return path;
}

void cBookBook::learnFromPlay(const cPlayFile3& player, size_t index)
{
  location()->offset_ = player.m_positionMs;
  if (player.m_bitrate != 0) bitrate_ = player.m_bitrate;
  if (player.m_durationMs != 0) {
    if (isInternetBook())
      httpfragments_[index].duration = player.m_durationMs;
    else
      fragments_[index].duration = static_cast<int32_t>(player.m_durationMs);
    completeDurations();
  }
  _reportAbsolutePlayPos();
}

int cBookBook::carryRewind(bool forward, int restMs)
{
  cStackElementBook* at = location();
  const bool internet = isInternetBook();
  const size_t count = internet ? httpfragments_.size() : fragments_.size();
  // Unknown durations read 0; such a fragment is landed on at its start, never passed over.
  auto duration = [&](size_t i) -> int64_t {
    return internet ? httpfragments_[i].duration : std::max<int32_t>(fragments_[i].duration, 0);
  };
  auto land = [&](size_t i, int64_t offset) {
    setLocation(at->m_media, 0, static_cast<int>(i + 1), static_cast<int>(offset), false);
    announce(53, 5, 5, 5, 5);
    flushAnnouncements();
    return static_cast<int>(ePlayContinue);
  };
  if (count == 0 || at->fragment_ < 1) return forward ? ePlayRewindPastEnd : ePlayRewindPastBegin;
  size_t i = std::min(static_cast<size_t>(at->fragment_ - 1), count - 1);

  int64_t distance = restMs;
  if (forward) {
    for (; i + 1 < count; ++i) {
      const int64_t next = duration(i + 1);
      if (next == 0) return land(i + 1, 0);
      if (distance >= next) {
        distance -= next;
        continue;
      }
      if (next - kCarryMarginMs >= distance) return land(i + 1, distance);
      // Less than the margin would be left of it: the next fragment is heard from its start.
      if (i + 2 < count) return land(i + 2, 0);
      break;
    }
    return ePlayRewindPastEnd;
  }
  for (; i > 0; --i) {
    const int64_t previous = duration(i - 1);
    if (previous == 0) return land(i - 1, 0);
    distance += previous;
    if (distance >= -kCarryMarginMs) return land(i - 1, std::max<int64_t>(distance, 0));
  }
  return ePlayRewindPastBegin;
}

void cBookBook::saveBookAndVolumePosition(const cStackElementBase* given)
{
  if (nav_mode_ || nofiles_) sdlog_assert_failed(".\\cBookBook", __LINE__, "!(nav_mode_ || nofiles_)");
  const cStackElementBook* at = location();
  if (given) {
    sdlog_assert_failed(".\\cBookBook", __LINE__, "location == 0");
    if (const auto* element = dynamic_cast<const cStackElementBook*>(given)) at = element;
  }

  if (at->m_media.getType() == eMediaTypeOfflineBooks) {
    sdlog_message("cBookBook::saveBookAndVolumePosition(317)internet book");
    const int listKind = at->list_kind_;
    const int book = at->book_;
    saveInternetPosition(listKind, at->fragment_, at->offset_, at->id_);
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    settings->setInt("inet_list_number", listKind, false);
    settings->setInt("inet_book_number", book, false);
  } else {
    sdlog_message("cBookBook::saveBookAndVolumePosition(324)sd book");
    if (book_guid_.empty()) {
      // Stored under no guid it would also replace the medium's last book.
      sdlog_assert_failed(".\\cBookBook", __LINE__, "book_guid_.size() > 0");
    } else {
      // Negative offsets travel as their bit pattern and read back as the same int.
      cDbStorageRtm::getInstance()->writeLastBookForCard(at->m_media.getGuid(), "books", "last_played_book", book_guid_,
                                                         static_cast<unsigned>(at->fragment_),
                                                         static_cast<unsigned>(resumeOffset(at->offset_)));
    }
  }
  sdlog_message("cBookBook::saveBookAndVolumePosition(339)exit");
}

void cBookBook::saveInternetPosition(int listKind, int fragment, int offset, int id)
{
  if (listKind < eInetListAll || listKind > eInetListDownloaded) listKind = eInetListAll;
  sInetBookList& list = inet_lists_[static_cast<size_t>(listKind)];
  if (!list.loaded) {
    uint32_t lastId = 0;
    loadInternetList(listKind, &lastId);
  }
  const auto bookId = static_cast<uint32_t>(id);
  auto entry = std::find_if(list.books.begin(), list.books.end(),
                            [bookId](const InetBookPosition& book) { return book.id == bookId; });
  if (entry == list.books.end()) entry = list.books.insert(list.books.end(), InetBookPosition{bookId, 0, 0});
  // Offsets are kept as they are: an internet book resumes where it stopped.
  entry->fragment = static_cast<uint32_t>(fragment);
  entry->offset = static_cast<uint32_t>(offset);
  list.lastId = bookId;
  dbInternetBookStorage::getInstance()->iBook_SavePlayPos(listKind, bookId, static_cast<uint32_t>(fragment),
                                                         static_cast<uint32_t>(offset));
}

int cBookBook::sayInternetSizeAndTime()
{
  const cStackElementBook* at = location();
  if (at->fragment_ <= 0) return 0;
  const auto index = static_cast<size_t>(at->fragment_ - 1);
  if (index >= httpfragments_.size()) return 0;

  InetBookFragment& current = httpfragments_[index];
  if (current.duration == 0) {
    const HSTREAM stream = WRP_BASS_StreamCreateA(current.link.c_str());
    if (stream != 0) {
      const double seconds = Bass_ChannelLengthSeconds(stream);
      if (seconds > 0) current.duration = static_cast<uint32_t>(std::floor(seconds * 1000));
      BASS_StreamFree(stream);
    }
  }
  if (current.duration != 0 && current.size != 0) {
    const double msPerByte = static_cast<double>(current.duration) / current.size;
    uint64_t position = offsetWithin(at->offset_, current.duration);
    uint64_t total = 0;
    for (size_t i = 0; i < httpfragments_.size(); ++i) {
      const InetBookFragment& fragment = httpfragments_[i];
      const uint64_t length = fragment.duration != 0 ? fragment.duration
                                                     : static_cast<uint64_t>(fragment.size * msPerByte);
      total += length;
      if (i < index) position += length;
    }
    SayPositionAndTotalTime(static_cast<unsigned>(std::min<uint64_t>(position, UINT32_MAX - 1)),
                            static_cast<unsigned>(std::min<uint64_t>(total, UINT32_MAX - 1)));
  }

  uint64_t size = 0;
  uint64_t downloaded = 0;
  for (const InetBookFragment& fragment : httpfragments_) {
    size += fragment.size;
    downloaded += fragment.downloaded;
  }
  // Without sizes there is neither a size to tell nor a share of it downloaded.
  if (size == 0) return -1;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_SIZE");
  phrase.appendSizeKb(size / 1024);
  phrase.flush(eSoundProfileNarrator);
  return static_cast<int>(downloaded * 100 / size);
}
