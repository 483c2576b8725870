// Moving through talking books: fragment steps at the end of a fragment, past the edges of a
// rewind and under the user's held key, the rewind into a neighbouring book, the moves to the
// beginning of the fragment, book and medium, and the jumps by number.
#include "books/book/cBookBook.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/file_io_str.h"
#include "books/base/listators.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/media/cMedia.h"

#include <memory>

namespace {

// Results of the fragment steps: card books and the held-key stepping, and internet books.
constexpr int kHandledSd = 3;
// Callers of goNextFragment can get either handled value, depending on the kind of book, besides
// 1, 0 and -1.
constexpr int kHandledHttp = 2;
constexpr int kNothingToMoveTo = 1;

// Negative offsets are markers for a place near the end of a fragment, not milliseconds. Moves
// backward use them so that a rewind carries on from the end of the fragment it enters instead of
// from its start.
constexpr int kOffsetBeforeEnd15s = -2;
constexpr int kOffsetBeforeEnd5s = -3;
constexpr int kKeyLookMs = 100;
constexpr int kKeyLooks = 5;

// "Playing of this book / of the medium / of the book has ended, rewinding to the start and saving".
constexpr const char* kThisBookEnded =
    "%s: \xc2\xee\xf1\xef\xf0\xee\xe8\xe7\xe2\xe5\xe4\xe5\xed\xe8\xe5 \xfd\xf2\xee\xe9 \xea\xed\xe8\xe3\xe8 "
    "\xe7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xee, \xef\xe5\xf0\xe5\xec\xee\xf2\xea\xe0 \xe2 \xed\xe0\xf7\xe0\xeb\xee "
    "\xe8 \xf1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xe5";
constexpr const char* kMediumEnded =
    "%s: \xc2\xee\xf1\xef\xf0\xee\xe8\xe7\xe2\xe5\xe4\xe5\xed\xe8\xe5 \xed\xee\xf1\xe8\xf2\xe5\xeb\xff "
    "\xe7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xee, \xef\xe5\xf0\xe5\xec\xee\xf2\xea\xe0 \xe2 \xed\xe0\xf7\xe0\xeb\xee "
    "\xe8 \xf1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xe5";
constexpr const char* kBookEnded =
    "%s: \xc2\xee\xf1\xef\xf0\xee\xe8\xe7\xe2\xe5\xe4\xe5\xed\xe8\xe5 \xea\xed\xe8\xe3\xe8 "
    "\xe7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xee, \xef\xe5\xf0\xe5\xec\xee\xf2\xea\xe0 \xe2 \xed\xe0\xf7\xe0\xeb\xee "
    "\xe8 \xf1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xe5";

// Whether the keyboard still reports a held rewind key after up to five looks, 100 ms apart.
bool rewindKeyStaysHeld()
{
  for (int look = 0; look < kKeyLooks; ++look) {
    if (kbd_rewind_direction() == 0) return false;
    Sleep(kKeyLookMs);
  }
  // The loop ends with a sleep, so one more look, about 500 ms after the first, decides the
  // answer.
  return kbd_rewind_direction() != 0;
}

// Spoken in every aloud scheme.
void announceAlways(cBookBase& reader, int kind) { reader.announce(kind, 5, 5, 5, 5); }

// Navigation mode speaks always; playing, the abbreviated scheme gives the "previous" signal.
void announceNormal(cBookBase& reader, int kind)
{
  if (reader.isNavMode())
    reader.announce(kind, 5, 5, 5, 5);
  else
    reader.announce(kind, 5, 5, 2, 0);
}

void sayError()
{
  if (!IsReplacedBySignal("MSGID_ERROR")) say_plain("MSGID_ERROR", ePhraseKeyStandard);
}

}  // namespace

// Only kind 1 means forward; every other value means backward. The fourth argument is ignored.
// quietAtEnd arrives in both variants as "continuous", meaning that playback ran off the end of a
// fragment, while rewinding means that a rewind crossed an edge. With neither set, both variants
// hand over to stepFragmentHeld.
int cBookBook::goNextFragment(int kind, bool push, bool quietAtEnd, bool, bool rewinding)
{
  const int direction = kind == 1 ? 1 : -1;
  if (isInternetBook()) return goNextFragmentHttp(direction, push, quietAtEnd, rewinding);
  return goNextFragmentSd(direction, push, quietAtEnd, rewinding);
}

