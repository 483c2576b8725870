// The reader base's construction, copy, the default operations and the 15-second windows.
#include "books/base/cBookBase.h"

#include "books/base/book_clock.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/kvradb/db_stored.h"

cBookBase::cBookBase() = default;

cBookBase::cBookBase(const cBookBase& other) : cBookReader(other)
{
  assignBase(other);
}

cBookBase::~cBookBase() = default;

void cBookBase::assignBase(const cBookBase& other)
{
  // The flags of the current run (bookmark window, removal, navigation) and the pending
  // announcements belong to the reader they were made for.
  rewind_step_ = other.rewind_step_;
  // Copied so that a copy of a reader that has already played does not run onFirstPlay a second
  // time.
  started_ = other.started_;
  rewind_next_step_ = other.rewind_next_step_;
  rewind_backward_ = other.rewind_backward_;
  repeat_deadline_ = other.repeat_deadline_;
  play_again_deadline_ = other.play_again_deadline_;
  go_begin_count_ = other.go_begin_count_;
  nofiles_ = other.nofiles_;
}

int cBookBase::currentFragmentNumber() { return 0; }

void cBookBase::getAnnouncementTexts(int&, std::string&, std::string&) {}

int cBookBase::currentBookNumber() { return 0; }

int cBookBase::stepByOtherPassBy(int, int) { return 1; }

// The level comes from the GoBegin presses already counted; performCommand raises the count
// afterwards and stops at 2. Three presses, each within 15 seconds of the last, go to the start of
// the fragment, then the book, then the volume.
int cBookBase::goBeginByRepeat()
{
  switch (go_begin_count_) {
    case 0: goBeginFragment(1, true); break;
    case 1: goBeginBook(1, true); break;
    default: goBeginVolume(1, true); break;
  }
  return 1;
}

int cBookBase::sayCurrentItem(int) { return sayPositionInfo(1); }

// A result of 2 or more means the step was handled; anything less makes performCommand treat the
// book as ended.
bool cBookBase::goNextAtEnd() { return goNextFragment(1, false, true, false, false) >= 2; }

bool cBookBase::getAbsolutePlaypos(int*, int*) { return false; }

bool cBookBase::setAbsolutePlaypos(int, int) { return false; }

int cBookBase::sayTitleAndAuthor() { return 0; }

cComplexPhrase& cBookBase::appendTitleAndAuthor(cComplexPhrase& out) { return out; }

cComplexPhrase& cBookBase::appendBookState(cComplexPhrase& out) { return out; }

bool cBookBase::bookMenu(bool) { return false; }

int cBookBase::setReady(bool)
{
  resetRepeatTimers();
  return 1;
}

void cBookBase::sayPlayError() { AloudCardError(); }

int cBookBase::startPlaying()
{
  AloudPlay(true);
  if (passByNeedsAnnouncement()) sayPassBy();
  if (!started_) {
    onFirstPlay();
    started_ = true;
  }
  return 1;
}

void cBookBase::onFirstPlay() {}

void cBookBase::onStop(bool, bool) {}

void cBookBase::finish(bool sayStop, bool flag)
{
  // The reader's own stop work comes first, with or without a spoken Stop.
  onStop(sayStop, flag);
  if (!sayStop) return;
  // The reader has stored its position: Stop is said once it is on the card.
  db_wait_stored_on_card("cBookBase::finish");
  AloudStop(flag);
}

bool cBookBase::passByNeedsAnnouncement() { return false; }

int64_t cBookBase::localNowMs() { return book_clock_now_ms(); }

// Asking also has an effect: a window found closed sets the GoBegin count back to 0, which is why
// performCommand calls this before goBeginByRepeat and ignores the answer.
bool cBookBase::isRepeatWindowOpen()
{
  if (localNowMs() < repeat_deadline_) return true;
  go_begin_count_ = 0;
  return false;
}

bool cBookBase::isPlayAgainWindowOpen() { return localNowMs() < play_again_deadline_; }

// Bookmarks and GoBegin share one deadline, so the count starts again here and the next GoBegin
// goes to the fragment's start.
int cBookBase::openBookmarkWindow()
{
  go_begin_count_ = 0;
  repeat_deadline_ = localNowMs() + kRepeatWindowMs;
  bookmark_recent_ = true;
  return 1;
}

// The flag is needed beside the deadline, since a GoBegin clears it while extending that same
// deadline.
bool cBookBase::isBookmarkWindowOpen() { return bookmark_recent_ && localNowMs() < repeat_deadline_; }
