// Where the reader stands in the whole book: the spoken position report, the durations of
// fragments not yet measured, the absolute position over all fragments, and the steps of the
// navigation levels, the progressive jump by time among them.
#include "books/book/cBookBook.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/text_format.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/playmsg.h"
#include "sound/messages/time_jump.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/play_context.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kSpeak = eAnnounceSpeak;
constexpr int64_t kNearEndMs = 15000;      // offset -2
constexpr int64_t kVeryNearEndMs = 5000;   // offset -3

// Event numbers handed to announce(); carryRewind passes the same 53 after it lands in another
// fragment.
enum eStepAnnouncement : int {
  eAnnFirstBook = 4,
  eAnnLastBook = 40,
  eAnnFragment = 53,
  eAnnTitleAndAuthor = 65,
};

// The fragments of the open book, card or internet, seen alike.
class cFragmentView {
public:
  // The kind of book is read once, here, while the fragments are reached through the reader on
  // each call. A view therefore serves only as long as the same kind of book stays open.
  explicit cFragmentView(cBookBook& reader) : reader_(reader), internet_(reader.isInternetBook()) {}

  size_t count() const { return internet_ ? reader_.httpFragments().size() : reader_.fragments().size(); }
  uint32_t size(size_t i) const { return internet_ ? reader_.httpFragments()[i].size : reader_.fragments()[i].size; }
  // 0 means the length is not known yet; completeDurations and fragmentDuration both test for it.
  unsigned duration(size_t i) const
  {
    return internet_ ? reader_.httpFragments()[i].duration : static_cast<unsigned>(reader_.fragments()[i].duration);
  }
  // Can be const although it writes: the change goes through the reference into the reader's own
  // fragment list, not into the view.
  void setDuration(size_t i, unsigned ms) const
  {
    if (internet_)
      reader_.httpFragments()[i].duration = ms;
    else
      reader_.fragments()[i].duration = static_cast<int32_t>(ms);
  }

private:
  cBookBook& reader_;
  bool internet_;
};

// Bytes times eight over kilobits per second gives milliseconds; in 64 bits, so that a
// fragment above 512 MiB does not wrap.
unsigned estimateMs(uint32_t size, int bitrate)
{
  // The bitrate must not be 0; both callers return early in that case. For example, 4,000,000
  // bytes at 64 kbit/s give 32,000,000 / 64 = 500,000 ms.
  return static_cast<unsigned>(uint64_t{size} * 8 / static_cast<unsigned>(bitrate));
}

// The milliseconds an offset stands for in a fragment of `duration`: the end-relative offsets
// resolved as playback resolves them.
int64_t positionMsWithin(int offset, unsigned duration)
{
  // In a fragment of 60,000 ms, offset -2 gives 45,000 and -3 gives 55,000. A fragment no longer
  // than the step back gives 0, so the result is never negative.
  if (offset >= 0) return offset;
  const int64_t back = offset == -3 ? kVeryNearEndMs : kNearEndMs;
  return duration > back ? duration - back : 0;
}

// Tenths of seconds for the position log lines.
unsigned seconds(int ms) { return static_cast<unsigned>(ms) / 1000; }
// Cut off, not rounded: 83,456 ms is logged as 83.4.
unsigned tenths(int ms) { return static_cast<unsigned>(ms) % 1000 / 100; }

