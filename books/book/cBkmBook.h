// The bookmarks of the talking book open in a reader: rows of table book_bookmarks of
// books2.db keyed by the book's guid, numbered from 1 per book, and the spoken voice labels
// recorded for them. The store keeps only its current bookmark between operations.
#pragma once

#include <cstdint>
#include <string>

class cBookBook;
class cComplexPhrase;

// One bookmark: its number within the book and its place.
struct sBookBookmark {
  int64_t id = -1;  // -1: none
  int fragment = 0;
  int offset = 0;   // ms
};

class cBkmBook {
public:
  // Bound to the reader whose guid and medium it reads; no current bookmark.
  explicit cBkmBook(cBookBook& owner);
  cBkmBook(const cBkmBook&) = delete;
  // Copies the current bookmark only; the binding stays.
  cBkmBook& operator=(const cBkmBook& other);

  // The first row of the bookmarks matching `condition` (the text after WHERE, with "?" for
  // each of `guid` and, when given, `number`); false when none or on a database error.
  bool queryBookmark(const char* condition, sBookBookmark& out, const int64_t* number = nullptr);
  // Makes another bookmark current: 0 previous and 1 next of the current fragment and offset,
  // 2 first, 3 last, 7 by id. False, the current one kept, when none is found.
  bool moveTo(int mode, int64_t id);
  // Bookmarks of the book; -1 on a database error.
  int count();
  // Sets a bookmark at a place (kept with its old id when one is there) and makes it current.
  bool setAtPos(int fragment, int offset);
  // Deletes the current bookmark with its voice label: 1 deleted, 0 otherwise.
  int deleteLastBookmark();
  // Deletes the current bookmark's voice label; false only for a failure other than not found.
  bool deleteVoiceLabel();
  // The voice label of a bookmark; empty on a CD, an unknown medium or an unusable guid.
  std::string voiceLabelPath(const sBookBookmark& bookmark);
  // Empty without a current bookmark.
  std::string currentVoiceLabelPath();
  // The label recording of the current bookmark, or "MSGID_NUMBER" (with word) and its id.
  cComplexPhrase& appendLabelOrNumber(cComplexPhrase& phrase, bool withWord);

  const sBookBookmark& current() const { return current_; }
  // The place the next previous/next search measures from (the play position).
  void setCurrentPlace(int fragment, int offset)
  {
    current_.fragment = fragment;
    current_.offset = offset;
  }

private:
  cBookBook& owner_;
  sBookBookmark current_;
};