// Nothing is pushed here, so a long rewind over many fragments does not fill the location stack
// with a place for each one.
int cBookBook::continueRewindBackward() { return goNextFragment(0, false, false, false, true); }

int cBookBook::continueRewindForward() { return goNextFragment(1, false, false, false, true); }

// Returns 3 when the move was dealt with, including a stop at the edge of the medium. It returns 0
// when there are no books or playback finished the last one, and -1 when the neighbouring book
// could not be loaded.
int cBookBook::goNextFragmentSd(int direction, bool push, bool continuous, bool rewind)
{
  if (!continuous && !rewind) return stepFragmentHeld(direction);
  // A copy, because the location it comes from is rewritten by setLocation and loadBook further
  // down.
  const cMedia medium = location()->m_media;
  // A fragment that "ended" because its card was pulled is no finished book: keep the place
  // untouched and let the next play find the card missing and stop, storing where it was.
  if (continuous && !is_directory(medium.getRoot())) {
    sdlog_warning("%s: the medium %s is gone, nothing stored", "cBookBook::goNextFragmentSd",
                  medium.getRoot().c_str());
    return kHandledSd;
  }
  const int books = location()->m_media.scanBooks(nullptr, false);
  if (books < 1) return 0;

  const int count = static_cast<int>(fragments_.size());
  const int step = direction > 0 ? 1 : -1;
  const int current = location()->book_;
  int book = current;
  // May fall outside 1..count on purpose; the branches below turn that into a change of book. With
  // 12 fragments, a step forward from 12 gives 13 and a step back from 1 gives 0.
  int fragment = location()->fragment_ + step;

  if (fragment >= 1 && fragment <= count) {
    if (rewind || nav_mode_) announceAlways(*this, 53);
  } else if (fragment > count) {
    if (continuous) {
      sdlog_message(kThisBookEnded, "cBookBook::goNextFragmentSd");
      // The finished book is reset and saved while it is still the open one. If book 3 of 5 ends,
      // book 3 is stored at fragment 1, offset 0, and only then is book 4 opened.
      setLocation(medium, current, 1, 0, false);
      saveBookAndVolumePosition(nullptr);
    }
    if (current >= books) {
      if (continuous) {
        sdlog_message(kMediumEnded, "cBookBook::goNextFragmentSd");
        return 0;
      }
      // A rewind past the last book is stopped: the key is blocked and the place is set near the
      // end of the last fragment. This place is pushed even though continueRewindForward asks for
      // no push.
      kbd_block_rewinding();
      setLocation(medium, books, count, kOffsetBeforeEnd15s, true);
      announceAlways(*this, 71);
      return kHandledSd;
    }
    book = current + 1;
  } else {
    if (current <= 1) {
      announceAlways(*this, 70);
      setLocation(medium, 1, 1, 0, true);
      return kHandledSd;
    }
    book = current - 1;
  }

  if (book != current) {
    if (rewind) {
      announceAlways(*this, 51);
      announceAlways(*this, 52);
      announceAlways(*this, 53);
    }
    cMedia target = medium;
    // Loading into a copy keeps this reader's fragments, path and guid intact if the load fails;
    // they are taken over only after success.
    cBookBook copy(*this);
    // Fragment 0 makes loadBook skip the book's saved position, since a move across the edge must
    // land at the book's beginning or end.
    if (copy.loadBook(target, book, 0, 0, false) < 1) return -1;
    assign(copy);
    // Must follow assign, because the count needed is that of the new book. Going back from book 4
    // into a book 3 with 12 fragments gives fragment 12.
    fragment = step < 0 ? static_cast<int>(fragments_.size()) : 1;
  }
  // Only a backward rewind enters near the end; every other step starts the fragment at 0.
  const int offset = step < 0 && rewind ? kOffsetBeforeEnd15s : 0;
  setLocation(medium, book, fragment, offset, push);
  return kHandledSd;
}

