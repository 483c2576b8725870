// The book reader as the mode entries and the shared book-menu items drive it: one reader per
// run of a book mode, built by the books subsystem (mode_services().makeBook) and deleted after
// its run. The number jumps come from cNumberJumpTarget.
#pragma once

#include "app/editors/jump_to_number.h"

#include <cstdint>

class cBookReader : public cNumberJumpTarget {
public:
  ~cBookReader() override = default;

  // The mode's loop; returns when the user leaves the mode. navMode: started by JoystickRight.
  virtual void run(bool navMode) = 0;
  // Empties the reader's location history (talking books, after the run).
  virtual void clearLocations() = 0;
  // Speaks the pending announcements as one phrase.
  virtual void flushAnnouncements() = 0;

  // The bookmark set or announced within the open repeat window; false when none.
  virtual bool recentBookmarkId(int64_t* id) = 0;
  // Says the recent bookmark, after "MSGID_BOOKMARK_GO" when goWord, and opens the window.
  virtual void sayCurrentBookmark(bool goWord) = 0;
  // Deletes the recent bookmark; error signal 4 and 0 on failure.
  virtual int deleteLastBookmark() = 0;
  // Deletes every bookmark of the book; 0 on failure.
  virtual int deleteAllBookmarks() = 0;
  // Records a spoken label for the recent bookmark; true when a recording was made.
  virtual bool recordBookmarkVoiceLabel() = 0;
  // Deletes the recent bookmark's label file (a missing file counts as deleted).
  virtual bool deleteBookmarkVoiceLabel() = 0;

  // Position and length over the whole book; false when the book has none.
  virtual bool getAbsolutePlaypos(int* posMs, int* totalMs) = 0;
  // Moves to a position over the whole book (flag 1: record the move as a location).
  virtual bool setAbsolutePlaypos(int posMs, int flag) = 0;
};
