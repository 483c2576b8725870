// Moving through a DAISY book: steps by the chosen unit, by record, to the beginning of the
// book and of the medium, by time over the whole book, to other books, and the rewind that
// runs past the end of a clip range or of a book.
#include "books/daisy/cBookDaisy.h"

#include "app/log/sdlog.h"
#include "books/base/loud_rewind.h"
#include "books/daisy/daisy_navigation.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

namespace {

// Tolerance at both ends of a book during a rewind: closer than this to the end goes on to the
// next book, and up to this far before the start still lands on the start.
constexpr int64_t kRewindEdgeMs = 15000;
constexpr int kHandled = 3;

// The names of units 0..7; the heading levels are said by number.
constexpr const char* kUnitNames[] = {
    "MSGID_CHOOSE_CARD",        "MSGID_PASS_BY_BOOKS",    "MSGID_LOUDREWIND",    "MSGID_PASS_BY_BOOKMARKS",
    "MSGID_PASS_BY_PHRASES",    "MSGID_PASS_BY_HEADINGS", "MSGID_PASS_BY_GROUPS", "MSGID_PASS_BY_PAGES",
};

}  // namespace

// The 64-bit parameter lets negative and very large numbers be compared without wrapping. In an
// empty book no number exists.
bool cBookDaisy::fragmentExists(int64_t fragment) const
{
  return fragment >= 1 && fragment <= static_cast<int64_t>(m_pAudioFragments.size());
}

// The mask is rebuilt first, because the choice of the next unit depends on what the open book
// offers. With no files the medium is the only choice.
void cBookDaisy::changePassBy(int direction)
{
  buildPassByMask();
  passBy_ = nofiles_ ? eDaisyUnitMedia : daisy_next_unit(passBy_, direction, passByMask_);
  sayPassBy();
}

void cBookDaisy::sayPassBy()
{
  if (passBy_ >= eDaisyUnitMedia && passBy_ < eDaisyUnitLevel1) {
    SayMessageOrSignal(kUnitNames[passBy_], true);
    return;
  }
  if (!IsReplacedBySignal("MSGID_NAV_LEVEL_NUMBER")) say_plain("MSGID_NAV_LEVEL_NUMBER", 0);
  // Heading levels are counted from 1: eDaisyUnitLevel1 is said as 1, the unit after it as 2.
  AloudNumber(passBy_ - eDaisyUnitLevel1 + 1, 0);
}

// For most units true means the key was dealt with, even if nothing was found. Only a failed
// change of medium or a failed unit step (-1) can give false.
bool cBookDaisy::stepByPassBy(bool forward)
{
  switch (passBy_) {
    case eDaisyUnitMedia: return changeMedia(forward ? 1 : 0);
    case eDaisyUnitBooks: {
      const int moved = load_next_daisy_book(forward ? 1 : -1, true);
      if (moved == 1 && nav_mode_) {
        announce(65, 5, 5, 5, 5);
      } else if (moved == 1) {
        if (forward)
          announce(28, 0, 5, 1, 0);
        else
          announce(16, 0, 5, 2, 0);
        announce(65, 5, 0, 0, 0);
      } else if (moved == 0) {
        const int edge = nav_mode_ ? 5 : 4;
        announce(forward ? 40 : 4, 5, 5, edge, edge);
      }
      return true;
    }
    case eDaisyUnitRewind: startLoudRewind(forward); return true;
    case eDaisyUnitBookmarks: {
      // The location is first set again to the current fragment and offset, without recording it;
      // goBookmark then searches and records its own jump. The bookmark window opens only after a
      // successful jump.
      const unsigned fragment = currentFragment_;
      setLocation(nullptr, nullptr, &fragment, locationOffset(), false);
      if (goBookmark(forward ? 1 : 0, 0, true)) openBookmarkWindow();
      return true;
    }
    case eDaisyUnitPhrases: goNextFragment(forward ? 1 : 0, true, false, false, false); return true;
    default: return stepByUnit(forward ? eDaisyStepForward : eDaisyStepBackward, true, false) != -1;
  }
}