// The internet counterpart of goNextFragmentSd. Returns 2 after a move and 1 when there is nowhere
// to go or the neighbour cannot be opened. An empty list, or a step back before the first book,
// gives 0.
int cBookBook::goNextFragmentHttp(int direction, bool push, bool continuous, bool rewind)
{
  if (!continuous && !rewind) return stepFragmentHeld(direction);
  const int listKind = location()->list_kind_;
  loadInternetList(listKind, nullptr);
  // Copied, so the entries used below do not depend on the cached list staying as it is while
  // positions are saved.
  const std::vector<InetBookPosition> entries = internetList(listKind).books;
  const int books = static_cast<int>(entries.size());
  if (books < 1) return 0;

  const int count = static_cast<int>(httpfragments_.size());
  const int step = direction > 0 ? 1 : -1;
  const int current = location()->book_;
  int book = current;
  int fragment = location()->fragment_ + step;

  if (fragment >= 1 && fragment <= count) {
    if (rewind || nav_mode_) announceAlways(*this, 53);
  } else if (fragment > count) {
    if (continuous) {
      sdlog_message(kBookEnded, "cBookBook::goNextFragmentHttp");
      // One millisecond, not 0: the book is marked as heard through.
      location()->fragment_ = 1;
      location()->offset_ = 1;
      saveInternetPosition(listKind, 1, 1, location()->id_);
    }
    if (current >= books) {
      if (nav_mode_)
        announceAlways(*this, 69);
      else if (rewind)
        announce(69, 5, 5, 4, 4);
      // A rewind leaves the place as it was; only playback that ran to the end goes on to the
      // reset below.
      if (rewind) return kNothingToMoveTo;
      sdlog_message(kMediumEnded, "cBookBook::goNextFragmentHttp");
      location()->book_ = 1;
      location()->fragment_ = 1;
      location()->offset_ = 1;
      saveInternetPosition(listKind, 1, 1, location()->id_);
      saveBookAndVolumePosition(nullptr);
      return kNothingToMoveTo;
    }
    book = current + 1;
  } else {
    if (current <= 1) {
      announce(4, 5, 5, 4, 4);
      announce(2, 5, 5, 0, 0);
      return 0;
    }
    book = current - 1;
  }

  // Guards the index below, also when the stored book number no longer fits the list, for example
  // book 7 after the list has shrunk to 5.
  if (book < 1 || book > books) return kNothingToMoveTo;
  const uint32_t id = entries[static_cast<size_t>(book - 1)].id;
  // Within the same book the open fragments stay, with the durations measured so far.
  if (book != current) {
    if (rewind) {
      announceAlways(*this, 51);
      announceAlways(*this, 52);
    }
    InetBookInfo info;
    // The info and the fragments are first read into locals, so a book that cannot be read leaves
    // httpfragments_ and book_guid_ as they were.
    if (dbInternetBookStorage::getInstance()->iBook_GetInfo(id, info) == 0) {
      announceAlways(*this, 76);
      return kNothingToMoveTo;
    }
    std::vector<InetBookFragment> opened;
    std::string guid;
    if (dbInternetBookStorage::parseBookContentHttp(id, info.content, opened, guid) < 1) {
      announceAlways(*this, 76);
      return kNothingToMoveTo;
    }
    httpfragments_ = std::move(opened);
    book_guid_ = guid;
    fragment = step < 0 ? static_cast<int>(httpfragments_.size()) : 1;
  }
  // The push comes before any field is changed, so the old place remains on the stack. The
  // location is fetched after it, so that the writes go to the new entry.
  if (push) cStackBook::instance().pushCurrentCopy();
  cStackElementBook* here = location();
  const int offset = step < 0 && rewind ? kOffsetBeforeEnd15s : 0;
  here->book_ = book;
  here->id_ = static_cast<int>(id);
  here->fragment_ = fragment;
  here->offset_ = offset;
  // A rewind does not store the position at each edge it crosses.
  if (!rewind) saveInternetPosition(here->list_kind_, fragment, offset, here->id_);
  return kHandledHttp;
}

