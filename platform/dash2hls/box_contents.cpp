/*
 * Turns the body of an MP4 box into typed fields. makeContents picks the object for a box type,
 * and that object's Parse reads the body. Leaf parsers other than the one for mdat go through a
 * ByteReader, so a run of fields can be read first and tested with ok() afterwards; a count from
 * the stream is tested before it sizes a vector. Containers and sample entries pass the bytes
 * after their own fields to parseChildren, where the factory supplies a child parser one level
 * deeper, so nested boxes are parsed within the Parse call of their parent.
 */
#include "platform/dash2hls/box_contents.h"

#include "platform/dash2hls/byte_reader.h"

#include <bit>
#include <cstring>

namespace dash2hls {

namespace {

// A body that ends early gives zeros here rather than an error, so callers read on and find the
// failure at their own ok() test.
FullBoxHeader readFullBox(ByteReader& reader)
{
  FullBoxHeader header;
  header.version = reader.u8();
  header.flags = reader.u24();
  return header;
}

// A box header that could start a child: a size that fits the rest and four printable type
// bytes. Tells ISO sample entries from QuickTime sound descriptions of the same version.
bool looksLikeBox(const uint8_t* bytes, size_t length)
{
  if (length < kBoxHeader) return false;
  const uint32_t size = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  // Sizes 0 and 1, which ISO files use for "to the end" and "64-bit size follows", count as no box
  // here because they are below the header length.
  if (size < kBoxHeader || size > length) return false;
  for (size_t i = 4; i < 8; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  }
  return true;
}

// 14496-1 expandable size: up to four bytes of seven bits each.
bool readDescriptorHeader(ByteReader& reader, uint8_t& tag, size_t& size)
{
  tag = reader.u8();
  size = 0;
  // The loop stops after the fourth byte even if its top bit is set, which keeps the size below
  // 2^28.
  for (int i = 0; i < 4; ++i) {
    const uint8_t byte = reader.u8();
    size = (size << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  return reader.ok() && size <= reader.remaining();
}

}  // namespace

// makeContents falls back on this list, so a type added here alone has its whole body read as
// boxes. A type with fields of its own before the children also needs a case there.
bool isContainerType(uint32_t type)
{
  switch (type) {
    case fourcc("moov"):
    case fourcc("trak"):
    case fourcc("mdia"):
    case fourcc("minf"):
    case fourcc("stbl"):
    case fourcc("dinf"):
    case fourcc("edts"):
    case fourcc("mvex"):
    case fourcc("moof"):
    case fourcc("traf"):
    case fourcc("sinf"):
    case fourcc("schi"):
    case fourcc("stsd"):
    case fourcc("mp4a"):
    case fourcc("enca"):
    case fourcc("avc1"):
    case fourcc("avc3"):
    case fourcc("encv"):
      return true;
    default:
      return false;
  }
}

// The body position goes only to the objects that need stream positions: containers, to place
// their children, and mdat, to place its payload.
std::shared_ptr<BoxContents> makeContents(uint32_t type, uint64_t bodyPosition, ChildParserFactory factory,
                                          unsigned depth)
{
  switch (type) {
    // These container types must be matched before the isContainerType test below, which also
    // accepts them but would read their leading fields as a box header.
    case fourcc("stsd"):
      return std::make_shared<StsdContents>(bodyPosition, factory, depth);
    case fourcc("mp4a"):
    case fourcc("enca"):
      return std::make_shared<AudioSampleEntryContents>(bodyPosition, factory, depth);
    case fourcc("avc1"):
    case fourcc("avc3"):
    case fourcc("encv"):
      return std::make_shared<VisualSampleEntryContents>(bodyPosition, factory, depth);
    case fourcc("ftyp"):
    case fourcc("styp"):
      return std::make_shared<FtypContents>();
    case fourcc("mvhd"):
      return std::make_shared<MvhdContents>();
    case fourcc("mdhd"):
      return std::make_shared<MdhdContents>();
    case fourcc("hdlr"):
      return std::make_shared<HdlrContents>();
    case fourcc("sidx"):
      return std::make_shared<SidxContents>();
    case fourcc("mfhd"):
      return std::make_shared<MfhdContents>();
    case fourcc("tfhd"):
      return std::make_shared<TfhdContents>();
    case fourcc("tfdt"):
      return std::make_shared<TfdtContents>();
    case fourcc("trex"):
      return std::make_shared<TrexContents>();
    case fourcc("trun"):
      return std::make_shared<TrunContents>();
    case fourcc("mdat"):
      return std::make_shared<MdatContents>(bodyPosition);
    case fourcc("esds"):
      return std::make_shared<EsdsContents>();
    case fourcc("avcC"):
      return std::make_shared<AvccContents>();
    case fourcc("tenc"):
      return std::make_shared<TencContents>();
    case fourcc("frma"):
      return std::make_shared<FrmaContents>();
    default:
      break;
  }
  if (isContainerType(type)) return std::make_shared<ContainerContents>(bodyPosition, factory, depth);
  return nullptr;
}

// No child parser is made yet, so Children() stays null until parseChildren has run.
ContainerContents::ContainerContents(uint64_t bodyPosition, ChildParserFactory factory, unsigned depth)
  : m_bodyPosition(bodyPosition), m_factory(factory), m_depth(depth)
{
}

bool ContainerContents::Parse(const uint8_t* body, size_t length)
{
  return parseChildren(body, 0, length);
}

// Creates the child parser and runs it over the rest of the body. Without a factory the children
// are passed over and the parse succeeds with Children() null. After a failure the child parser
// may hold part of the boxes, so the return value has to be checked.
bool ContainerContents::parseChildren(const uint8_t* body, size_t offset, size_t length)
{
  if (offset > length) return false;
  const size_t rest = length - offset;
  if (m_factory == nullptr) return true;
  // Bounds the recursion: at the depth limit a container is accepted only when it has nothing left
  // to parse.
  if (m_depth + 1 > kMaxDepth) return rest == 0;
  // The position is that of the first child in the stream, not in this body, hence the added
  // offset.
  m_children = m_factory(m_bodyPosition + offset, m_depth + 1);
  if (!m_children) return false;
  // Tested after the child parser is made, so an empty container still has a non-null Children()
  // with no boxes in it.
  if (rest == 0) return true;
  // Every child must end inside the body: a size beyond it leaves a box unfinished.
  return m_children->Parse(body + offset, rest, 0, nullptr) == rest && m_children->Idle();
}

void ContainerContents::ReleaseBorrowed()
{
  // Null when Parse has not run, there was no factory or the depth limit was met.
  if (m_children) m_children->ReleaseBorrowed();
}

bool StsdContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  entryCount = reader.u32();
  // Each entry takes at least a box header, so a count that the remaining bytes cannot hold is
  // refused before any child is parsed.
  if (!reader.ok() || entryCount > reader.remaining() / kBoxHeader) return false;
  return parseChildren(body, reader.offset(), length);
}

bool AudioSampleEntryContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  reader.skip(6);
  dataReferenceIndex = reader.u16();
  soundVersion = reader.u16();
  reader.skip(6);  // revision, vendor
  channelCount = reader.u16();
  sampleSize = reader.u16();
  reader.skip(4);  // compression id, packet size
  // The upper half is the whole number of hertz: 0xBB800000 gives 48000.
  sampleRate = reader.u32() >> 16;
  if (!reader.ok()) return false;
  // QuickTime sound descriptions 1 and 2 carry 16 / 36 more bytes before the child boxes; an
  // ISO entry of version 1 does not, and starts its children at once.
  if ((soundVersion == 1 || soundVersion == 2) && !looksLikeBox(reader.here(), reader.remaining())) {
    if (soundVersion == 1) {
      reader.skip(16);
    } else {
      // The version 2 extension is 4 + 8 + 4 + 20 = 36 bytes; its rate and channel count replace
      // the ones read above.
      reader.skip(4);  // size of the struct
      const uint64_t rateBits = reader.u64();
      const uint32_t channels = reader.u32();
      reader.skip(20);
      if (!reader.ok()) return false;
      const double rate = std::bit_cast<double>(rateBits);
      // Converting a double outside the range of uint32_t is undefined, so such a rate, and a NaN,
      // which fails both comparisons, leaves the 16.16 value in place.
      if (rate >= 1.0 && rate < 4294967296.0) sampleRate = uint32_t(rate);
      // A count too large for 16 bits keeps the one from the fixed part instead of being cut down.
      if (channels <= 0xFFFF) channelCount = uint16_t(channels);
    }
    if (!reader.ok()) return false;
  }
  return parseChildren(body, reader.offset(), length);
}

// Searches the parsed children, so it gives null before Parse as well.
const EsdsContents* AudioSampleEntryContents::esds() const
{
  const ChildBoxParser* children = Children();
  if (children == nullptr) return nullptr;
  const Box* box = children->FindBox(fourcc("esds"));
  return box ? box->ContentsAs<EsdsContents>() : nullptr;
}

bool VisualSampleEntryContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  reader.skip(6);
  dataReferenceIndex = reader.u16();
  reader.skip(16);  // pre-defined and reserved
  width = reader.u16();
  height = reader.u16();
  // Ends the 78 bytes of FixedSize (6 + 2 + 16 + 2 + 2 + 50); the children start right after them.
  reader.skip(50);  // resolutions, reserved, frame count, compressor name, depth, pre-defined
  if (!reader.ok()) return false;
  return parseChildren(body, reader.offset(), length);
}

