/*
 * Reads and writes the box tree of MP4 files. BoxSimpleList::parseChildren reads each child's
 * header, has createBox pick a class by type, lets the child parse its own payload and then seeks
 * to the child's declared end. Sizes from the file are checked against the box, the parent and the
 * source before memory is allocated. For output, computeSize has to run before write, because
 * write puts out the stored m_size; Mp4Root::write does this for its children. Parents own their
 * children, and the search functions return borrowed pointers.
 */
#include "streaming/bassfc/isobmff.h"

#include <cstring>
#include <istream>
#include <exception>
#include <ostream>

namespace isobmff {

namespace {

bool readU8(ByteSource& source, uint8_t& value)
{
  return source.read(&value, 1);
}

bool readU16(ByteSource& source, uint16_t& value)
{
  uint8_t b[2];
  if (!source.read(b, 2)) return false;
  value = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

// MP4 numbers are big-endian: the bytes 00 00 01 2C give 300. On a short read the target stays
// unchanged.
bool readU32(ByteSource& source, uint32_t& value)
{
  uint8_t b[4];
  if (!source.read(b, 4)) return false;
  value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

bool readU64(ByteSource& source, uint64_t& value)
{
  uint32_t high = 0;
  uint32_t low = 0;
  // Both halves are read before value is touched, high word first.
  if (!readU32(source, high) || !readU32(source, low)) return false;
  value = (uint64_t(high) << 32) | low;
  return true;
}

// A 32- or 64-bit field by the box's version.
bool readVersioned(ByteSource& source, bool wide, uint64_t& value)
{
  if (wide) return readU64(source, value);
  uint32_t narrow = 0;
  if (!readU32(source, narrow)) return false;
  value = narrow;
  return true;
}

bool skip(ByteSource& source, uint32_t count)
{
  // Reads and drops the bytes instead of seeking, so a source that ends inside the reserved area
  // is noticed at once. 24 is the longest reserved run in the boxes below; a larger count fails.
  uint8_t scratch[24];
  return count <= sizeof scratch && source.read(scratch, count);
}

// Kept payloads are bounded before allocation: by the limit and by what the source still holds.
bool readPayload(ByteSource& source, std::vector<uint8_t>& payload, uint64_t count)
{
  if (count > kPayloadLimit || count > source.remaining()) return false;
  // Even a bounded size can fail to allocate; the exception becomes a plain parse failure.
  try {
    payload.resize(static_cast<size_t>(count));
  } catch (const std::exception&) {
    return false;
  }
  // An empty payload is complete without a read; data() of an empty vector may be null.
  return count == 0 || source.read(payload.data(), static_cast<uint32_t>(count));
}

bool readWords(ByteSource& source, std::vector<uint32_t>& words, uint64_t count)
{
  std::vector<uint8_t> bytes;
  // The limit is divided rather than the count multiplied first, so a huge count cannot overflow
  // its way past the test.
  if (count > kPayloadLimit / 4 || !readPayload(source, bytes, count * 4)) return false;
  try {
    words.resize(static_cast<size_t>(count));
  } catch (const std::exception&) {
    return false;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* b = &bytes[i * 4];
    words[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }
  return true;
}

void putU8(std::ostream& out, uint8_t value)
{
  out.put(static_cast<char>(value));
}

void putU16(std::ostream& out, uint16_t value)
{
  putU8(out, static_cast<uint8_t>(value >> 8));
  putU8(out, static_cast<uint8_t>(value));
}

void putU32(std::ostream& out, uint32_t value)
{
  putU16(out, static_cast<uint16_t>(value >> 16));
  putU16(out, static_cast<uint16_t>(value));
}

void putU64(std::ostream& out, uint64_t value)
{
  putU32(out, static_cast<uint32_t>(value >> 32));
  putU32(out, static_cast<uint32_t>(value));
}

// The 32-bit form keeps the low half, so the value has to fit when wide is false.
void putVersioned(std::ostream& out, bool wide, uint64_t value)
{
  if (wide)
    putU64(out, value);
  else
    putU32(out, static_cast<uint32_t>(value));
}

void putZeros(std::ostream& out, size_t count)
{
  for (size_t i = 0; i < count; ++i) out.put('\0');
}

void putBytes(std::ostream& out, const void* data, size_t count)
{
  // An empty vector may hand in a null pointer here, hence no write for a count of 0.
  if (count != 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
}

// Counts the nesting of containers on one source; a nesting too deep fails the parse before
// the stack does.
class NestingGuard {
public:
  explicit NestingGuard(int& nesting) : m_nesting(nesting) { ++m_nesting; }
  // Runs on each way out of a parse, early returns and exceptions included, so siblings start
  // again from the same depth.
  ~NestingGuard() { --m_nesting; }
  bool tooDeep() const { return m_nesting > kMaxNesting; }

private:
  int& m_nesting;
};

}  // namespace

// ---- Box ----

Box::Box(const char* type, uint32_t size) : m_size(size)
{
  // The type is four raw bytes and need not be terminated in the source buffer; the fifth byte
  // added here makes it printable as a string.
  std::memcpy(m_type, type, 4);
  m_type[4] = '\0';
}

Box::~Box()
{
  clearChildren();
}

bool Box::isType(const char* fourcc) const
{
  // Compares four bytes and not a string, because a type may contain a zero byte, as the "dts"
  // entry in createBox does.
  return std::memcmp(m_type, fourcc, 4) == 0;
}

void Box::appendChild(std::unique_ptr<Box> child)
{
  // The pointer is stored before ownership is given up: if push_back throws, the unique_ptr still
  // frees the child.
  m_children.push_back(child.get());
  child.release();
}

void Box::clearChildren()
{
  std::vector<Box*> children;
  // The list is emptied before the children are released, so the box holds no dangling pointers
  // while their destructors run.
  children.swap(m_children);
  for (Box* child : children) child->release();
}

void Box::release()
{
  // The box frees itself when its last reference goes, so it must live on the heap and must not be
  // touched by the caller afterwards.
  if (--m_refCount <= 0) delete this;
}

void Box::recordOffset(ByteSource& source)
{
  // The source stands behind the 8-byte header here, so the recorded place is that of the type
  // field, not of the size. For a box starting at byte 100 the payload starts at 108 and 104 is
  // kept.
  const uint64_t pos = source.tell();
  m_offset = pos >= 4 ? pos - 4 : 0;
}

void Box::writeHeader(std::ostream& out) const
{
  putU32(out, m_size);
  putBytes(out, m_type, 4);
}

// Reads none of the payload; the container's seek to the child's end passes over it.
bool Box::parse(ByteSource& source)
{
  recordOffset(source);
  return m_size >= 8;
}

bool Box::parseStream(std::istream& in)
{
  try {
    StreamSource source(in);
    return parse(source);
  } catch (...) {
    return false;
  }
}

uint32_t Box::computeSize()
{
  // A plain box knows no payload to measure, so the size given at construction stands.
  return m_size;
}

void Box::write(std::ostream& out)
{
  writeHeader(out);
  for (Box* child : m_children) child->write(out);
}

// ---- FullBox and the kept-payload boxes ----

bool FullBox::parseVersionFlags(ByteSource& source)
{
  uint8_t b[4];
  if (!source.read(b, 4)) return false;
  m_version = b[0];
  m_flags = (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

void FullBox::writeVersionFlags(std::ostream& out) const
{
  // The mask keeps stray high bits of the flags out of the version byte.
  putU32(out, (uint32_t(m_version) << 24) | (m_flags & 0xFFFFFF));
}

bool FullBufBox::parse(ByteSource& source)
{
  recordOffset(source);
  // 12 is the header of 8 plus version and flags. The test has to come before the subtraction
  // below, which would wrap for a smaller size.
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  return readPayload(source, m_payload, m_size - 12);
}

uint32_t FullBufBox::computeSize()
{
  // Follows the payload as it is now, so an edited payload gets a matching size as long as this
  // runs before write.
  m_size = static_cast<uint32_t>(m_payload.size() + 12);
  return m_size;
}

void FullBufBox::write(std::ostream& out)
{
  writeHeader(out);
  writeVersionFlags(out);
  putBytes(out, m_payload.data(), m_payload.size());
}

uint32_t FullBufBox::payloadWord(size_t byteOffset) const
{
  // The offset is tested first because the subtraction would wrap. An offset with fewer than 4
  // bytes behind it gives 0, which a caller cannot tell from a stored 0.
  if (byteOffset > m_payload.size() || m_payload.size() - byteOffset < 4) return 0;
  const uint8_t* b = &m_payload[byteOffset];
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

std::string BoxSTSD::format() const
{
  // The payload holds the entry count, then the first entry's size and its format code, each 4
  // bytes. The code thus sits at bytes 8 to 11 and needs 12 bytes to be there.
  if (m_payload.size() < 12) return std::string();
  return std::string(reinterpret_cast<const char*>(&m_payload[8]), 4);
}

bool BoxFREE::parse(ByteSource& source)
{
  return m_size >= 8 && readPayload(source, m_payload, m_size - 8);
}

void BoxFREE::write(std::ostream& out)
{
  writeHeader(out);
  if (m_size >= 9) putBytes(out, m_payload.data(), m_payload.size());
}

bool UnknownBox::parse(ByteSource& source)
{
  recordOffset(source);
  return m_size >= 8 && readPayload(source, m_payload, m_size - 8);
}

uint32_t UnknownBox::computeSize()
{
  m_size = static_cast<uint32_t>(m_payload.size() + 8);
  return m_size;
}

void UnknownBox::write(std::ostream& out)
{
  writeHeader(out);
  putBytes(out, m_payload.data(), m_payload.size());
}

// Notes where the payload lies and steps over it, so a large box costs no memory. The position
// stays usable as long as the same source is.
bool UnknownBoxRef::parse(ByteSource& source)
{
  if (m_size < 8) return false;
  m_payloadOffset = source.tell();
  return source.seek(m_payloadOffset + (m_size - 8));
}

void UnknownBoxRef::write(std::ostream&)
{
  // The payload was never read: nothing can be written for it.
}

// ---- Headers of movie, media and track ----

bool BoxMVHD::parse(ByteSource& source)
{
  recordOffset(source);
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  // Just the 32-bit layout is held. Its 108 bytes are 12 for header, version and flags, 24 for six
  // words, 8 reserved, 36 for the matrix, 24 more skipped and 4 for the next track id.
  if (m_version != 0 || m_size < 108) return false;
  uint32_t narrowDuration = 0;
  bool ok = readU32(source, creationTime) && readU32(source, modificationTime) && readU32(source, timescale) &&
            readU32(source, narrowDuration) && readU32(source, rate) && readU32(source, volumeWord) && skip(source, 8);
  // ok is tested first, so nothing more is read after a first failure.
  for (uint32_t& m : matrix) ok = ok && readU32(source, m);
  ok = ok && skip(source, 24) && readU32(source, nextTrackId);
  duration = narrowDuration;
  return ok;
}

uint32_t BoxMVHD::computeSize()
{
  // Fixed, as parse accepts this one layout.
  m_size = 108;
  return m_size;
}

// The field order mirrors parse exactly; skipped areas are written as zeros, so what they held in
// the input is not carried over.
void BoxMVHD::write(std::ostream& out)
{
  writeHeader(out);
  writeVersionFlags(out);
  putU32(out, creationTime);
  putU32(out, modificationTime);
  putU32(out, timescale);
  putU32(out, static_cast<uint32_t>(duration));
  putU32(out, rate);
  putU32(out, volumeWord);
  putZeros(out, 8);
  for (uint32_t m : matrix) putU32(out, m);
  putZeros(out, 24);
  putU32(out, nextTrackId);
}

bool BoxMDHD::parse(ByteSource& source)
{
  recordOffset(source);
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  const bool wide = m_version == 1;
  // The wide layout has three 64-bit fields, which makes it 12 bytes longer: 44 against 32.
  if (m_size < (wide ? 44u : 32u)) return false;
  uint16_t preDefined = 0;
  return readVersioned(source, wide, creationTime) && readVersioned(source, wide, modificationTime) &&
         readU32(source, timescale) && readVersioned(source, wide, duration) && readU16(source, language) &&
         readU16(source, preDefined);
}

uint32_t BoxMDHD::computeSize()
{
  // Depends on m_version as write does; the version and the size must change together or the
  // header would not match the bytes written.
  m_size = m_version == 1 ? 44 : 32;
  return m_size;
}

void BoxMDHD::write(std::ostream& out)
{
  const bool wide = m_version == 1;
  writeHeader(out);
  writeVersionFlags(out);
  putVersioned(out, wide, creationTime);
  putVersioned(out, wide, modificationTime);
  putU32(out, timescale);
  putVersioned(out, wide, duration);
  putU16(out, language);
  putZeros(out, 2);
}

// Three fields grow to 64 bits in version 1: both times and the duration. That is the difference
// between 92 and 104 bytes, and the track id and reserved areas between them keep their width.
bool BoxTKHD::parse(ByteSource& source)
{
  recordOffset(source);
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  const bool wide = m_version == 1;
  if (m_size < (wide ? 104u : 92u)) return false;
  uint16_t layerBits = 0;
  uint16_t volumeBits = 0;
  bool ok = readVersioned(source, wide, creationTime) && readVersioned(source, wide, modificationTime) &&
            readU32(source, trackId) && skip(source, 4) && readVersioned(source, wide, duration) && skip(source, 8) &&
            readU16(source, layerBits) && skip(source, 2) && readU16(source, volumeBits) && skip(source, 2);
  for (uint32_t& m : matrix) ok = ok && readU32(source, m);
  ok = ok && readU32(source, width) && readU32(source, height);
  // Layer and volume are signed 16-bit fields; the bits are read unsigned and reinterpreted here,
  // and write turns them back.
  layer = static_cast<int16_t>(layerBits);
  volume = static_cast<int16_t>(volumeBits);
  return ok;
}

uint32_t BoxTKHD::computeSize()
{
  m_size = m_version == 1 ? 104 : 92;
  return m_size;
}

void BoxTKHD::write(std::ostream& out)
{
  const bool wide = m_version == 1;
  writeHeader(out);
  writeVersionFlags(out);
  putVersioned(out, wide, creationTime);
  putVersioned(out, wide, modificationTime);
  putU32(out, trackId);
  putZeros(out, 4);
  putVersioned(out, wide, duration);
  putZeros(out, 8);
  putU16(out, static_cast<uint16_t>(layer));
  putZeros(out, 2);
  putU16(out, static_cast<uint16_t>(volume));
  putZeros(out, 2);
  for (uint32_t m : matrix) putU32(out, m);
  putU32(out, width);
  putU32(out, height);
}

bool BoxHDLR::parse(ByteSource& source)
{
  recordOffset(source);
  // 33 is 12 for header, version and flags, 20 for the three fixed fields and 1 for the name's
  // terminator. A box of 45 bytes thus holds a name of 12.
  if (m_size < 33 || !parseVersionFlags(source)) return false;
  if (!source.read(preDefined, 4) || !source.read(handlerTypeBytes, 4) || !source.read(reserved, 12)) return false;
  std::vector<uint8_t> nameBytes;
  uint8_t terminator = 0;
  // The last byte is taken off as the terminator whatever its value; write puts a zero in its
  // place.
  if (!readPayload(source, nameBytes, m_size - 33) || !readU8(source, terminator)) return false;
  try {
    name.assign(nameBytes.begin(), nameBytes.end());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

uint32_t BoxHDLR::computeSize()
{
  m_size = static_cast<uint32_t>(name.size() + 33);
  return m_size;
}

void BoxHDLR::write(std::ostream& out)
{
  writeHeader(out);
  writeVersionFlags(out);
  putBytes(out, preDefined, 4);
  putBytes(out, handlerTypeBytes, 4);
  putBytes(out, reserved, 12);
  putBytes(out, name.data(), name.size());
  putZeros(out, 1);
}

std::string BoxHDLR::handlerType() const
{
  return std::string(reinterpret_cast<const char*>(handlerTypeBytes), 4);
}

// ---- Fragment boxes ----

bool BoxTREX::parse(ByteSource& source)
{
  recordOffset(source);
  // Header, version and flags take 12 bytes, the five words 20. A longer box is accepted, and the
  // container skips its tail.
  if (m_size < 32 || !parseVersionFlags(source)) return false;
  return readU32(source, trackId) && readU32(source, defaultSampleDescriptionIndex) &&
         readU32(source, defaultSampleDuration) && readU32(source, defaultSampleSize) &&
         readU32(source, defaultSampleFlags);
}

uint32_t BoxTREX::computeSize()
{
  m_size = 32;
  return m_size;
}

void BoxTREX::write(std::ostream& out)
{
  writeHeader(out);
  writeVersionFlags(out);
  putU32(out, trackId);
  putU32(out, defaultSampleDescriptionIndex);
  putU32(out, defaultSampleDuration);
  putU32(out, defaultSampleSize);
  putU32(out, defaultSampleFlags);
}

bool BoxSIDX::parse(ByteSource& source)
{
  recordOffset(source);
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  const bool wide = m_version != 0;
  // The fixed part ends with the count word. Two of its fields are 64-bit in the wide layout,
  // hence 8 bytes more.
  const uint32_t fixed = wide ? 40 : 32;
  if (m_size < fixed) return false;
  uint32_t count = 0;
  if (!readU32(source, referenceId) || !readU32(source, timescale) ||
      !readVersioned(source, wide, earliestPresentationTime) || !readVersioned(source, wide, firstOffset) ||
      !readU32(source, count))
    return false;
  // The count word is taken whole; references that do not fit the box fail it.
  if (uint64_t(count) * 12 > m_size - fixed) return false;
  // Each reference is three words, kept raw and in file order, so write can repeat them without
  // decoding.
  return readWords(source, referenceWords, uint64_t(count) * 3);
}

uint32_t BoxSIDX::computeSize()
{
  m_size = static_cast<uint32_t>((m_version == 0 ? 32 : 40) + 4 * referenceWords.size());
  return m_size;
}

void BoxSIDX::write(std::ostream& out)
{
  const bool wide = m_version != 0;
  writeHeader(out);
  writeVersionFlags(out);
  putU32(out, referenceId);
  putU32(out, timescale);
  putVersioned(out, wide, earliestPresentationTime);
  putVersioned(out, wide, firstOffset);
  putU32(out, static_cast<uint32_t>(referenceCount()));
  for (uint32_t word : referenceWords) putU32(out, word);
}

// Each of these flags adds one 32-bit word to every sample. With duration and size set the result
// is 2, and sampleWords holds duration and size in turn.
uint32_t BoxTRUN::fieldsPerSample() const
{
  uint32_t fields = 0;
  for (uint32_t flag : {kSampleDurationPresent, kSampleSizePresent, kSampleFlagsPresent, kSampleCompositionPresent})
    if (m_flags & flag) ++fields;
  return fields;
}

uint32_t BoxTRUN::sampleCount() const
{
  const uint32_t fields = fieldsPerSample();
  // Without per-sample fields there are no words to divide by, so the case is handled apart.
  return fields == 0 ? 0 : static_cast<uint32_t>(sampleWords.size() / fields);
}

bool BoxTRUN::parse(ByteSource& source)
{
  recordOffset(source);
  if (m_size < 12 || !parseVersionFlags(source)) return false;
  // 12 bytes of header, version and flags plus the sample count make 16; each optional word adds
  // 4, so 24 with both.
  const uint32_t fixed = 16 + ((m_flags & kDataOffsetPresent) ? 4 : 0) + ((m_flags & kFirstSampleFlagsPresent) ? 4 : 0);
  if (m_size < fixed) return false;
  uint32_t count = 0;
  if (!readU32(source, count)) return false;
  if (m_flags & kDataOffsetPresent) {
    uint32_t offset = 0;
    if (!readU32(source, offset)) return false;
    dataOffset = offset;
  }
  if ((m_flags & kFirstSampleFlagsPresent) && !skip(source, 4)) return false;
  const uint64_t words = uint64_t(count) * fieldsPerSample();
  // Reckoned in 64 bits, so a large count cannot wrap. 100 samples of 2 fields need 800 bytes
  // after the fixed part, and a box with less is refused before anything is allocated.
  if (words * 4 > m_size - fixed) return false;
  return readWords(source, sampleWords, words);
}

uint32_t BoxTRUN::computeSize()
{
  // The optional words are taken from m_flags, the same test that write makes, so the size and the
  // bytes written agree.
  m_size = static_cast<uint32_t>(16 + 4 * sampleWords.size() + ((m_flags & kDataOffsetPresent) ? 4 : 0) +
                                 ((m_flags & kFirstSampleFlagsPresent) ? 4 : 0));
  return m_size;
}

void BoxTRUN::write(std::ostream& out)
{
  writeHeader(out);
  writeVersionFlags(out);
  putU32(out, sampleCount());
  if (m_flags & kDataOffsetPresent) putU32(out, static_cast<uint32_t>(dataOffset));
  if (m_flags & kFirstSampleFlagsPresent) putZeros(out, 4);
  for (uint32_t word : sampleWords) putU32(out, word);
}

// ---- File and segment type ----

bool BoxFTYP::parse(ByteSource& source)
{
  recordOffset(source);
  return BoxFTYP::parseBody(source);
}

// Shared with BoxSTYP. It expects the source behind the box header and leaves m_offset alone.
bool BoxFTYP::parseBody(ByteSource& source)
{
  if (m_size < 16 || !source.read(majorBrand, 4) || !readU32(source, minorVersion)) return false;
  std::vector<uint8_t> brands;
  // Rounds down to whole brands: a box of 26 bytes leaves 10, of which 8 are read as two brands.
  // The container's seek passes the other 2.
  if (!readPayload(source, brands, (m_size - 16) / 4 * 4)) return false;
  try {
    compatibleBrands.resize(brands.size() / 4);
  } catch (const std::exception&) {
    return false;
  }
  for (size_t i = 0; i < compatibleBrands.size(); ++i) std::memcpy(compatibleBrands[i].data(), &brands[i * 4], 4);
  return true;
}

uint32_t BoxFTYP::computeSize()
{
  m_size = static_cast<uint32_t>(16 + 4 * compatibleBrands.size());
  return m_size;
}

void BoxFTYP::write(std::ostream& out)
{
  writeHeader(out);
  putBytes(out, majorBrand, 4);
  putU32(out, minorVersion);
  for (const auto& brand : compatibleBrands) putBytes(out, brand.data(), 4);
}

bool BoxSTYP::parse(ByteSource& source)
{
  return parseBody(source);
}

// ---- Containers ----

bool BoxSimpleList::parse(ByteSource& source)
{
  return parseChildren(source, false);
}

// Walks the children between the current position and the end implied by m_size. Children read
// before a failure stay attached, so a false result does not mean an empty tree. With untilSidx
// the walk can stop early and still report success, leaving the source behind the last child read.
bool BoxSimpleList::parseChildren(ByteSource& source, bool untilSidx)
{
  recordOffset(source);
  if (m_size < 8) return false;
  // The counter lives in the source, which all nested lists share, so it measures the depth of the
  // whole parse.
  NestingGuard guard(source.m_nesting);
  if (guard.tooDeep()) return false;
  try {
    const uint64_t start = source.tell();
    const uint64_t end = start + (m_size - 8);
    uint64_t c = start;
    while (c < end) {
      // A source that ends between two children is accepted, with the children found so far.
      if (source.atEnd()) break;
      // Fewer bytes than a header (QuickTime ends some lists with a zero word) end the list.
      if (end - c < 8) return source.seek(end);
      uint32_t size = 0;
      char type[4];
      if (!readBoxHeader(source, size, type)) return false;
      // Sizes 0 (to the end of the file), 1 (64-bit size) and below a header are not held;
      // a child past its parent's end or the source's end is malformed.
      if (size < 8 || size > end - c) return false;
      if (size - 8 > source.remaining()) return false;
      std::unique_ptr<Box> child = createBox(type, size);
      // The child starts just behind its header and knows its full size from createBox; how much
      // it really reads does not matter to the walk.
      if (!child->parse(source)) return false;
      // Asked before the move below, after which child is null.
      const bool isSidx = child->isType("sidx");
      appendChild(std::move(child));
      c += size;
      // Goes to the declared end, whatever the child consumed, so unread tail bytes cannot be
      // taken for the next header.
      if (!source.seek(c)) return false;
      if (untilSidx && isSidx) return true;
      if (untilSidx && source.hasWidePositions() && c > UINT32_MAX) return true;
    }
    return true;
  } catch (...) {
    return false;
  }
}

uint32_t BoxSimpleList::computeSize()
{
  // Each call also stores the child's own m_size, so one call on the top container prepares the
  // entire subtree for write.
  uint64_t size = 8;
  for (Box* child : m_children) size += child->computeSize();
  m_size = static_cast<uint32_t>(size);
  return m_size;
}

void BoxSimpleList::write(std::ostream& out)
{
  writeHeader(out);
  for (Box* child : m_children) child->write(out);
}

Mp4Root::Mp4Root() : BoxSimpleList("ROOT", kRootSize)
{
}

bool Mp4Root::parseUntilSidx(ByteSource& source)
{
  return parseChildren(source, true);
}

// The root is no box of the file: it writes no header of its own, and each child's sizes are
// brought up to date right before it is written.
void Mp4Root::write(std::ostream& out)
{
  for (Box* child : m_children) {
    child->computeSize();
    child->write(out);
  }
}

// ---- Factory and search ----

bool readBoxHeader(ByteSource& source, uint32_t& size, char type[4])
{
  return readU32(source, size) && source.read(type, 4);
}

std::unique_ptr<Box> createBox(const char* type, uint32_t size)
{
  // The type comes straight from the header without a terminator, so four bytes are compared.
  auto is = [type](const char* fourcc) { return std::memcmp(type, fourcc, 4) == 0; };
  if (is("ftyp")) return std::make_unique<BoxFTYP>(type, size);
  if (is("free")) return std::make_unique<BoxFREE>(type, size);
  if (is("mvhd")) return std::make_unique<BoxMVHD>(type, size);
  if (is("mdhd")) return std::make_unique<BoxMDHD>(type, size);
  if (is("tkhd")) return std::make_unique<BoxTKHD>(type, size);
  if (is("hdlr")) return std::make_unique<BoxHDLR>(type, size);
  if (is("stsc")) return std::make_unique<BoxSTSC>(type, size);
  if (is("stsd")) return std::make_unique<BoxSTSD>(type, size);
  if (is("stss")) return std::make_unique<BoxSTSS>(type, size);
  if (is("stsz")) return std::make_unique<BoxSTSZ>(type, size);
  if (is("stco")) return std::make_unique<BoxSTCO>(type, size);
  if (is("stts")) return std::make_unique<BoxSTTS>(type, size);
  if (is("ctts")) return std::make_unique<BoxCTTS>(type, size);
  if (is("styp")) return std::make_unique<BoxSTYP>(type, size);
  if (is("sidx")) return std::make_unique<BoxSIDX>(type, size);
  if (is("trex")) return std::make_unique<BoxTREX>(type, size);
  if (is("trun")) return std::make_unique<BoxTRUN>(type, size);
  // The zero is part of the four-byte type "dts" and is spelled out to show it.
  static const char* const kContainers[] = {"moov", "trak", "dts\0", "mdia", "minf",
                                            "stbl", "udta", "moof", "traf", "edts"};
  for (const char* container : kContainers)
    if (is(container)) return std::make_unique<BoxSimpleList>(type, size);
  // An unknown box up to the limit keeps its payload and can be written again; a larger one just
  // gets its position noted.
  if (size <= kUnknownBoxLoadLimit) return std::make_unique<UnknownBox>(type, size);
  return std::make_unique<UnknownBoxRef>(type, size);
}

// Depth first, with the box itself tested before its children, so the result is the first match in
// file order. The tree keeps ownership: the pointer is good as long as the box stays in it.
Box* findFirst(Box* box, const char* type)
{
  if (box == nullptr) return nullptr;
  if (box->isType(type)) return box;
  for (Box* child : box->children())
    if (Box* found = findFirst(child, type)) return found;
  return nullptr;
}

// Appends in file order without clearing the list, so several trees can be gathered in one. The
// search also goes on below a match.
void findAll(Box* box, std::vector<Box*>& list, const char* type)
{
  if (box == nullptr) return;
  if (box->isType(type)) list.push_back(box);
  for (Box* child : box->children()) findAll(child, list, type);
}

}  // namespace isobmff