// Chooses the sound or message for a step's outcome. Pages are settled first and are never
// spelled; for groups and headings the spelling variant applies only when the target was found.
void cBookDaisy::announceUnitStep(int unit, bool forward, bool found, bool firstGroupFallback)
{
  const bool spell = spellHeadings_ && g_aloud_scheme.load() == 0;
  if (unit == eDaisyUnitPages) {
    if (found)
      announce(54, 5, 5, forward ? 1 : 2, 0);
    else
      announce(forward ? 49 : 13, 5, 5, 4, 4);
    return;
  }
  if (!found) {
    if (unit == eDaisyUnitGroups)
      announce(44, 5, 5, 4, 4);
    else
      announce(forward ? 43 : 7, 5, 5, 4, 4);
    return;
  }
  if (spell) {
    announce(unit == eDaisyUnitGroups ? 56 : 55, 5, 5, 5, 5);
  } else if (unit == eDaisyUnitGroups && !forward && firstGroupFallback) {
    announce(8, 5, 5, 4, 4);
  } else if (unit == eDaisyUnitGroups) {
    announce(forward ? 32 : 20, 5, 5, forward ? 1 : 2, 0);
  } else {
    announce(forward ? 31 : 19, 5, 5, forward ? 1 : 2, 0);
  }
}

// Finds the target record, announces it, then moves there. Records are indexed from 0 and
// fragments numbered from 1, so fragment 5 is searched from as index 4, and a target index of 7
// becomes fragment 8.
int cBookDaisy::stepByUnit(int type, bool push, bool quiet)
{
  if (!record(currentFragment_)) return -1;
  const int unit = passBy_;
  const bool byUnit = type == eDaisyStepBackward || type == eDaisyStepForward;
  // Units below phrases have their own handling in stepByPassBy. Steps by record or to the first
  // record are not bound to the unit and pass this check.
  if (byUnit && unit < eDaisyUnitPhrases) SDLOG_ASSERT(!"stepByUnit: no step at this unit");
  sDaisyStepTarget target =
      daisy_step_target(_daisyHeader, m_pAudioFragments.data(), static_cast<int32_t>(m_pAudioFragments.size()), unit,
                        type, static_cast<int32_t>(currentFragment_ - 1));
  // A forward step onto a missing file goes on as reading does (play passes over it); a
  // backward one must pass over it here, or play would bring the reader back where it was.
  const bool backward = type == eDaisyStepBackward || type == eDaisyStepPreviousRecord;
  if (backward && target.index != -1)
    target.index = backwardTargetWithAudio(unit, type, static_cast<int32_t>(currentFragment_ - 1), target.index);
  // Spoken before the move, and also when nothing was found. Phrase and record steps are silent
  // here; goNextFragment announces those.
  if (!quiet && byUnit && unit > eDaisyUnitPhrases)
    announceUnitStep(unit, type == eDaisyStepForward, target.index != -1, target.firstGroupFallback);
  // Zero means the book has no further target, which goNextAtEnd takes as the end of the book.
  if (target.index == -1) return 0;
  const auto fragment = static_cast<unsigned>(target.index + 1);
  if (const int sought = _seekNavfile(fragment); sought < 1) return sought;
  if (!setLocation(nullptr, nullptr, &fragment, 0, push)) return -1;
  // Read only after setLocation succeeded, because a failure clears the book and its records.
  const sDaisyClipRecord& reached = m_pAudioFragments[target.index];
  currentPage_ = reached.page;
  currentLabel_ = reached.label;
  return 1;
}

// Searches the stretch from the target up to the start of the step, then repeats the step from the
// target and searches the next stretch. With from 10 and target 7, records 7, 8 and 9 are tried;
// if all lack audio and the next step gives 4, records 4 to 6 follow.
int32_t cBookDaisy::backwardTargetWithAudio(int unit, int type, int32_t from, int32_t target)
{
  const auto count = static_cast<int32_t>(m_pAudioFragments.size());
  bool named = false;
  while (target != -1) {
    // The section the step reached may have its audio after a missing first clip.
    const int32_t found = recordWithAudio(target, from, 1);
    if (found != -1) return found;
    if (!named) {
      sayAudioMissing(m_pAudioFragments[target].file);
      named = true;
    }
    const int32_t again = daisy_step_target(_daisyHeader, m_pAudioFragments.data(), count, unit, type, target).index;
    from = target;
    // The new target must lie strictly before the last one. A step that stays in place or falls
    // back to a later record ends the search, so the loop cannot run forever.
    target = again < from ? again : -1;
  }
  return -1;
}