bool FtypContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  majorBrand = reader.u32();
  minorVersion = reader.u32();
  // A trailing part of a brand is ignored.
  while (reader.ok() && reader.remaining() >= 4) compatibleBrands.push_back(reader.u32());
  return reader.ok();
}

bool MvhdContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  // Only version 1 has 64-bit times and duration; any other version is read in the 32-bit layout.
  // The timescale is 32 bits in both, and the fields after the duration are not read.
  if (header.version == 1) {
    creationTime = reader.u64();
    modificationTime = reader.u64();
    timescale = reader.u32();
    duration = reader.u64();
  } else {
    creationTime = reader.u32();
    modificationTime = reader.u32();
    timescale = reader.u32();
    duration = reader.u32();
  }
  return reader.ok();
}

bool MdhdContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  if (header.version == 1) {
    creationTime = reader.u64();
    modificationTime = reader.u64();
    timescale = reader.u32();
    duration = reader.u64();
  } else {
    creationTime = reader.u32();
    modificationTime = reader.u32();
    timescale = reader.u32();
    duration = reader.u32();
  }
  if (!reader.ok()) return false;
  // The mask drops the pad bit and leaves three letters of five bits, each stored minus 0x60:
  // 0x15C7 splits into 5, 14 and 7, which is "eng". A body without these two bytes is still
  // accepted.
  if (reader.remaining() >= 2) language = reader.u16() & 0x7FFF;
  return true;
}