// The progressive jump: a held key moves by growing time steps over the whole book.
void progressiveJump(cBookBook& reader, bool forward)
{
  const cStackElementBook* at = cBookBook::location();
  if (at->fragment_ == 0) {
    BeepSignal(eSignalError);
    return;
  }
  // The jump needs the length of every fragment, since one gap would shift all places behind it.
  // If a length is neither stored nor can be estimated, the jump ends with the error signal and
  // the location stays as it was.
  std::vector<unsigned> durations;
  for (size_t i = 0; i < cFragmentView(reader).count(); ++i) {
    unsigned duration = 0;
    if (!reader.fragmentDuration(i, &duration)) {
      BeepSignal(eSignalError);
      return;
    }
    durations.push_back(duration);
  }
  // Turns fragment and offset into one time over the whole book. With fragments of 60,000, 90,000
  // and 30,000 ms, offset 10,000 in fragment 2 gives before = 70,000 and total = 180,000.
  int64_t before = 0;
  int64_t total = 0;
  for (size_t i = 0; i < durations.size(); ++i) {
    const auto number = static_cast<int64_t>(i) + 1;
    if (number < at->fragment_) before += durations[i];
    if (number == at->fragment_) before += positionMsWithin(at->offset_, durations[i]);
    total += durations[i];
  }

  // Target goes in as the starting place and is read afterwards as the landing place; before keeps
  // the start, so that their difference is the length of the jump.
  int64_t target = before;
  AloudTimeJump(target, total, !forward, true);
  sdlog_message("Progressive: %s(%s->%s)", format_duration(static_cast<long>(target - before)).c_str(),
                format_duration(static_cast<long>(before)).c_str(), format_duration(static_cast<long>(target)).c_str());

  // The way back from book time to fragment and offset: with the lengths above, 100,000 leaves
  // 40,000 after fragment 1 and lands there in fragment 2. A target exactly on a boundary belongs
  // to the following fragment. One below 0 or at the total fits no fragment and ends in the error
  // signal.
  int64_t rest = target;
  for (size_t i = 0; i < durations.size(); ++i) {
    if (rest >= 0 && rest < durations[i]) {
      // Pushed, so that Jump Cancel leads back to where the jump began.
      const cMedia media = reader.currentMedia();
      reader.setLocation(media, 0, static_cast<int>(i) + 1, static_cast<int>(rest), true);
      return;
    }
    rest -= durations[i];
  }
  BeepSignal(eSignalError);
}

}  // namespace

// Each level tells more: up to 0 the fragment number, 1 the book number too, 2 also author and
// name unless in navigation mode, 3 and above the medium, author, name, size and progress. Returns
// 1 when a waiting key drops the report, otherwise the result of the flush.
int cBookBook::sayPositionInfo(int level)
{
  cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (level <= 0) {
    appendBookAndFragment(phrase, true);
  } else if (level < 3) {
    appendBookAndFragment(phrase, false);
    if (level == 2 && !nav_mode_) appendAuthorAndName(phrase);
  } else {
    phrase.appendMediaName(currentMedia().getType());
    appendAuthorAndName(phrase);
    if (isInternetBook()) {
      // This call flushes a size phrase of its own, ahead of the phrase being gathered here, and
      // returns the downloaded share: 3 MB of 4 MB gives 75. It returns -1 when no sizes are
      // known, and then no share is mentioned.
      const int percent = sayInternetSizeAndTime();
      if (percent >= 100) {
        phrase.appendMessage("MSGID_BOOK_FULLY_OFFL");
      } else if (percent >= 0) {
        phrase.appendMessage("MSGID_BOOK_DOWNP");
        phrase.appendPercent(static_cast<uint64_t>(percent));
      }
    } else {
      unsigned totalMs = 0;
      uint64_t totalBytes = 0;
      // If the first fragment cannot be opened or has no size, position, total and bytes are all 0
      // and are reported so.
      const int position = estimateDurations(&totalMs, &totalBytes);
      AppendPositionAndTotalTime(phrase, static_cast<unsigned>(position), totalMs);
      phrase.appendMessage("MSGID_SIZE");
      phrase.appendSizeKb(totalBytes / 1024);
    }
  }
  // A waiting key wants its own answer, not this report.
  if (kbd_peek_key(0, false) != 0) return 1;
  return phrase.flush(eSoundProfileNarrator);
}

// Estimates a card book's times by measuring its first fragment alone and scaling the others by
// their size. This replaces the stored duration of every card fragment, including lengths learned
// from playing. Returns the position in the book in milliseconds; both out-parameters may be null.
int cBookBook::estimateDurations(unsigned* totalMs, uint64_t* totalBytes)
{
  unsigned total = 0;
  uint64_t bytes = 0;
  // Cleared first, so that the early returns below leave zeros and not the caller's old values.
  if (totalMs) *totalMs = 0;
  if (totalBytes) *totalBytes = 0;
  if (fragments_.empty()) return 0;

  const HSTREAM stream = WRP_BASS_StreamCreateA(fragments_[0].path.c_str());
  if (!bass_is_stream(stream)) return 0;
  fragments_[0].duration = static_cast<int32_t>(std::floor(Bass_ChannelLengthSeconds(stream) * 1000));
  // Freed before the size check, so that no later return leaves the stream open.
  BASS_StreamFree(stream);
  if (fragments_[0].size == 0) return 0;

  // Assumes about the same bitrate throughout the book. A first fragment of 600,000 ms and
  // 4,800,000 bytes gives 0.125 ms per byte, so a fragment of 2,400,000 bytes counts as 300,000
  // ms.
  const double msPerByte = static_cast<double>(fragments_[0].duration) / fragments_[0].size;
  const cStackElementBook* at = location();
  int64_t position = 0;
  for (size_t j = 0; j < fragments_.size(); ++j) {
    BookFragment& fragment = fragments_[j];
    fragment.duration = static_cast<int32_t>(fragment.size * msPerByte);
    const auto duration = static_cast<unsigned>(fragment.duration);
    total += duration;
    bytes += fragment.size;
    const auto number = static_cast<int64_t>(j) + 1;
    // Fragments before the current one count in full, the current one only up to its offset, later
    // ones only towards the total.
    if (number < at->fragment_) position += duration;
    if (number == at->fragment_) position += positionMsWithin(at->offset_, duration);
  }
  if (totalMs) *totalMs = total;
  if (totalBytes) *totalBytes = bytes;
  return static_cast<int>(position);
}