// Returns 2 for a move and 0 otherwise. Kinds 0 and 1 step by single records whatever unit is
// chosen, and the last two flags have no effect in this reader.
int cBookDaisy::goNextFragment(int kind, bool push, bool quiet, bool, bool)
{
  if (!current_file_) return 0;
  if (kind == 2) return stepByUnit(eDaisyStepFirst, push, quiet) == 1 ? 2 : 0;
  if (kind != 0 && kind != 1) {
    SDLOG_ASSERT(!"goNextFragment: unknown kind");
    return 0;
  }
  const bool forward = kind == 1;
  const int moved = stepByUnit(forward ? eDaisyStepNextRecord : eDaisyStepPreviousRecord, push, quiet);
  if (moved == 1) {
    if (!quiet) announce(forward ? 30 : 18, 5, 5, forward ? 1 : 2, 0);
    return 2;
  }
  if (!quiet) {
    // Reaching the edge of the book and failing to move are announced differently.
    if (moved == 0)
      announce(forward ? 42 : 6, 5, 5, 4, 4);
    else
      announce(76, 5, 5, 5, 5);
  }
  return 0;
}

// The outcome is always 1. When goNextFragment has not moved, an error beep follows its
// announcement, or the "no books" message if the medium has none.
int cBookDaisy::stepByFragment(bool forward)
{
  if (goNextFragment(forward ? 1 : 0, true, false, false, false) >= 2) return 1;
  if (nofiles_)
    sayNoBooks();
  else
    BeepSignal(eSignalError);
  return 1;
}

// Called for reading on after a clip range: tries the next record without speaking, and only a
// result of 0 counts as the end of the book. A failed move (-1) gives false at once.
bool cBookDaisy::goNextAtEnd()
{
  const int moved = stepByUnit(eDaisyStepNextRecord, false, true);
  if (moved != 0) return moved == 1;
  // During a loud rewind the book is neither reset nor left here.
  if (g_loudRewindStep != 0) {
    if (passBy_ == eDaisyUnitRewind) announce(65, 5, 5, 5, 5);
    return true;
  }
  // A finished book is stored at its beginning, and the medium's next book follows.
  goBeginBook(0, false);
  saveBookAndVolumePosition(nullptr);
  // Looked up from current_file_, which is still the finished book.
  cSfFile* next = neighbourBook(1);
  if (!next) {
    sdlog_message("%s: _file->GoForward returned NULL", __func__);
    return false;
  }
  return openFollowingBook(next) == 1;
}

// Starts the new book at fragment 1, not at its saved position as openAtSavedPosition does. The
// location is given the new medium and path explicitly, because nulls would keep those of the
// previous book.
int cBookDaisy::openFollowingBook(cSfFile* file)
{
  current_file_ = file;
  const int opened = _openNavfile(file->getFullPath());
  if (opened < 1) return opened;
  cMedia media = currentMedia();
  const std::string path = file->getRelativePath();
  const unsigned first = 1;
  return setLocation(&media, &path, &first, 0, false) ? 1 : -1;
}

// No current book gives null, which callers treat like the end of the tree. A direction of 0
// counts as backward.
cSfFile* cBookDaisy::neighbourBook(int direction)
{
  if (!current_file_) return nullptr;
  return direction > 0 ? current_file_->GoForward(true, fileFilter, folderFilter, this)
                       : current_file_->GoBackward(true, fileFilter, folderFilter, this);
}

