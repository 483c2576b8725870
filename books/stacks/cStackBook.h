// The location history of the talking-book reader: one program-wide browser-style stack whose
// current element is the book, fragment and offset that play now. Readers built later (a copy
// made for a jump, the next run of the mode) find the same locations. Main thread only.
#pragma once

#include "app/navstack/cStackBase.h"

// One talking-book location. The medium is the base's m_media; the rest is the place on it.
class cStackElementBook : public cStackElementBase {
public:
  // An unknown medium, book 1, fragment 1, offset 0, no internet book.
  cStackElementBook() = default;
  cStackElementBook(const cStackElementBook&) = default;
  cStackElementBook& operator=(const cStackElementBook&) = default;
  ~cStackElementBook() override = default;

  // Database id of an internet book on the offline-books medium; 0 for a card book.
  int id_ = 0;
  // The internet list the book was taken from: 0 all, 1 marked for offline use, 2 downloaded.
  int list_kind_ = 0;
  // Place of the book on its medium or in its internet list, from 1.
  int book_ = 1;
  // Fragment number, from 1.
  int fragment_ = 1;
  // Milliseconds into the fragment; -2 and -3 count back from its end (15 s and 5 s).
  int offset_ = 0;
};

class cStackBook : public cStackBase {
public:
  cStackBook() = default;

  // The one stack of the program: built before main and never destroyed, so that no reader
  // or static object can meet it half torn down at exit.
  static cStackBook& instance();

  // A new default cStackElementBook.
  cStackElementBase* createElement() override;
  // Copies the medium and the five numbers; both elements must be cStackElementBook.
  void copyElement(cStackElementBase* destination, const cStackElementBase* source) override;
  ~cStackBook() override = default;

  // The element at the cursor, a default one pushed first on an empty stack; never null.
  cStackElementBook* current() override;
  // Deletes the current element; returns the new current one (a default one when none is left).
  cStackElementBook* popLocation();
  // Forgets every location but the current one, which keeps its values.
  void resetToCurrent();
  // Pushes a copy of the current element, which becomes current; returns it.
  cStackElementBook* pushCurrentCopy();
};