// Gives the stored length or, failing that, an estimate from the bitrate, which is not written
// back. Returns false, leaving *ms alone, for an index past the end or when there is neither a
// length nor a bitrate.
bool cBookBook::fragmentDuration(size_t index, unsigned* ms)
{
  const cFragmentView fragments(*this);
  if (index >= fragments.count()) return false;
  unsigned duration = fragments.duration(index);
  if (duration == 0) {
    if (bitrate_ == 0) return false;
    duration = estimateMs(fragments.size(index), bitrate_);
  }
  if (ms) *ms = duration;
  return true;
}

// Fills in only lengths that are 0 and keeps the known ones, then returns their sum. An estimate
// stored here looks like any other length afterwards, until learnFromPlay replaces it with the one
// the player reports. Without a bitrate nothing is changed and the result is 0.
int cBookBook::completeDurations()
{
  if (bitrate_ == 0) return 0;
  const cFragmentView fragments(*this);
  unsigned total = 0;
  for (size_t i = 0; i < fragments.count(); ++i) {
    if (fragments.duration(i) == 0) fragments.setDuration(i, estimateMs(fragments.size(i), bitrate_));
    total += fragments.duration(i);
  }
  return static_cast<int>(total);
}

// Gives the position and total over all fragments, storing missing lengths on the way. It needs a
// bitrate, which learnFromPlay takes from the player; without one it returns false and leaves both
// outputs untouched.
bool cBookBook::getAbsolutePlaypos(int* posMs, int* totalMs)
{
  if (bitrate_ == 0) {
    sdlog_error("%s: bitrate_=0", "cBookBook::getAbsolutePlaypos");
    return false;
  }
  completeDurations();
  const cFragmentView fragments(*this);
  const cStackElementBook* at = location();
  int64_t position = 0;
  int64_t total = 0;
  for (size_t j = 0; j < fragments.count(); ++j) {
    const unsigned duration = fragments.duration(j);
    total += duration;
    const auto number = static_cast<int64_t>(j) + 1;
    if (number < at->fragment_) position += duration;
    if (number == at->fragment_) position += positionMsWithin(at->offset_, duration);
  }
  if (posMs) *posMs = static_cast<int>(position);
  if (totalMs) *totalMs = static_cast<int>(total);
  return true;
}

// The reverse of getAbsolutePlaypos. A non-zero flag pushes the new location, as the progressive
// jump does. A negative position, or one at or past the total, returns false without moving.
bool cBookBook::setAbsolutePlaypos(int posMs, int flag)
{
  if (bitrate_ == 0) return false;
  completeDurations();
  const cFragmentView fragments(*this);
  int64_t start = 0;
  for (size_t i = 0; i < fragments.count(); ++i) {
    const unsigned duration = fragments.duration(i);
    // The end is excluded, so each position matches at most one fragment: with lengths of 60,000
    // and 90,000 ms, 60,000 is the start of fragment 2. Fragments of length 0 never match.
    if (start <= posMs && posMs < start + duration) {
      const cMedia media = currentMedia();
      setLocation(media, 0, static_cast<int>(i) + 1, static_cast<int>(posMs - start), flag != 0);
      if (isInternetBook()) {
        const cStackElementBook* at = location();
        saveInternetPosition(at->list_kind_, at->fragment_, at->offset_, at->id_);
      }
      return true;
    }
    start += duration;
  }
  return false;
}

// Called by learnFromPlay once the offset and lengths are up to date; without a bitrate there is
// no position to log.
void cBookBook::_reportAbsolutePlayPos()
{
  int position = 0;
  int total = 0;
  if (!getAbsolutePlaypos(&position, &total)) return;
  sdlog_message("%s: absolute playpos %u.%1.1u\r\n", "after play2", seconds(position), tenths(position));
  sdlog_message("%s/%s: %u.%1.1u", "cBookBook::_reportAbsolutePlayPos", "after play2", seconds(position),
                tenths(position));
}