bool HdlrContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  reader.skip(4);
  handlerType = reader.u32();
  return reader.ok();
}

bool SidxContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  referenceId = reader.u32();
  timescale = reader.u32();
  // Here any version other than 0 takes the 64-bit layout, unlike mvhd and mdhd, where only
  // version 1 does.
  if (header.version == 0) {
    earliestPresentationTime = reader.u32();
    firstOffset = reader.u32();
  } else {
    earliestPresentationTime = reader.u64();
    firstOffset = reader.u64();
  }
  reader.skip(2);
  const uint16_t count = reader.u16();
  // Comparing with the remaining bytes divided by 12 makes sure all references are present before
  // the vector is sized.
  if (!reader.ok() || count > reader.remaining() / 12) return false;
  references.resize(count);
  for (SidxReference& reference : references) {
    const uint32_t word = reader.u32();
    reference.referenceType = (word >> 31) != 0;
    reference.referencedSize = word & 0x7FFFFFFF;
    reference.subsegmentDuration = reader.u32();
    // One word holds three values: 0x90000000 gives startsWithSap true, sapType 1 and sapDeltaTime
    // 0.
    const uint32_t sap = reader.u32();
    reference.startsWithSap = (sap >> 31) != 0;
    reference.sapType = uint8_t((sap >> 28) & 7);
    reference.sapDeltaTime = sap & 0x0FFFFFFF;
  }
  return reader.ok();
}

bool MfhdContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  sequenceNumber = reader.u32();
  return reader.ok();
}

bool TfhdContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  trackId = reader.u32();
  // The optional fields have no tags of their own, so they must be read in this order, and leaving
  // one out would shift those after it. A 0 may mean absent or stored as 0; header.flags tells
  // which.
  if (header.flags & kBaseDataOffset) baseDataOffset = reader.u64();
  if (header.flags & kSampleDescriptionIndex) sampleDescriptionIndex = reader.u32();
  if (header.flags & kDefaultSampleDuration) defaultSampleDuration = reader.u32();
  if (header.flags & kDefaultSampleSize) defaultSampleSize = reader.u32();
  if (header.flags & kDefaultSampleFlags) defaultSampleFlags = reader.u32();
  return reader.ok();
}

bool TfdtContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  baseMediaDecodeTime = header.version == 1 ? reader.u64() : reader.u32();
  return reader.ok();
}

bool TrexContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  trackId = reader.u32();
  defaultSampleDescriptionIndex = reader.u32();
  defaultSampleDuration = reader.u32();
  defaultSampleSize = reader.u32();
  defaultSampleFlags = reader.u32();
  return reader.ok();
}