// Steps by fragment numbers while the key is held, running on into neighbouring books. The books
// passed are opened in a separate stepper, and this reader takes over the last one only at the
// end. Returns 3 when finished, 0 when the current internet book cannot be read, and -1 when there
// are no books or one fails to open.
int cBookBook::stepFragmentHeld(int direction)
{
  const int dir = direction > 0 ? 1 : -1;
  // Kept by value, because opening a book through the stepper rewrites the shared current
  // location.
  const cStackElementBook start = *location();
  const bool internet = isInternetBook();
  int books = 0;
  if (internet) {
    loadInternetList(start.list_kind_, nullptr);
    const std::vector<InetBookPosition>& entries = internetList(start.list_kind_).books;
    books = static_cast<int>(entries.size());
    InetBookInfo info;
    // The range test must come first: it protects the index book_ - 1 in the same condition.
    if (start.book_ < 1 || start.book_ > books ||
        dbInternetBookStorage::getInstance()->iBook_GetInfo(entries[static_cast<size_t>(start.book_ - 1)].id, info) ==
            0) {
      AloudError();
      return 0;
    }
  } else {
    books = location()->m_media.scanBooks(nullptr, true);
  }
  if (books < 1) {
    sayError();
    return -1;
  }

  int number = start.fragment_;
  int book = start.book_;
  int openedId = start.id_;
  auto stepper = std::make_unique<cBookBook>(*this);
  for (;;) {
    const size_t max = internet ? stepper->httpfragments_.size() : stepper->fragments_.size();
    unsigned reached = 0;
    bool moved = false;
    // A result of 0 means the count ran past the first fragment and 1 that it ran past the last;
    // anything else ends the stepping at the number reached.
    const int stopped =
        listator_number(this, "MSGID_FRAGMENT", static_cast<unsigned>(max), number, &reached, dir, &moved);
    number = static_cast<int>(reached);
    if (stopped == 0) {
      if (book <= 1) {
        // At the very first fragment, the scheme levels passed depend on whether this step moved
        // at all.
        const int edge = nav_mode_ || moved ? 5 : 4;
        announce(68, 5, 5, edge, edge);
        number = 1;
        break;
      }
      --book;
    } else if (stopped == 1) {
      if (book >= books) {
        const int edge = nav_mode_ ? 5 : 4;
        announce(69, 5, 5, edge, edge);
        number = static_cast<int>(max);
        break;
      }
      ++book;
    } else {
      break;
    }

    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_BOOK");
    phrase.appendNumber(book, 0);
    cMedia medium = start.m_media;
    const int opened =
        internet ? stepper->openInternetBook(book, start.list_kind_, false) : stepper->loadBook(medium, book, 0, 0, false);
    // This reader was not touched, so putting the location back is all that is needed to undo the
    // stepping.
    if (opened < 1) {
      *location() = start;
      AloudError();
      return -1;
    }
    openedId = location()->id_;
    // A book is entered from the side the stepping came from. Going back from fragment 1 of book 2
    // into a book 1 with 8 fragments continues at 8, while going forward continues at 1.
    number = dir > 0 ? 1 : static_cast<int>(internet ? stepper->httpfragments_.size() : stepper->fragments_.size());
    phrase.appendMessage("MSGID_FRAGMENT");
    phrase.appendNumber(number, 0);
    if (g_aloud_scheme.load() == 0) stepper->appendTitleAndAuthor(phrase);
    phrase.flush(eSoundProfileNarrator);
    stepper->setLocation(start.m_media, book, number, 0, false);
    // setLocation takes neither a list kind nor an id, so both are written after it.
    location()->list_kind_ = start.list_kind_;
    location()->id_ = openedId;
    // Once the key is released, the stepping ends at the fragment just announced; otherwise the
    // count goes on from there in the newly opened book.
    if (!rewindKeyStaysHeld()) break;
  }

  // Repeated after the loop, because it can also end inside a book, at a number that the location
  // does not hold yet.
  stepper->setLocation(start.m_media, book, number, 0, false);
  location()->list_kind_ = start.list_kind_;
  location()->id_ = openedId;
  const cStackElementBook reached = *location();
  // The place the stepping started from is stored under the book that was open then.
  *location() = start;
  // Must run before assign, while the reader still holds the old book. After stepping from book 2
  // to book 4, the old place is saved for book 2, not for book 4.
  if (!nav_mode_) saveBookAndVolumePosition(nullptr);
  assign(*stepper);
  stepper.reset();

  // No jump-back entry is made when the stepping ended where it began, or in navigation mode.
  if ((book == start.book_ && number == start.fragment_) || nav_mode_) {
    *location() = reached;
  } else {
    // The jump keys lead back to where the stepping started.
    cStackBook::instance().pushCurrentCopy();
    *location() = reached;
  }
  if (internet) {
    const cStackElementBook* here = location();
    saveInternetPosition(here->list_kind_, here->fragment_, here->offset_, here->id_);
  }
  return kHandledSd;
}

