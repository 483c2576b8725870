// Turns a byte stream of ISO-BMFF boxes that arrives in pieces of any size into the list of
// parsed boxes (dash2hls box objects). Each box is handed its size, its type and its body in one
// piece each: straight from the caller's bytes when the piece arrived whole in one call, else
// gathered in a buffer of the parser's own, which is emptied as soon as the piece is handed over.
// Containers of dash2hls parse their bodies with a BoxStreamParser of their own.
#pragma once

#include "platform/dash2hls/box.h"
#include "platform/dash2hls/box_contents.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class BoxStreamParser : public dash2hls::ChildBoxParser {
public:
  // An empty parser at stream position 0 (the top level of a resource).
  BoxStreamParser();
  // A parser whose first byte lies at the stream position; depth is that of its boxes.
  explicit BoxStreamParser(uint64_t streamPosition, unsigned depth = 0);
  ~BoxStreamParser() override;
  BoxStreamParser(const BoxStreamParser&) = delete;
  BoxStreamParser& operator=(const BoxStreamParser&) = delete;

  // Takes all the bytes and returns the length, or 0 when a box rejects its bytes; an empty
  // piece with nothing buffered also gives 0. A parser that failed stays failed: its rejected
  // box stays the current box and the position does not advance. The end position, when given
  // (the caller sets it to all ones), receives the stream position just after the first
  // completed box of the watched type (0: none) and is not moved afterwards.
  size_t Parse(const uint8_t* bytes, size_t length, uint32_t watchedType = 0,
               uint64_t* endPosition = nullptr) override;

  // First box of the list with that type; valid until the parser is fed again or destroyed.
  // The last box of the list may be the unfinished current box: check Done() (its Contents()
  // stay null until it is).
  const dash2hls::Box* FindBox(uint32_t type) const override;
  // First box of that type in depth-first order: each box is tested, and one that does not
  // match is searched through its contents' child parser before the next box.
  const dash2hls::Box* FindDeepBox(uint32_t type) const override;

  bool Idle() const override;
  void ReleaseBorrowed() override;

  // The boxes in stream order; the last one is unfinished while currentBox() is set.
  const std::vector<dash2hls::Box>& boxes() const { return m_boxes; }
  const dash2hls::Box* currentBox() const { return m_hasCurrent ? &m_boxes.back() : nullptr; }
  uint64_t streamPosition() const { return m_position; }
  size_t bufferedBytes() const { return m_partial.size(); }

  // The factory handed to the boxes, so that their containers nest BoxStreamParsers.
  static std::unique_ptr<dash2hls::ChildBoxParser> makeChild(uint64_t bodyPosition, unsigned depth);

private:

  std::vector<uint8_t> m_partial;
  std::vector<dash2hls::Box> m_boxes;
  bool m_hasCurrent = false;
  uint64_t m_position = 0;
  unsigned m_depth = 0;
};
