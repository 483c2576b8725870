// The talking-book reader's bookmarks, kept by its store at the location's fragment and
// offset, and the Jump Repeat and Jump Cancel walk through the shared location history.
#include "books/book/cBookBook.h"

#include "app/hooks/voice_label.h"
#include "app/log/sdlog.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/db_stored.h"

#include <list>
#include <memory>

namespace {

constexpr int kSpeak = eAnnounceSpeak;
constexpr int kError = eAnnounceSignalError;
// The store's current bookmark has this id when none is selected, and recentBookmarkId tests for
// it before asking about the window.
constexpr int64_t kNoBookBookmark = -1;

enum eBookmarkAnnouncement : int {
  eAnnFirstBookmark = 14,
  eAnnLastBookmark = 50,
  eAnnBookmarksNotFound = 61,
  eAnnBookmark = 63,
  eAnnDbError = 75,
};

// These values go to the store's moveTo as plain ints. Previous and next are relative to a place,
// so goBookmark hands the store the live position before using either.
enum eBookmarkMode : int {
  eBkmPrevious = 0,
  eBkmNext = 1,
  eBkmFirst = 2,
};

// Says a message, or its signal in its place; whether it was heard to the end.
bool sayHeard(const char* msgid)
{
  // A replaced message counts as heard, so the caller goes on to its next announcement.
  if (IsReplacedBySignal(msgid)) return true;
  return say_plain(msgid, ePhraseKeyStandard) == 1;
}

}  // namespace

// The id is given only while the bookmark window is open, which bkmInsert and sayCurrentBookmark
// open. A null id is allowed for callers that need just the answer, as goBookmark does.
bool cBookBook::recentBookmarkId(int64_t* id)
{
  const int64_t current = bookmarks_.current().id;
  if (current == kNoBookBookmark || !isBookmarkWindowOpen()) return false;
  if (id) *id = current;
  return true;
}

int cBookBook::bkmInsert()
{
  const cStackElementBook* at = location();
  const bool set = bookmarks_.setAtPos(at->fragment_, at->offset_);
  if (set) {
    db_wait_stored_on_card("cBookBook::bkmInsert");
    SayMessageOrSignal("MSGID_BOOKMARK_SET", true);
    AloudNumber(static_cast<int>(bookmarks_.current().id), 0);
    // Opened only for a bookmark that was really set. Until it closes, recentBookmarkId reports
    // this bookmark and a step to the previous one goes one further back.
    openBookmarkWindow();
  } else {
    SayMessageOrSignal("MSGID_BOOKMARK_NOT_SET", true);
  }
  sdlog_message("%s: guid=%s fragment=%u offset=%u, result", "cBookBook::bkmInsert", book_guid_.c_str(),
                static_cast<unsigned>(at->fragment_), static_cast<unsigned>(at->offset_));
  return set ? 1 : 0;
}

int cBookBook::deleteLastBookmark()
{
  const int deleted = bookmarks_.deleteLastBookmark();
  if (deleted != 1) BeepSignal(eSignalError);
  return deleted;
}

int cBookBook::deleteAllBookmarks()
{
  // Selects the first bookmark, deletes the selected one and moves on until no more is found. With
  // no bookmarks the loop body never runs and the result is still 1. A failed deletion ends the
  // walk with 0, leaving the remaining bookmarks and the repeat timers alone.
  for (bool selected = bookmarks_.moveTo(eBkmFirst, 0); selected; selected = bookmarks_.moveTo(eBkmNext, 0)) {
    if (bookmarks_.deleteLastBookmark() != 1) return 0;
  }
  resetRepeatTimers();
  return 1;
}

bool cBookBook::recordBookmarkVoiceLabel()
{
  // No bookmark, or a medium that keeps no labels: nothing to record to.
  const std::string path = bookmarks_.currentVoiceLabelPath();
  if (path.empty()) return false;
  return record_voice_label(path) == 1;
}

bool cBookBook::deleteBookmarkVoiceLabel()
{
  // The menu item that asked for it gives the error signal, so the user hears it once.
  return bookmarks_.deleteVoiceLabel();
}

