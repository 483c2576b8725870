/*
 * Holds the state of a talking-book reader, but keeps its place (medium, book, fragment and
 * offset) in the current element of the one cStackBook that all these readers share. The location
 * methods read and write that element, so a change made through one reader is seen by the others.
 * Copying a reader therefore copies its lists, guid and bookmark but not its place.
 */
#include "books/book/cBookBook.h"

#include "app/log/sdlog.h"
#include "sound/messages/playmsg.h"
#include "storage/media/cMedia.h"

namespace {

// Loading and saving must use the same prefix, or the stored medium would not be found again.
constexpr const char* kMediaPrefix = "Books";
constexpr const char* kNoBooks = "MSGID_TALKING_BOOK_NF";

}  // namespace

cBookBook::cBookBook() : bookmarks_(*this)
{
  // A reader always has a location to report, even before its first book opens.
  location();
}

// bookmarks_ is bound to the new reader, and copyFrom then brings over only the current bookmark.
cBookBook::cBookBook(const cBookBook& other) : cBookBase(other), bookmarks_(*this)
{
  nav_mode_ = other.nav_mode_;
  copyFrom(other);
}

cBookBook::~cBookBook() = default;

void cBookBook::copyFrom(const cBookBook& other)
{
  fragments_ = other.fragments_;
  httpfragments_ = other.httpfragments_;
  pass_by_ = other.pass_by_;
  hide_loud_rewind_ = other.hide_loud_rewind_;
  bookfile_ = other.bookfile_;
  bookmarks_ = other.bookmarks_;
  book_guid_ = other.book_guid_;
  bitrate_ = other.bitrate_;
  inet_lists_ = other.inet_lists_;
  // setReady(false) is not called for a source that is not ready, because it would clear the
  // shared stack for every reader.
  ready_ = false;
  if (other.ready_) setReady(true);
}

cBookBase* cBookBook::clone(bool push)
{
  auto* copy = new cBookBook(*this);
  if (push) cStackBook::instance().pushCurrentCopy();
  return copy;
}

cBookBase& cBookBook::assign(const cBookBase& other)
{
  const auto& source = static_cast<const cBookBook&>(other);
  // Without this return, copyFrom would clear ready_ and then read the same cleared flag, and the
  // reader would lose its ready state.
  if (&source == this) return *this;
  assignBase(source);
  nav_mode_ = source.nav_mode_;
  copyFrom(source);
  return *this;
}

int cBookBook::setReady(bool ready)
{
  resetRepeatTimers();
  if (ready) {
    ready_ = true;
    return 1;
  }
  // Becoming unready drops every stored location, not just this reader's current one.
  cStackBook::instance().clear();
  ready_ = false;
  return -1;
}

void cBookBook::resetRepeatTimers()
{
  repeat_deadline_ = 0;
  go_begin_count_ = 0;
  bookmark_recent_ = false;
}

void cBookBook::clearLocations() { cStackBook::instance().clear(); }

int cBookBook::popLocation()
{
  cStackBook::instance().popLocation();
  return 1;
}

// Fetch the element anew after a push, pop or clear instead of keeping the pointer.
cStackElementBook* cBookBook::location() { return cStackBook::instance().current(); }

void cBookBook::setLocation(const cMedia& media, int book, int fragment, int offset, bool push)
{
  cStackBook& stack = cStackBook::instance();
  // Taken as a copy before the push, so that list_kind_ and id_ can be carried into the new
  // element.
  const cStackElementBook before = *stack.current();
  if (push) stack.push(stack.createElement());
  cStackElementBook* current = stack.current();
  current->list_kind_ = before.list_kind_;
  current->id_ = before.id_;
  // A book or fragment of 0 and an offset of -1 mean "leave as it is"; offset 0 is a real place.
  // After a push, the values left are those of the new element, not of the one before.
  if (book != 0) current->book_ = book;
  if (fragment != 0) current->fragment_ = fragment;
  if (offset != -1) current->offset_ = offset;
  current->m_media = media;
}

void cBookBook::getLocation(cMedia* media, int* book, int* fragment, int* offset)
{
  const cStackElementBook* current = location();
  if (media) *media = current->m_media;
  if (book) *book = current->book_;
  if (fragment) *fragment = current->fragment_;
  if (offset) *offset = current->offset_;
}

bool cBookBook::isInternetBook() { return location()->m_media.getType() == eMediaTypeOfflineBooks; }

void cBookBook::setOffset(int ms) { location()->offset_ = ms; }

int cBookBook::currentFragmentNumber() { return location()->fragment_; }

int cBookBook::currentBookNumber() { return location()->book_; }

cMedia& cBookBook::currentMedia() { return location()->m_media; }

void cBookBook::loadLastMedia(cMedia& out) { out.loadFromSettings(kMediaPrefix); }

void cBookBook::saveMedia() { currentMedia().saveToSettings(kMediaPrefix); }

const char* cBookBook::noBooksMessage() { return kNoBooks; }

void cBookBook::sayNoBooks()
{
  if (!IsReplacedBySignal(kNoBooks)) say_plain(kNoBooks, 0);
}

const char* cBookBook::lastPlayedTable()
{
  // Positions go through saveBookAndVolumePosition; nothing should ask for the table.
  SDLOG_ASSERT(false);
  return "last_played_book";
}

// A play error adds no message of its own in this reader.
void cBookBook::sayPlayError() {}
