// The location history of the folder readers (DAISY books, text documents, the player): one
// program-wide browser-style stack whose current element is where the open book is read.
// Used by the main thread only.
#pragma once

#include "app/navstack/cStackBase.h"

#include <list>
#include <memory>
#include <string>

// One folder location. The medium is the base's m_media; the rest is the place on it.
class cStackElementMp3Doc : public cStackElementBase {
public:
  // An unknown medium, empty strings and zero numbers.
  cStackElementMp3Doc() = default;
  cStackElementMp3Doc(const cStackElementMp3Doc&) = default;
  cStackElementMp3Doc& operator=(const cStackElementMp3Doc&) = default;
  ~cStackElementMp3Doc() override = default;

  // out := the medium's root, "/" and path_; returns out.
  virtual std::string& fullPath(std::string& out) const;

  // The current file below the medium's root, without a leading separator (Windows-1251).
  std::string path_;
  // The converted document's size; used by the text-document reader only.
  int converted_size_ = 0;
  // The document's text encoding code; used by the text-document reader only.
  int encoding_ = 0;
  // Position in the reader's unit (milliseconds for audio); -3 asks to start near the end.
  int offset_ = 0;
  // The book's identifier where the reader has one, else empty.
  std::string guid_;
  // The entry of the DAISY navigation file; used by the DAISY reader only.
  int fragment_ = 0;
};

class cStackMp3Doc : public cStackBase {
public:
  // An owned list of locations, oldest first, as the bookmark store keeps them.
  using LocationList = std::list<std::unique_ptr<cStackElementMp3Doc>>;

  cStackMp3Doc() = default;

  // The one stack of the program: built before main and never destroyed, so that no reader
  // or static object can meet it half torn down at exit.
  static cStackMp3Doc& instance();

  // A new empty cStackElementMp3Doc.
  cStackElementBase* createElement() override;
  // Copies every field; both elements must be cStackElementMp3Doc.
  void copyElement(cStackElementBase* destination, const cStackElementBase* source) override;
  ~cStackMp3Doc() override = default;

  // The element at the cursor, created empty on an empty stack; never null.
  cStackElementMp3Doc* currentMp3Doc();
  // Deletes an element that was never pushed; nothing for null.
  virtual void deleteElement(cStackElementBase* element);
  // fullPath of the current element; returns out.
  virtual std::string& currentFullPath(std::string& out);
  // path_ of the current element; returns out.
  virtual std::string& currentPath(std::string& out);
  // The effective id of the current element's medium; returns out.
  virtual std::string& currentMediaGuid(std::string& out);
  // offset_ of the current element.
  virtual int currentOffset();
  // guid_ of the current element; returns out.
  virtual std::string& currentGuid(std::string& out);

  // Appends a copy of every element of `from` to `to`, in order.
  static void copyLocationList(LocationList& to, const LocationList& from);
};
