// The ISO base media file box model: an MP4 or M4A file (fragmented, with a segment index) read
// into a tree of typed boxes, one class per box type the player needs, every other box kept
// with its payload or as a reference to where it lies. Written once over one byte source;
// isobmff_fc.h gives the download cache's source. Parsing is defensive: a declared size of 0,
// 1, below the class's fixed part or beyond the enclosing box fails the parse, counts must fit
// their box, kept payloads are bounded, nesting is bounded, and no exception leaves a parse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace isobmff {

inline constexpr uint64_t kUnknownLength = UINT64_MAX;
// The root is not in the file; its size only bounds the walk.
inline constexpr uint32_t kRootSize = 0x7fffffff;
// Unknown boxes above this size are not loaded (UnknownBoxRef): they cost only a move.
inline constexpr uint32_t kUnknownBoxLoadLimit = 0xA00000;
// The largest payload held in memory: one segment's media data.
inline constexpr uint32_t kPayloadLimit = 64u * 1024 * 1024;
// Containers nested deeper than this fail the parse (real files nest about eight levels).
inline constexpr int kMaxNesting = 32;

// Where a tree is read from. read succeeds only when all `count` bytes arrived; seek moves to
// an absolute position and fails beyond the source's end.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual bool read(void* buffer, uint32_t count) = 0;
  virtual uint64_t tell() = 0;
  virtual bool seek(uint64_t position) = 0;
  // The total length when known; declared sizes beyond it fail before anything is allocated.
  virtual uint64_t length() { return kUnknownLength; }
  // A container stops, successfully, where the source ends (the root of a whole file).
  virtual bool atEnd();
  // Sources with 64-bit positions end the head parse where positions leave 32 bits.
  virtual bool hasWidePositions() const { return false; }

  // Bytes from the position to the known end; kUnknownLength when the length is unknown.
  uint64_t remaining();

private:
  friend class BoxSimpleList;
  int m_nesting = 0;
};

// A source over bytes in memory (not copied; they must outlive the source).
class MemorySource : public ByteSource {
public:
  MemorySource(const void* data, size_t size);
  bool read(void* buffer, uint32_t count) override;
  uint64_t tell() override { return m_pos; }
  bool seek(uint64_t position) override;
  uint64_t length() override { return m_size; }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A source over a standard input stream: position from its get position, moves by its seek;
// its end also ends a container.
class StreamSource : public ByteSource {
public:
  explicit StreamSource(std::istream& in);
  bool read(void* buffer, uint32_t count) override;
  uint64_t tell() override;
  bool seek(uint64_t position) override;
  uint64_t length() override;
  bool atEnd() override;

private:
  std::istream& m_in;
  uint64_t m_length = kUnknownLength;
};

class Box {
public:
  // `type` is 4 bytes (it may hold a zero byte, as "dts\0" does).
  Box(const char* type, uint32_t size);
  // Releases the children (see release).
  virtual ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  virtual bool isFullBox() const { return false; }
  // Lines of the box's own fields, each beginning with `indent`; children are not printed.
  virtual void dump(std::ostream& out, const std::string& indent) const;
  // Reads the body; the source stands just after the 8-byte header. False on a short read, a
  // failed move, a size the class cannot hold or a failed child; the box is then partly filled.
  virtual bool parse(ByteSource& source);
  // parse over a standard input stream.
  virtual bool parseStream(std::istream& in);
  // Recomputes (and stores) the size that write emits.
  virtual uint32_t computeSize();
  // The box as bytes: header, body as parsed (dropped fields as zeros), children.
  virtual void write(std::ostream& out);

  uint32_t size() const { return m_size; }
  const char* type() const { return m_type; }
  // The 4 type bytes compare equal to `fourcc`'s first 4.
  bool isType(const char* fourcc) const;
  // Position of the type field in the source (box start + 4); 0 for boxes that record none.
  uint64_t offset() const { return m_offset; }

  const std::vector<Box*>& children() const { return m_children; }
  void appendChild(std::unique_ptr<Box> child);
  // Releases every child as destruction does and leaves the list empty.
  void clearChildren();
  // Decreases the reference count (1 at creation); destroys the box when it reaches 0.
  void release();
  int referenceCount() const { return m_refCount; }

protected:
  // Records offset = position - 4.
  void recordOffset(ByteSource& source);
  void writeHeader(std::ostream& out) const;

  uint32_t m_size;
  char m_type[5];
  std::vector<Box*> m_children;
  int m_refCount = 1;
  uint64_t m_offset = 0;
};

class FullBox : public Box {
public:
  using Box::Box;
  bool isFullBox() const override { return true; }
  uint8_t version() const { return m_version; }
  uint32_t flags() const { return m_flags; }

protected:
  bool parseVersionFlags(ByteSource& source);
  void writeVersionFlags(std::ostream& out) const;
  // The (h) line of dump: " v<version> flags:<flags>".
  void dumpVersionFlags(std::ostream& out, const std::string& indent) const;

  uint8_t m_version = 0;
  uint32_t m_flags = 0;
};

// A full box whose body after version and flags is kept as bytes.
class FullBufBox : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;
  const std::vector<uint8_t>& payload() const { return m_payload; }
  // The big-endian word at `byteOffset` of the payload; 0 when it does not fit.
  uint32_t payloadWord(size_t byteOffset) const;

protected:
  std::vector<uint8_t> m_payload;
};

class BoxSTSD : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
  // The first sample entry's format (payload bytes 8..11); empty when the payload is shorter.
  std::string format() const;
};

class BoxSTSC : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

class BoxSTTS : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

class BoxCTTS : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

class BoxSTCO : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

class BoxSTSS : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