// Carries out one step at the current level. Lists, loud rewind, bookmarks and the progressive
// jump return true whatever came of the step; the media, book and fragment levels pass on their
// own outcome.
bool cBookBook::stepByPassBy(bool forward)
{
  if (pass_by_ != eBookPassByBookmarks) bookmark_recent_ = false;
  switch (pass_by_) {
    case eBookPassByMedia: return changeMedia(forward ? 1 : 0);
    case eBookPassByLists: onNavByLists(forward ? 1 : 0); return true;
    // Staying on the same book returns 1 from stepByBook, so it counts as success here; only a
    // negative result is a failure.
    case eBookPassByBooks: return stepByBook(forward, true) >= 0;
    case eBookPassByFragments: return goNextFragment(forward ? 1 : 0, true, false, false, false) >= 2;
    case eBookPassByLoudRewind: startLoudRewind(forward); return true;
    case eBookPassByBookmarks:
      if (goBookmark(forward ? 1 : 0, 0, true) == 1) openBookmarkWindow();
      return true;
    case eBookPassByProgressive: progressiveJump(*this, forward); return true;
    default:
      BeepSignal(eSignalError);
      SDLOG_ASSERT(!"stepByPassBy: unknown navigation level");
      return false;
  }
}

// Steps by fragment whatever the current level is, with the same call and the same threshold of 2
// as the fragment level of stepByPassBy.
int cBookBook::stepByFragment(bool forward)
{
  if (pass_by_ != eBookPassByBookmarks) bookmark_recent_ = false;
  return goNextFragment(forward ? 1 : 0, true, false, false, false) >= 2 ? 1 : 0;
}

// Picks a book number while the key is held, makes the announcements, and only then opens the
// book. Returns 1 if the number did not change, the book count if there are no books, otherwise
// the result of opening.
int cBookBook::stepByBook(bool forward, bool push)
{
  const cStackElementBook* at = location();
  const int current = at->book_;
  const int listKind = at->list_kind_;
  const bool internet = isInternetBook();
  int books = 0;
  if (internet) {
    loadInternetList(listKind, nullptr);
    books = static_cast<int>(internetList(listKind).books.size());
  } else {
    cMedia media = at->m_media;
    books = media.scanBooks(nullptr, false);
  }
  // With no book to stand on, the reader switches to navigation mode.
  if (books < 1) {
    sayNoBooks();
    nav_mode_ = true;
    return books;
  }

  bool moved = false;
  int target = current;
  const int stopped = stepNumberHeld(forward ? 1 : -1, &moved, books, current, &target);
  const int edge = nav_mode_ ? kSpeak : eAnnounceSignalError;
  if (stopped == 0) announce(eAnnFirstBook, kSpeak, kSpeak, edge, edge);
  if (stopped == 1) announce(eAnnLastBook, kSpeak, kSpeak, edge, edge);
  if (stopped == 2 && nav_mode_ && !moved) announce(eAnnFragment, kSpeak, kSpeak, kSpeak, kSpeak);
  const int scheme = g_aloud_scheme.load();
  if (scheme == 0 || scheme == 1) {
    announce(eAnnFragment, kSpeak, kSpeak, eAnnounceNothing, eAnnounceNothing);
    announce(eAnnTitleAndAuthor, kSpeak, eAnnounceNothing, eAnnounceNothing, eAnnounceNothing);
  }
  // Nothing is reopened or pushed when the choice ends where it began; the announcements above
  // have been made by then.
  if (target == current) return 1;

  if (!internet) return goBookNumber(target, 0, push);
  const int opened = openInternetBook(target, listKind, push);
  if (opened != 1) return opened;
  // Book numbers count from 1, so book 3 is entry 2. The entry holds the stored fragment and
  // offset, from which the book resumes.
  const InetBookPosition entry = internetList(listKind).books[static_cast<size_t>(target) - 1];
  const cMedia media = currentMedia();
  // Not pushed here, because openInternetBook has already been given push.
  setLocation(media, target, static_cast<int>(entry.fragment), static_cast<int>(entry.offset), false);
  cStackElementBook* now = location();
  // Must come before the save, because saveInternetPosition looks the book up by its id and also
  // records that id as the list's last book.
  now->id_ = static_cast<int>(entry.id);
  saveInternetPosition(now->list_kind_, now->fragment_, now->offset_, now->id_);
  return opened;
}
