// dash2hls: the contents objects of the box types the library parses (ISO/IEC 14496-12 boxes,
// the 14496-14 esds with its 14496-1 descriptors and the 14496-3 AudioSpecificConfig, the
// 14496-15 avcC and the 23001-7 tenc). Box::Contents() gives one of these chosen by the type;
// fields a parse did not reach keep their zero values.
#pragma once

#include "platform/dash2hls/audio_specific_config.h"
#include "platform/dash2hls/box.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dash2hls {

class BoxContents {
public:
  virtual ~BoxContents() = default;
  // Parses the body handed to the box; false when it does not fit the type's layout.
  virtual bool Parse(const uint8_t* body, size_t length) = 0;
  // The smallest body the type's fixed part needs; a shorter body fails before Parse.
  virtual size_t FixedSize() const { return 0; }
  // The child parser of a container, null for leaf contents.
  virtual const ChildBoxParser* Children() const { return nullptr; }
  virtual void ReleaseBorrowed() {}
};

// The contents for a type: null for types the library does not parse (their bodies are
// skipped). Containers get a child parser from the factory at depth + 1.
std::shared_ptr<BoxContents> makeContents(uint32_t type, uint64_t bodyPosition, ChildParserFactory factory,
                                          unsigned depth);

// Whether the type is one whose contents hold a child parser (after their own fields for stsd
// and the sample entries).
bool isContainerType(uint32_t type);

// Fields shared by every full box: version and 24-bit flags.
struct FullBoxHeader {
  uint8_t version = 0;
  uint32_t flags = 0;
};

// moov, trak, mdia, minf, stbl, dinf, edts, mvex, moof, traf, sinf, schi, and the bases below:
// the body (after the type's own fields) is a sequence of boxes.
class ContainerContents : public BoxContents {
public:
  ContainerContents(uint64_t bodyPosition, ChildParserFactory factory, unsigned depth);
  bool Parse(const uint8_t* body, size_t length) override;
  const ChildBoxParser* Children() const override { return m_children.get(); }
  void ReleaseBorrowed() override;

protected:
  // Parses the children in body[offset..length); an empty rest has no children.
  bool parseChildren(const uint8_t* body, size_t offset, size_t length);

private:
  uint64_t m_bodyPosition;
  ChildParserFactory m_factory;
  unsigned m_depth;
  std::unique_ptr<ChildBoxParser> m_children;
};

// stsd: full box, entry count, then the sample entries as child boxes.
class StsdContents : public ContainerContents {
public:
  using ContainerContents::ContainerContents;
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  FullBoxHeader header;
  uint32_t entryCount = 0;
};

// mp4a and enca (14496-12 AudioSampleEntry; QuickTime sound description versions 1 and 2 are
// skipped over), then child boxes: esds, and for enca sinf.
class AudioSampleEntryContents : public ContainerContents {
public:
  using ContainerContents::ContainerContents;
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 28; }
  uint16_t dataReferenceIndex = 0;
  uint16_t soundVersion = 0;
  uint16_t channelCount = 0;
  uint16_t sampleSize = 0;
  uint32_t sampleRate = 0;  // integer part of the 16.16 value
  // The esds child's contents, null when there is none.
  const class EsdsContents* esds() const;
};

// avc1, avc3 and encv (VisualSampleEntry), then child boxes: avcC, and for encv sinf.
class VisualSampleEntryContents : public ContainerContents {
public:
  using ContainerContents::ContainerContents;
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 78; }
  uint16_t dataReferenceIndex = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

class FtypContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  uint32_t majorBrand = 0;
  uint32_t minorVersion = 0;
  std::vector<uint32_t> compatibleBrands;
};

class MvhdContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  // Version 0 up to the duration; version 1 needs 12 more (checked in Parse).
  size_t FixedSize() const override { return 20; }
  FullBoxHeader header;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
};

class MdhdContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 20; }
  FullBoxHeader header;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint16_t language = 0;  // packed ISO-639-2/T, 0 when the body ends before it
};

class HdlrContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 12; }
  FullBoxHeader header;
  uint32_t handlerType = 0;  // 'soun', 'vide', ...
};

struct SidxReference {
  bool referenceType = false;   // true: the reference is to another sidx
  uint32_t referencedSize = 0;  // 31 bits
  uint32_t subsegmentDuration = 0;
  bool startsWithSap = false;
  uint8_t sapType = 0;
  uint32_t sapDeltaTime = 0;  // 28 bits
};

class SidxContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  // Version 0 up to the reference count; version 1 needs 8 more (checked in Parse).
  size_t FixedSize() const override { return 24; }
  FullBoxHeader header;
  uint32_t referenceId = 0;
  uint32_t timescale = 0;
  uint64_t earliestPresentationTime = 0;
  uint64_t firstOffset = 0;
  std::vector<SidxReference> references;  // the count must fit the box, 12 bytes each
};

class MfhdContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  FullBoxHeader header;
  uint32_t sequenceNumber = 0;
};

// tfhd: the optional fields are present as its flags say (0 when absent).
class TfhdContents : public BoxContents {
public:
  static constexpr uint32_t kBaseDataOffset = 0x000001;
  static constexpr uint32_t kSampleDescriptionIndex = 0x000002;
  static constexpr uint32_t kDefaultSampleDuration = 0x000008;
  static constexpr uint32_t kDefaultSampleSize = 0x000010;
  static constexpr uint32_t kDefaultSampleFlags = 0x000020;
  static constexpr uint32_t kDurationIsEmpty = 0x010000;
  static constexpr uint32_t kDefaultBaseIsMoof = 0x020000;

  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  FullBoxHeader header;
  uint32_t trackId = 0;
  uint64_t baseDataOffset = 0;
  uint32_t sampleDescriptionIndex = 0;
  uint32_t defaultSampleDuration = 0;
  uint32_t defaultSampleSize = 0;
  uint32_t defaultSampleFlags = 0;
};

class TfdtContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  FullBoxHeader header;
  uint64_t baseMediaDecodeTime = 0;
};

// trex: the defaults for the fragments of one track.
class TrexContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 24; }
  FullBoxHeader header;
  uint32_t trackId = 0;
  uint32_t defaultSampleDescriptionIndex = 0;
  uint32_t defaultSampleDuration = 0;
  uint32_t defaultSampleSize = 0;
  uint32_t defaultSampleFlags = 0;
};

struct TrunSample {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  int64_t compositionTimeOffset = 0;  // signed in version 1
};

class TrunContents : public BoxContents {
public:
  static constexpr uint32_t kDataOffset = 0x000001;
  static constexpr uint32_t kFirstSampleFlags = 0x000004;
  static constexpr uint32_t kSampleDuration = 0x000100;
  static constexpr uint32_t kSampleSize = 0x000200;
  static constexpr uint32_t kSampleFlags = 0x000400;
  static constexpr uint32_t kSampleCompositionTimeOffset = 0x000800;
  // A fragment of the video service holds seconds of audio, some hundred samples; a run that
  // declares more than this is taken as broken rather than walked.
  static constexpr uint32_t kMaxSamples = 1u << 20;

  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 8; }
  bool hasDuration() const { return (header.flags & kSampleDuration) != 0; }
  bool hasSize() const { return (header.flags & kSampleSize) != 0; }
  FullBoxHeader header;
  // As declared, at most kMaxSamples; the per-sample fields of that many samples must fit the
  // box.
  uint32_t declaredSampleCount = 0;
  int32_t dataOffset = 0;
  uint32_t firstSampleFlags = 0;
  // One entry per sample when the flags announce a per-sample field, else empty (the
  // samples then take every value from tfhd / trex); absent fields are 0.
  std::vector<TrunSample> samples;
};

// mdat: the payload lies in the bytes handed to the box in one call; once the driver frees
// those bytes the pointer is null and only the length remains.
class MdatContents : public BoxContents {
public:
  explicit MdatContents(uint64_t bodyPosition) : payloadPosition(bodyPosition) {}
  bool Parse(const uint8_t* body, size_t length) override;
  void ReleaseBorrowed() override { payload = nullptr; }
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;
  uint64_t payloadPosition = 0;  // stream position of the first payload byte
};

// esds (14496-14): full box, then an ES_Descriptor (14496-1) holding a
// DecoderConfigDescriptor with its DecoderSpecificInfo, which for AAC is the
// AudioSpecificConfig (14496-3).
class EsdsContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 4; }
  FullBoxHeader header;
  uint16_t esId = 0;
  bool hasDecoderConfig = false;
  uint8_t objectTypeIndication = 0;  // 0x40: MPEG-4 audio
  uint8_t streamType = 0;            // 0x05: audio
  uint32_t bufferSizeDb = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
  std::vector<uint8_t> decoderSpecificInfo;
  AudioSpecificConfig audioConfig;  // valid when the info parsed as one
};

// avcC (14496-15): only its presence matters to the audio path; the leading fields are kept.
class AvccContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 5; }
  uint8_t configurationVersion = 0;
  uint8_t profileIndication = 0;
  uint8_t profileCompatibility = 0;
  uint8_t levelIndication = 0;
  uint8_t lengthSize = 0;  // NAL length field size in bytes
};

// tenc (23001-7): the track's default encryption.
class TencContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 24; }
  FullBoxHeader header;
  uint8_t defaultIsProtected = 0;
  uint8_t defaultPerSampleIvSize = 0;
  uint8_t defaultKid[16] = {};
};

// frma (in sinf): the sample entry type an encrypted entry stands for.
class FrmaContents : public BoxContents {
public:
  bool Parse(const uint8_t* body, size_t length) override;
  size_t FixedSize() const override { return 4; }
  uint32_t dataFormat = 0;
};

}  // namespace dash2hls