// Opens the next book at its start, or the previous one near its end, and pushes the new place.
// The edges of the medium or list also give 3, with the place set at that edge; -1 means that the
// neighbour could not be opened.
int cBookBook::rewindIntoNeighbourBook(bool forward)
{
  const cStackElementBook start = *location();
  const bool internet = isInternetBook();
  int books = 0;
  if (internet) {
    loadInternetList(start.list_kind_, nullptr);
    books = static_cast<int>(internetList(start.list_kind_).books.size());
  } else {
    books = location()->m_media.scanBooks(nullptr, false);
  }
  const int current = start.book_;
  // At book 5 of 5, 6 > 5 holds: the key is blocked so that the held rewind does not run on, and
  // the place is set near the end of the last fragment.
  if (forward && current + 1 > books) {
    announceAlways(*this, 71);
    kbd_block_rewinding();
    const size_t count = internet ? httpfragments_.size() : fragments_.size();
    setLocation(start.m_media, current, static_cast<int>(count), kOffsetBeforeEnd15s, true);
    return kHandledSd;
  }
  if (!forward && current <= 1) {
    announceAlways(*this, 70);
    kbd_block_rewinding();
    setLocation(start.m_media, current, 1, 0, true);
    return kHandledSd;
  }

  const int book = forward ? current + 1 : current - 1;
  // As in goNextFragmentSd, a failed opening must not damage the reader, so only a successful copy
  // is assigned.
  cBookBook copy(*this);
  cMedia medium = start.m_media;
  const int opened = internet ? copy.openInternetBook(book, start.list_kind_, false) : copy.loadBook(medium, book, 0, 0, false);
  if (opened < 1) {
    *location() = start;
    announceAlways(*this, 76);
    return -1;
  }
  // Read now, because restoring the start below overwrites the id that openInternetBook stored.
  const int openedId = location()->id_;
  assign(copy);
  announceAlways(*this, 51);
  announceAlways(*this, 52);
  announceAlways(*this, 53);
  announce(65, 5, 0, 0, 0);
  // Opening rewrote the current location; the pushed one must lead back to where the rewind was.
  *location() = start;
  // Counted after assign, so it belongs to the new book. Rewinding back into a book with 12
  // fragments gives fragment 12 with the marker -3.
  const size_t count = internet ? httpfragments_.size() : fragments_.size();
  setLocation(start.m_media, book, forward ? 1 : static_cast<int>(count), forward ? 0 : kOffsetBeforeEnd5s, true);
  // setLocation has no id argument; without this line the new place would not carry the opened
  // book's id.
  if (internet) location()->id_ = openedId;
  return kHandledSd;
}

// An internet place is changed directly and stored at once, while a card place goes through
// setLocation. Both keep the book and fragment and set the offset to 0.
void cBookBook::goBeginFragment(int push, bool announceIt)
{
  cStackElementBook* here = location();
  if (isInternetBook()) {
    // The pushed copy becomes the entry to edit, which leaves the old offset on the stack for
    // jumping back.
    if (push != 0) here = cStackBook::instance().pushCurrentCopy();
    here->offset_ = 0;
    if (announceIt) announceNormal(*this, 0);
    saveInternetPosition(here->list_kind_, here->fragment_, here->offset_, here->id_);
    return;
  }
  // The book and fragment are named: a pushed location starts out at book 1, fragment 1.
  const cMedia medium = here->m_media;
  setLocation(medium, here->book_, here->fragment_, 0, push != 0);
  if (announceIt) announceNormal(*this, 0);
}

// Works like goBeginFragment, but also sets the fragment to 1.
void cBookBook::goBeginBook(int push, bool announceIt)
{
  cStackElementBook* here = location();
  if (isInternetBook()) {
    if (push != 0) here = cStackBook::instance().pushCurrentCopy();
    here->fragment_ = 1;
    here->offset_ = 0;
    if (announceIt) announceNormal(*this, 2);
    saveInternetPosition(here->list_kind_, here->fragment_, here->offset_, here->id_);
    return;
  }
  const cMedia medium = here->m_media;
  setLocation(medium, here->book_, 1, 0, push != 0);
  if (announceIt) announceNormal(*this, 2);
}

