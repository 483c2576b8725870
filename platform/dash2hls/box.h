// dash2hls: one ISO-BMFF box (ISO/IEC 14496-12) read from a stream in three pieces, its size,
// its type and its body, each handed over whole by whoever drives the stream. The body is
// parsed into a contents object chosen by the type (box_contents.h). The library does no I/O;
// containers parse their bodies through a child parser that the driver supplies, so that the
// library does not depend on the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dash2hls {

// The four type bytes as a big-endian 32-bit value.
constexpr uint32_t fourcc(const char (&text)[5])
{
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// A box is read whole into memory, so its body has a bound: one segment's media data of the
// video service stays far below it, and a hostile size cannot ask for gigabytes.
constexpr uint32_t kMaxBoxBody = 64u * 1024 * 1024;
constexpr uint32_t kBoxHeader = 8;
// Containers nest their child parsers; the depth is bounded so that a chain of tiny nested
// containers cannot exhaust the stack. Real files nest nine deep (moov .. stsd enca sinf schi).
constexpr unsigned kMaxDepth = 24;

class Box;

// What a container asks of the parser of its body: the driver's streaming box parser.
class ChildBoxParser {
public:
  virtual ~ChildBoxParser() = default;
  // Takes all the bytes and returns the length, or returns 0 when a box rejects its bytes
  // (and 0 for an empty piece). The end position (may be null) receives the stream position
  // after the first completed box of the watched type (0: none) while it holds all ones.
  virtual size_t Parse(const uint8_t* bytes, size_t length, uint32_t watchedType, uint64_t* endPosition) = 0;
  virtual const Box* FindBox(uint32_t type) const = 0;
  // Depth-first: a box that does not match is searched through its child parser, if any.
  virtual const Box* FindDeepBox(uint32_t type) const = 0;
  // No box has been started and nothing is buffered: the bytes fed so far ended on a box
  // boundary.
  virtual bool Idle() const = 0;
  // The bytes last handed over are gone: contents that point into them forget the pointer.
  virtual void ReleaseBorrowed() = 0;
};

// Makes the parser of a container's body, which starts at the given stream position; depth is
// the container's depth + 1.
using ChildParserFactory = std::unique_ptr<ChildBoxParser> (*)(uint64_t bodyPosition, unsigned depth);

class BoxContents;

// Copies of a box share one contents object, released with the last copy.
class Box {
public:
  // A box starting at the stream position; nothing read yet. Without a factory containers keep
  // no children (their bodies are skipped). Depth 0 is the top level.
  explicit Box(uint64_t streamPosition, ChildParserFactory factory = nullptr, unsigned depth = 0);

  // 4 before the size, 4 before the type, size - 8 before the body, 0 when done (or failed).
  size_t BytesNeeded() const;
  // Takes exactly BytesNeeded() bytes; returns how many it accepted, 0 on failure: a length
  // other than the one needed, a size of 0, 1 (64-bit sizes are not read), below 8 or above
  // the body bound, a body shorter than the fixed part of its type, counts that do not fit
  // the box, a child that does not fit its container. A failed box stays failed.
  size_t Parse(const uint8_t* bytes, size_t length);
  bool Done() const { return m_stage == eStageDone; }
  bool Failed() const { return m_stage == eStageFailed; }

  uint32_t Type() const { return m_type; }
  // Whether the type has been read (Type() is 0 before).
  bool HasType() const { return m_hasType; }
  // The declared size, header included; 0 until the size was read.
  uint32_t Size() const { return m_size; }
  uint64_t Position() const { return m_position; }
  uint64_t BodyPosition() const { return m_position + kBoxHeader; }
  unsigned Depth() const { return m_depth; }

  // The parsed contents chosen by type; null for types the library does not parse and until
  // the body was parsed.
  const BoxContents* Contents() const { return m_done ? m_contents.get() : nullptr; }
  template <class T> const T* ContentsAs() const { return dynamic_cast<const T*>(Contents()); }
  // The child parser of a container's contents, null for other boxes.
  const ChildBoxParser* Children() const;

  // Forwarded from the driver after it freed the bytes it handed to this box.
  void ReleaseBorrowed();

private:
  enum eStage { eStageSize, eStageType, eStageBody, eStageDone, eStageFailed };

  size_t fail();

  uint64_t m_position;
  ChildParserFactory m_factory;
  unsigned m_depth;
  eStage m_stage = eStageSize;
  uint32_t m_size = 0;
  uint32_t m_type = 0;
  bool m_hasType = false;
  bool m_done = false;
  std::shared_ptr<BoxContents> m_contents;
};

}  // namespace dash2hls