bool TrunContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  declaredSampleCount = reader.u32();
  // Signed, so the offset may point backwards.
  if (header.flags & kDataOffset) dataOffset = int32_t(reader.u32());
  if (header.flags & kFirstSampleFlags) firstSampleFlags = reader.u32();
  // When no per-sample field is present, the box length does not limit the count, so this cap is
  // the only bound on it.
  if (!reader.ok() || declaredSampleCount > kMaxSamples) return false;
  // Each of the four per-sample flags adds one 32-bit field: flags 0x000301 leave 0x000300, so two
  // fields or 8 bytes per sample.
  const unsigned fields = unsigned(std::popcount(header.flags & 0x000F00u));
  // Also keeps the division below from having a zero divisor.
  if (fields == 0) return true;
  if (declaredSampleCount > reader.remaining() / (4u * fields)) return false;
  samples.resize(declaredSampleCount);
  for (TrunSample& sample : samples) {
    if (header.flags & kSampleDuration) sample.duration = reader.u32();
    if (header.flags & kSampleSize) sample.size = reader.u32();
    if (header.flags & kSampleFlags) sample.flags = reader.u32();
    if (header.flags & kSampleCompositionTimeOffset) {
      const uint32_t offset = reader.u32();
      // The same 32 bits differ by version: 0xFFFFFFFF is 4294967295 in version 0 and -1
      // otherwise. The 64-bit field holds both ranges.
      sample.compositionTimeOffset = header.version == 0 ? int64_t(offset) : int64_t(int32_t(offset));
    }
  }
  return reader.ok();
}

bool MdatContents::Parse(const uint8_t* body, size_t length)
{
  // Borrows the caller's bytes without copying them, so the pointer must not be used after
  // ReleaseBorrowed or once the caller frees them. An empty payload gives null.
  payload = length ? body : nullptr;
  payloadLength = length;
  return true;
}

// Walks nested descriptors, each through a reader limited to its own size, so an inner one cannot
// read into its neighbour. A true result does not mean a decoder config was found;
// hasDecoderConfig says that.
bool EsdsContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  if (!reader.ok()) return false;
  uint8_t tag = 0;
  size_t size = 0;
  if (reader.remaining() == 0) return true;
  if (!readDescriptorHeader(reader, tag, size)) return false;
  ByteReader es(reader.here(), size);
  if (tag == 0x03) {
    esId = es.u16();
    const uint8_t flags = es.u8();
    if (flags & 0x80) es.skip(2);  // depends on ES_ID
    // The length byte is read before skip runs, so the skip starts at the first byte of the URL.
    if (flags & 0x40) es.skip(es.u8());  // URL
    if (flags & 0x20) es.skip(2);  // OCR ES_ID
    if (!es.ok()) return false;
    // The decoder config is the first sub-descriptor; others are passed over.
    while (es.remaining() > 0) {
      if (!readDescriptorHeader(es, tag, size)) return false;
      if (tag == 0x04) break;
      es.skip(size);
    }
    // The loop also ends when the bytes run out; a descriptor without a decoder config is accepted
    // with its fields left at 0.
    if (tag != 0x04) return true;
  } else if (tag != 0x04) {
    return true;
  }
  // Both paths arrive with tag 0x04, its size in size, and es at its first payload byte: either
  // found inside the 0x03 descriptor or standing alone as the outer one.
  ByteReader config(es.here(), size);
  objectTypeIndication = config.u8();
  // The upper six bits hold the type: 0x15 gives 5.
  streamType = uint8_t(config.u8() >> 2);
  bufferSizeDb = config.u24();
  maxBitrate = config.u32();
  avgBitrate = config.u32();
  if (!config.ok()) return false;
  // Set only after all 13 fixed bytes have been read.
  hasDecoderConfig = true;
  while (config.remaining() > 0) {
    if (!readDescriptorHeader(config, tag, size)) return false;
    if (tag == 0x05) {
      // Copied into the object, so it outlives the body bytes. Whatever comes of parsing it as
      // audio config, the box is still accepted.
      decoderSpecificInfo.assign(config.here(), config.here() + size);
      parseAudioSpecificConfig(decoderSpecificInfo.data(), decoderSpecificInfo.size(), audioConfig);
      break;
    }
    config.skip(size);
  }
  return true;
}

bool AvccContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  configurationVersion = reader.u8();
  profileIndication = reader.u8();
  profileCompatibility = reader.u8();
  levelIndication = reader.u8();
  // The low two bits store the length minus one: 0xFF gives 4.
  lengthSize = uint8_t((reader.u8() & 3) + 1);
  return reader.ok();
}

bool TencContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  header = readFullBox(reader);
  reader.skip(2);  // reserved; crypt and skip pattern from version 1
  defaultIsProtected = reader.u8();
  defaultPerSampleIvSize = reader.u8();
  // With the 4-byte header, 2 skipped bytes and 2 single-byte fields, these 16 bytes complete the
  // 24 of FixedSize.
  reader.copy(defaultKid, sizeof defaultKid);
  return reader.ok();
}

bool FrmaContents::Parse(const uint8_t* body, size_t length)
{
  ByteReader reader(body, length);
  // This box has no version and flags, so the type code starts at the first byte.
  dataFormat = reader.u32();
  return reader.ok();
}

}  // namespace dash2hls