// The place being left is saved first, outside navigation mode and only if there are files. A
// failed opening returns without an announcement.
void cBookBook::goBeginVolume(int push, bool announceIt)
{
  if (!nav_mode_ && !nofiles_) saveBookAndVolumePosition(nullptr);
  if (isInternetBook()) {
    if (openInternetBook(1, location()->list_kind_, push != 0) < 1) return;
    if (announceIt) announceNormal(*this, 70);
    cStackElementBook* here = location();
    // openInternetBook restored the saved place of book 1, so it is replaced by the true beginning
    // and stored.
    here->fragment_ = 1;
    here->offset_ = 0;
    saveInternetPosition(here->list_kind_, here->fragment_, here->offset_, here->id_);
    return;
  }
  // Only another book needs loading; at book 1 just the announcement follows.
  if (location()->book_ != 1) {
    sdlog_message("goBeginVolume: create new instance...");
    cBookBook copy(*this);
    cMedia medium = location()->m_media;
    sdlog_message("goBeginVolume: load book...");
    // Fragment 1 is explicit, so book 1 opens at its own saved position.
    if (copy.loadBook(medium, 1, 1, 0, push != 0) < 1) return;
    sdlog_message("goBeginVolume: call copy operator...");
    assign(copy);
  }
  if (announceIt) announceNormal(*this, 70);
}

// Accepts 1 to the number of fragments. Anything else, and every number when no fragments are
// open, gives the error signal and leaves the place unchanged.
bool cBookBook::goFragmentNumber(int n, bool push)
{
  const bool internet = isInternetBook();
  const size_t count = internet ? httpfragments_.size() : fragments_.size();
  // Testing n < 1 first keeps a negative number from turning into a huge unsigned one in the cast.
  if (n < 1 || static_cast<size_t>(n) > count) {
    PlaySignal(eSignalError, 0, nullptr);
    return false;
  }
  cStackElementBook* here = location();
  if (internet) {
    if (push) here = cStackBook::instance().pushCurrentCopy();
    here->fragment_ = n;
    here->offset_ = 0;
    saveInternetPosition(here->list_kind_, here->fragment_, here->offset_, here->id_);
  } else {
    const cMedia medium = here->m_media;
    setLocation(medium, here->book_, n, 0, push);
  }
  announceAlways(*this, 53);
  return true;
}

// Returns 1, or the result of loadBook when it is below 1; in that case the fragments of this
// reader stay as they were.
int cBookBook::goBookNumber(int n, int last, bool push)
{
  cBookBook copy(*this);
  // The place being left is saved before loadBook can rewrite the location.
  if (!nav_mode_ && !nofiles_) copy.saveBookAndVolumePosition(nullptr);
  // The old fragments are dropped so that only what the new book supplies can reach this reader
  // through assign.
  copy.fragments_.clear();
  copy.httpfragments_.clear();
  cMedia medium = location()->m_media;
  // On a card, -1 asks for the last fragment and bypasses the saved position, while 1 gives way to
  // a saved position if the book has one.
  const int opened = copy.loadBook(medium, n, last != 0 ? -1 : 1, 0, push);
  if (opened < 1) return opened;
  assign(copy);
  return 1;
}

// Counts numbers aloud without opening anything; the caller acts on the number reached. Both
// output pointers may be null. A negative maximum is treated as 0, and direction 0 counts forward.
int cBookBook::stepNumberHeld(int direction, bool* moved, int maximum, int start, int* number)
{
  const char* word = pass_by_ == eBookPassByFragments ? "MSGID_FRAGMENT" : "MSGID_BOOK";
  unsigned reached = 0;
  bool stepped = false;
  const int stopped = listator_number(this, word, maximum > 0 ? static_cast<unsigned>(maximum) : 0u, start, &reached,
                                      direction < 0 ? -1 : 1, &stepped);
  if (moved) *moved = stepped;
  if (number) *number = static_cast<int>(reached);
  return stopped;
}