void cBookDaisy::goBeginBook(int push, bool announceIt)
{
  const unsigned first = 1;
  setLocation(nullptr, nullptr, &first, 0, push != 0);
  if (announceIt) announce(2, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

void cBookDaisy::goBeginVolume(int push, bool announceIt)
{
  // The place in the current book must be stored before the location moves to another one; in
  // navigation mode or without files nothing is stored.
  if (!nav_mode_ && !nofiles_) saveBookAndVolumePosition(nullptr);
  cSfFile* first = root_ ? root_->getFirstFile(fileFilter, folderFilter, this) : nullptr;
  if (!first) return;
  current_file_ = first;
  const std::string path = first->getRelativePath();
  const unsigned fragment = 1;
  setLocation(nullptr, &path, &fragment, 0, push != 0);
  if (announceIt) announce(70, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

// The first use goes to the beginning of the book; once go_begin_count_ is above 0, it goes to the
// medium's first book.
int cBookDaisy::goBeginByRepeat()
{
  if (go_begin_count_ == 0)
    goBeginBook(1, true);
  else
    goBeginVolume(1, true);
  return 1;
}

// Adds the offset within the current clip to the clip's start within the book: a record starting
// at 60000 ms played to 2500 ms gives 62500. Either pointer may be null, and on false neither
// value is written.
bool cBookDaisy::getAbsolutePlaypos(int* posMs, int* totalMs)
{
  const sDaisyClipRecord* current = record(currentFragment_);
  if (!current) return false;
  if (posMs) *posMs = locationOffset() + current->offset_ms;
  if (totalMs) *totalMs = _daisyHeader.total_ms;
  return true;
}

bool cBookDaisy::setAbsolutePlaypos(int posMs, int flag)
{
  if (!record(currentFragment_)) return false;
  SetPos(posMs, flag != 0);
  return true;
}

// Turns a book time into a record and an offset inside it, then moves there. If no record holds
// the time, the location stays as it was. Since setLocation gets no path, the book wanted must
// already be the current one.
bool cBookDaisy::SetPos(int64_t ms, bool push)
{
  int32_t index = 0;
  uint32_t offset = 0;
  unsigned iterations = 0;
  const bool found = daisy_find_time(m_pAudioFragments.data(), static_cast<int32_t>(m_pAudioFragments.size()), ms,
                                     index, offset, iterations);
  sdlog_message("%s: %u iterations", __func__, iterations);
  if (!found) {
    sdlog_message("%s frag(%u) >= _daisyHeader.audio_fragment_count(%u)", __func__, static_cast<unsigned>(index),
                  static_cast<unsigned>(m_pAudioFragments.size()));
    return false;
  }
  const auto fragment = static_cast<unsigned>(index + 1);
  return setLocation(nullptr, nullptr, &fragment, static_cast<int>(offset), push);
}

bool cBookDaisy::goFragmentNumber(int n, bool push)
{
  // A number past the book must not clear the book that is open.
  if (!fragmentExists(n)) return false;
  const auto fragment = static_cast<unsigned>(n);
  return setLocation(nullptr, nullptr, &fragment, 0, push);
}

int cBookDaisy::load_next_daisy_book(int direction, bool push)
{
  if (!current_file_) {
    SDLOG_ASSERT(!"load_next_daisy_book: no current file");
    return 0;
  }
  // Saved while current_file_ still names the book being left. If there is no neighbour, that book
  // simply stays open.
  saveBookAndVolumePosition(nullptr);
  cSfFile* next = neighbourBook(direction);
  if (!next) {
    if (direction > 0) sdlog_message("%s: _file->GoForward returned NULL", __func__);
    return 0;
  }
  current_file_ = next;
  return openAtSavedPosition(currentMedia(), next, push);
}

// Counts books from 1 in tree order: number 3 is the first file and two steps forward. Numbers
// below 1 or past the last book are said to be not found, and the open book stays.
int cBookDaisy::goBookNumber(int n, int, bool push)
{
  if (!createTree(currentMedia(), false)) return -1;
  cSfFile* file = n >= 1 ? root_->getFirstFile(fileFilter, folderFilter, this) : nullptr;
  for (int i = 1; file && i < n; ++i) file = file->GoForward(false, fileFilter, folderFilter, this);
  if (!file) {
    if (!IsReplacedBySignal("MSGID_NOT_FOUND_FEMALE")) say_plain("MSGID_NOT_FOUND_FEMALE", 0);
    return 0;
  }
  // The book already open is not loaded again, so its position is kept.
  if (isSameBook(currentMedia(), file->getRelativePath())) return 1;
  // The position must be saved before clearBook, which forgets the book it belongs to.
  saveBookAndVolumePosition(nullptr);
  clearBook();
  current_file_ = file;
  return openAtSavedPosition(currentMedia(), file, push);
}

// Mode 0 announces a backward search and other modes a forward one. The bookmark position is
// synchronised first, as the seek depends on it.
int cBookDaisy::goBookmark(int mode, int64_t number, bool push)
{
  syncBookmarkPosition();
  if (bookmarks_->seek(mode, isBookmarkWindowOpen(), number)) {
    announce(63, 5, 5, mode != 0 ? 1 : 2, 0);
    const std::string path = bookmarks_->bookmarkPath();
    const unsigned fragment = bookmarks_->bookmarkFragment();
    // The fragment can be checked only for the open book; the records of another one are not
    // loaded until setLocation opens it.
    const bool sameBook = path == currentLocation()->path_;
    // A bookmark past the end of a book converted again since would clear the open book.
    if (sameBook && !fragmentExists(fragment)) return 0;
    return setLocation(nullptr, &path, &fragment, static_cast<int>(bookmarks_->bookmarkPos()), push) ? 1 : 0;
  }
  const int count = bookmarks_->count();
  // A negative count, an empty list and a list with nothing further in this direction are
  // announced differently.
  const int kind = count < 0 ? 75 : (count == 0 ? 61 : (mode != 0 ? 50 : 14));
  announce(kind, 5, 5, 4, 4);
  return 0;
}

// Adds the carried rewind time to the current book time. In a book of 600000 ms, reaching 595000
// is within the edge, so the next book opens at 0; reaching 615000 opens it at 15000. Kinds of
// outcome are not told apart by the result, which is always kHandled.
int cBookDaisy::continueRewindForward()
{
  const sDaisyClipRecord* current = record(currentFragment_);
  const int64_t reached = static_cast<int64_t>(locationOffset()) + (current ? current->offset_ms : 0) + rewindCarry_;
  rewindCarry_ = 0;
  rewindTarget_ = static_cast<int>(reached);
  if (reached + kRewindEdgeMs < _daisyHeader.total_ms) {
    SetPos(reached, false);
    return kHandled;
  }
  const int64_t beyond = reached - _daisyHeader.total_ms;
  rewindTarget_ = beyond > 0 ? static_cast<int>(beyond) : 0;
  if (cSfFile* next = neighbourBook(1)) {
    const int opened = openFollowingBook(next);
    if (opened == 1) {
      SetPos(rewindTarget_, false);
      announce(65, 5, 5, 5, 5);
      return kHandled;
    }
    // A failure ends here without stopping the rewind; a cancelled opening (0) falls through and
    // is treated like the last book's end.
    if (opened < 0) return kHandled;
  }
  stopLoudRewind(4);
  announce(71, 5, 5, 5, 5);
  return kHandled;
}

// The mirror of continueRewindForward, where the reached time may be negative. At -10000 ms the
// reader lands on the start of this book; at -40000 it goes to the previous one, and if that lasts
// 600000 ms, to 560000.
int cBookDaisy::continueRewindBackward()
{
  const sDaisyClipRecord* current = record(currentFragment_);
  const int64_t reached = static_cast<int64_t>(locationOffset()) + (current ? current->offset_ms : 0) + rewindCarry_;
  rewindCarry_ = 0;
  rewindTarget_ = static_cast<int>(reached);
  if (reached >= -kRewindEdgeMs) {
    rewindTarget_ = reached > 0 ? static_cast<int>(reached) : 0;
    if (SetPos(rewindTarget_, false)) return kHandled;
  }
  cSfFile* previous = neighbourBook(-1);
  if (!previous) {
    stopLoudRewind(4);
    announce(70, 5, 5, 5, 5);
    return kHandled;
  }
  current_file_ = previous;
  const int opened = _openNavfile(previous->getFullPath());
  if (opened == 0) {
    stopLoudRewind(4);
    announce(70, 5, 5, 5, 5);
    return kHandled;
  }
  cMedia media = currentMedia();
  const std::string path = previous->getRelativePath();
  const auto last = static_cast<unsigned>(m_pAudioFragments.size());
  // The location must first be tied to the previous book, here at its last fragment, because
  // SetPos below keeps whatever book is current.
  if (opened < 0 || !setLocation(&media, &path, &last, -1, false)) return kHandled;
  // The target is still negative here, so adding the total counts back from the end. A book
  // shorter than the overshoot gives a negative sum and is entered at 0.
  const int64_t target = static_cast<int64_t>(rewindTarget_) + _daisyHeader.total_ms;
  rewindTarget_ = target > 0 ? static_cast<int>(target) : 0;
  SetPos(rewindTarget_, false);
  announce(65, 5, 5, 5, 5);
  return kHandled;
}