class BoxSTSZ : public FullBufBox {
public:
  using FullBufBox::FullBufBox;
  void dump(std::ostream& out, const std::string& indent) const override;
};

// Movie header; only version 0 is read (version 1 fails the parse).
class BoxMVHD : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  // 108: write emits the version-0 layout whatever the declared size.
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

  uint32_t creationTime = 0;
  uint32_t modificationTime = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint32_t rate = 0;
  uint32_t volumeWord = 0;  // the 16-bit volume and the 16 reserved bits behind it
  uint32_t matrix[9] = {};
  uint32_t nextTrackId = 0;
};

class BoxMDHD : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint16_t language = 0;
};

class BoxTKHD : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t trackId = 0;
  uint64_t duration = 0;
  int16_t layer = 0;
  int16_t volume = 0;
  uint32_t matrix[9] = {};
  uint32_t width = 0;
  uint32_t height = 0;
};

class BoxHDLR : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;
  std::string handlerType() const;

  uint8_t preDefined[4] = {};
  uint8_t handlerTypeBytes[4] = {};
  uint8_t reserved[12] = {};
  std::string name;
};

class BoxTREX : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

  uint32_t trackId = 0;
  uint32_t defaultSampleDescriptionIndex = 0;
  uint32_t defaultSampleDuration = 0;
  uint32_t defaultSampleSize = 0;
  uint32_t defaultSampleFlags = 0;
};

// Segment index. Reference words, three per reference, kept as read: word 0 reference type
// (bit 31) and referenced size, word 1 subsegment duration, word 2 SAP fields.
class BoxSIDX : public FullBox {
public:
  using FullBox::FullBox;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;
  size_t referenceCount() const { return referenceWords.size() / 3; }

  uint32_t referenceId = 0;
  uint32_t timescale = 0;
  uint64_t earliestPresentationTime = 0;
  uint64_t firstOffset = 0;
  std::vector<uint32_t> referenceWords;
};

// Track fragment run. Per-sample words in file order, one per announced field: duration
// (0x100), size (0x200), flags (0x400), composition time offset (0x800).
class BoxTRUN : public FullBox {
public:
  using FullBox::FullBox;
  static constexpr uint32_t kDataOffsetPresent = 0x000001;
  static constexpr uint32_t kFirstSampleFlagsPresent = 0x000004;
  static constexpr uint32_t kSampleDurationPresent = 0x000100;
  static constexpr uint32_t kSampleSizePresent = 0x000200;
  static constexpr uint32_t kSampleFlagsPresent = 0x000400;
  static constexpr uint32_t kSampleCompositionPresent = 0x000800;

  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;
  // Per-sample words per sample (0 to 4).
  uint32_t fieldsPerSample() const;
  // Words / fields per sample; 0 when no per-sample field is announced.
  uint32_t sampleCount() const;

  uint64_t dataOffset = 0;  // the 32-bit field, upper half 0
  std::vector<uint32_t> sampleWords;
};

class BoxFTYP : public Box {
public:
  using Box::Box;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

  char majorBrand[4] = {};
  uint32_t minorVersion = 0;
  std::vector<std::array<char, 4>> compatibleBrands;  // as read

protected:
  bool parseBody(ByteSource& source);
};

// Segment type: the file type's layout; records no offset.
class BoxSTYP : public BoxFTYP {
public:
  using BoxFTYP::BoxFTYP;
  bool parse(ByteSource& source) override;
};

class BoxFREE : public Box {
public:
  using Box::Box;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  void write(std::ostream& out) override;
  const std::vector<uint8_t>& payload() const { return m_payload; }

private:
  std::vector<uint8_t> m_payload;
};

// Any other type, payload in memory (media data included).
class UnknownBox : public Box {
public:
  using Box::Box;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;
  const std::vector<uint8_t>& payload() const { return m_payload; }

private:
  std::vector<uint8_t> m_payload;
};

// Any other type above kUnknownBoxLoadLimit: only where its payload lies. Writes nothing, so a
// tree holding one cannot be written back faithfully.
class UnknownBoxRef : public Box {
public:
  using Box::Box;
  bool parse(ByteSource& source) override;
  void dump(std::ostream& out, const std::string& indent) const override;
  void write(std::ostream& out) override;
  uint64_t payloadOffset() const { return m_payloadOffset; }

private:
  uint64_t m_payloadOffset = 0;
};

// A container whose body is its children; each child's declared end is where the walk goes on.
class BoxSimpleList : public Box {
public:
  using Box::Box;
  bool parse(ByteSource& source) override;
  uint32_t computeSize() override;
  void write(std::ostream& out) override;

protected:
  bool parseChildren(ByteSource& source, bool untilSidx);
};

// The root of a parsed file: type "ROOT", size kRootSize, not in the file. Its walk also ends,
// successfully, where the source ends.
class Mp4Root : public BoxSimpleList {
public:
  Mp4Root();
  // The root's parse that also ends right after a "sidx" child was appended.
  bool parseUntilSidx(ByteSource& source);
  void write(std::ostream& out) override;
};

// Reads a box header: big-endian size and 4 type bytes.
bool readBoxHeader(ByteSource& source, uint32_t& size, char type[4]);

// The box of the type's class (it only constructs; nothing is read).
std::unique_ptr<Box> createBox(const char* type, uint32_t size);

// Depth first, the box before its children, children in order; borrowed pointers.
Box* findFirst(Box* box, const char* type);
void findAll(Box* box, std::vector<Box*>& list, const char* type);

// findFirst, then the class check: null when the match is of another class.
template <class T>
T* findFirstOf(Box* box, const char* type)
{
  return dynamic_cast<T*>(findFirst(box, type));
}

}  // namespace isobmff