int cBookBook::goBookmark(int mode, int64_t number, bool push)
{
  if (mode == eBkmPrevious || mode == eBkmNext) {
    const cStackElementBook* at = location();
    bookmarks_.setCurrentPlace(at->fragment_, at->offset_);
  }
  bool found = bookmarks_.moveTo(mode, number);
  // Right after a bookmark was reached the play position lies just behind it: previous then
  // means the one before.
  if (found && mode == eBkmPrevious && recentBookmarkId(nullptr)) bookmarks_.moveTo(eBkmPrevious, 0);

  // Nothing found leaves the location untouched. A negative count is a storage failure, 0 means
  // the book has no bookmarks, and a positive one means the walk met its edge, which is named by
  // the direction.
  if (!found) {
    const int bookmarks = bookmarks_.count();
    const int edge = nav_mode_ ? kSpeak : kError;
    if (bookmarks < 0)
      announce(eAnnDbError, kSpeak, kSpeak, kError, kError);
    else if (bookmarks == 0)
      announce(eAnnBookmarksNotFound, kSpeak, kSpeak, kError, kError);
    else
      announce(mode == eBkmPrevious ? eAnnFirstBookmark : eAnnLastBookmark, kSpeak, kSpeak, edge, edge);
    return 0;
  }
  if (nav_mode_)
    announce(eAnnBookmark, kSpeak, kSpeak, kSpeak, kSpeak);
  else
    announce(eAnnBookmark, kSpeak, kSpeak, mode == eBkmPrevious ? eAnnounceSignalPrevious : eAnnounceSignalNext,
             eAnnounceNothing);
  const sBookBookmark target = bookmarks_.current();
  const cMedia media = currentMedia();
  setLocation(media, 0, target.fragment, target.offset, push);
  // An internet book's position is also stored under its own list and id. The values are read back
  // from the location after the jump, so the new fragment and offset are the ones saved.
  if (isInternetBook()) {
    const cStackElementBook* at = location();
    saveInternetPosition(at->list_kind_, at->fragment_, at->offset_, at->id_);
  }
  return 1;
}

void cBookBook::sayCurrentBookmark(bool goWord)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (goWord) phrase.appendMessage("MSGID_BOOKMARK_GO");
  bookmarks_.appendLabelOrNumber(phrase, true);
  phrase.flush(eSoundProfileNarrator);
  openBookmarkWindow();
}

cComplexPhrase& cBookBook::appendBookmarkText(cComplexPhrase& out, bool numberWord)
{
  return bookmarks_.appendLabelOrNumber(out, numberWord);
}

// The ids are appended and whatever the caller already had in the list stays. An empty list that
// was read without error still gives 1.
int cBookBook::bkmGetIdList(std::vector<int64_t>& out)
{
  std::list<int64_t> ids;
  const bool read = cDbStorageRtm::getInstance()->getBookmarkList(ids, book_guid_);
  out.insert(out.end(), ids.begin(), ids.end());
  return read ? 1 : 0;
}

// Moves the cursor of the shared history one step and, when the element there names another medium
// or book, opens that book. A history with no further step gives the error signal and still
// returns true; false means the target book did not open.
bool cBookBook::jumpRepeatOrCancel(bool repeat)
{
  cStackBook& stack = cStackBook::instance();
  const cMedia leftMedia = currentMedia();
  const int leftBook = currentBookNumber();
  const int step = repeat ? 1 : -1;
  if (!stack.moveCursor(step)) {
    BeepSignal(eSignalError);
    return true;
  }
  bool heard = sayHeard(repeat ? "MSGID_JUMP_REPEAT" : "MSGID_JUMP_CANCEL");

  // Taken by value, because the cursor may step back and forth below and location() would then
  // give another element.
  const cStackElementBook target = *location();
  const bool otherMedium = !(target.m_media == leftMedia);
  if (otherMedium || target.book_ != leftBook) {
    if (!nav_mode_ && !nofiles_) {
      // The position stored is that of the book being left, so the cursor stands on it again
      // for the store.
      stack.moveCursor(-step);
      saveBookAndVolumePosition(nullptr);
      stack.moveCursor(step);
    }
    if (otherMedium && heard) heard = AloudMediaName(target.m_media.getType()) == 1;

    // The book is opened in a copy and assigned back only on success, so a failed opening leaves
    // this reader's own fragments and book file as they were. The location is shared between both,
    // and push is false because the target element already stands in the history.
    std::unique_ptr<cBookBook> copy(new cBookBook(*this));
    cMedia media = target.m_media;
    const int opened = media.getType() == eMediaTypeOfflineBooks
                           ? copy->openInternetBook(target.book_, target.list_kind_, false)
                           : copy->loadBook(media, target.book_, target.fragment_, target.offset_, false);
    if (opened < 1) {
      sdlog_error("%s: book %d of the location does not open (%d)", "cBookBook::jumpRepeatOrCancel", target.book_,
                  opened);
      return false;
    }
    assign(*copy);
  }
  // A prompt or medium name that was cut short also silences the position report.
  if (heard) sayPositionInfo(1);
  return true;
}
