// Hand-made ISO-BMFF boxes for tests and seed corpora: a box is its type and body, written with
// the 32-bit size in front; the helpers below write the bodies of the types dash2hls parses in
// the layouts of ISO/IEC 14496-12, -14, -1 and 23001-7.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace box_builder {

using Bytes = std::vector<uint8_t>;

class Writer {
public:
  Writer& u8(uint32_t value) { return put(value, 1); }
  Writer& u16(uint32_t value) { return put(value, 2); }
  Writer& u24(uint32_t value) { return put(value, 3); }
  Writer& u32(uint32_t value) { return put(value, 4); }
  Writer& u64(uint64_t value) { return put(value, 8); }
  Writer& type(const char* text)
  {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(text[i]));
    return *this;
  }
  Writer& zeros(size_t count)
  {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
  }
  Writer& raw(const Bytes& bytes)
  {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Writer& fullBox(uint8_t version, uint32_t flags) { return u8(version).u24(flags); }
  const Bytes& bytes() const { return m_bytes; }
  operator Bytes() const { return m_bytes; }

private:
  Writer& put(uint64_t value, int count)
  {
    for (int i = count - 1; i >= 0; --i) m_bytes.push_back(uint8_t(value >> (8 * i)));
    return *this;
  }
  Bytes m_bytes;
};

inline Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A box with the size its body gives.
inline Bytes box(const char* type, const Bytes& body)
{
  return Writer().u32(uint32_t(body.size() + 8)).type(type).raw(body);
}

// A box header declaring `size` whatever the body is (for malformed sizes).
inline Bytes boxWithSize(uint32_t size, const char* type, const Bytes& body)
{
  return Writer().u32(size).type(type).raw(body);
}

inline Bytes ftyp()
{
  return box("ftyp", Writer().type("dash").u32(0).type("iso6").type("mp41"));
}

inline Bytes mvhd(uint8_t version, uint32_t timescale, uint64_t duration)
{
  Writer body;
  body.fullBox(version, 0);
  if (version == 1) {
    body.u64(1).u64(2).u32(timescale).u64(duration);
  } else {
    body.u32(1).u32(2).u32(timescale).u32(uint32_t(duration));
  }
  body.u32(0x00010000).u16(0x0100).zeros(10).zeros(36).zeros(24).u32(2);
  return box("mvhd", body);
}

inline Bytes mdhd(uint8_t version, uint32_t timescale, uint64_t duration, uint16_t language = 0x15C7)
{
  Writer body;
  body.fullBox(version, 0);
  if (version == 1) {
    body.u64(1).u64(2).u32(timescale).u64(duration);
  } else {
    body.u32(1).u32(2).u32(timescale).u32(uint32_t(duration));
  }
  body.u16(language).u16(0);
  return box("mdhd", body);
}

inline Bytes hdlr(const char* handler)
{
  return box("hdlr", Writer().fullBox(0, 0).u32(0).type(handler).zeros(12).raw(Bytes{'a', 0}));
}

// An ES_Descriptor with a DecoderConfigDescriptor whose DecoderSpecificInfo is `asc`; sizes in
// the four-byte form some muxers write.
inline Bytes esds(const Bytes& asc, bool longSizes = false)
{
  auto descriptor = [longSizes](uint8_t tag, const Bytes& body) {
    Writer out;
    out.u8(tag);
    if (longSizes) out.u8(0x80).u8(0x80).u8(0x80);
    out.u8(uint32_t(body.size()));
    return out.raw(body);
  };
  const Bytes info = descriptor(0x05, asc);
  const Bytes config = descriptor(0x04, Writer().u8(0x40).u8(0x15).u24(0).u32(128000).u32(96000).raw(info));
  const Bytes sl = descriptor(0x06, Bytes{0x02});
  const Bytes es = descriptor(0x03, Writer().u16(1).u8(0).raw(config).raw(sl));
  return box("esds", Writer().fullBox(0, 0).raw(es));
}

inline Bytes audioEntry(const char* type, uint16_t channels, uint32_t rate, const Bytes& children)
{
  return box(type, Writer().zeros(6).u16(1).zeros(8).u16(channels).u16(16).zeros(4).u32(rate << 16).raw(children));
}

inline Bytes visualEntry(const char* type, uint16_t width, uint16_t height, const Bytes& children)
{
  return box(type, Writer().zeros(6).u16(1).zeros(16).u16(width).u16(height).u32(0x00480000).u32(0x00480000)
                       .u32(0).u16(1).zeros(32).u16(0x18).u16(0xFFFF).raw(children));
}

inline Bytes avcC()
{
  return box("avcC", Writer().u8(1).u8(0x64).u8(0).u8(0x1F).u8(0xFF).u8(0xE0).u8(0));
}

inline Bytes tenc(uint8_t ivSize)
{
  Writer body;
  body.fullBox(0, 0).u8(0).u8(0).u8(1).u8(ivSize);
  for (int i = 0; i < 16; ++i) body.u8(uint32_t(0xA0 + i));
  return box("tenc", body);
}

inline Bytes sinf(const char* original, const Bytes& schiChildren)
{
  return box("sinf", cat({box("frma", Writer().type(original)),
                          box("schm", Writer().fullBox(0, 0).type("cenc").u32(0x00010000)),
                          box("schi", schiChildren)}));
}

inline Bytes stsd(const Bytes& entry)
{
  return box("stsd", Writer().fullBox(0, 0).u32(1).raw(entry));
}

// moov of one track whose sample entry is `entry`.
inline Bytes moov(uint32_t movieTimescale, uint32_t mediaTimescale, const Bytes& entry, const char* handler = "soun")
{
  const Bytes stbl = box("stbl", cat({stsd(entry), box("stts", Writer().fullBox(0, 0).u32(0)),
                                      box("stsc", Writer().fullBox(0, 0).u32(0)),
                                      box("stsz", Writer().fullBox(0, 0).u32(0).u32(0)),
                                      box("stco", Writer().fullBox(0, 0).u32(0))}));
  const Bytes dinf = box("dinf", box("dref", Writer().fullBox(0, 0).u32(1).raw(box("url ", Writer().fullBox(0, 1)))));
  const Bytes minf = box("minf", cat({box("smhd", Writer().fullBox(0, 0).u32(0)), dinf, stbl}));
  const Bytes mdia = box("mdia", cat({mdhd(0, mediaTimescale, 0), hdlr(handler), minf}));
  const Bytes trak = box("trak", cat({box("tkhd", Writer().fullBox(0, 3).zeros(80)), mdia}));
  const Bytes mvex = box("mvex", box("trex", Writer().fullBox(0, 0).u32(1).u32(1).u32(1024).u32(0).u32(0)));
  return box("moov", cat({mvhd(0, movieTimescale, 0), trak, mvex}));
}

struct SidxRef {
  uint32_t size;
  uint32_t duration;
};

inline Bytes sidx(uint8_t version, uint32_t timescale, uint64_t firstOffset, const std::vector<SidxRef>& refs)
{
  Writer body;
  body.fullBox(version, 0).u32(1).u32(timescale);
  if (version == 1) {
    body.u64(0).u64(firstOffset);
  } else {
    body.u32(0).u32(uint32_t(firstOffset));
  }
  body.u16(0).u16(uint32_t(refs.size()));
  for (const SidxRef& ref : refs) body.u32(ref.size & 0x7FFFFFFF).u32(ref.duration).u32(0x90000000);
  return box("sidx", body);
}

// A trun with data offset and per-sample duration and size (flags 0x000301).
inline Bytes trun(const std::vector<uint32_t>& sizes, uint32_t duration, int32_t dataOffset)
{
  Writer body;
  body.fullBox(0, 0x000301).u32(uint32_t(sizes.size())).u32(uint32_t(dataOffset));
  for (uint32_t size : sizes) body.u32(duration).u32(size);
  return box("trun", body);
}

// One fragment: moof (mfhd, traf with tfhd, tfdt, trun) and its mdat of the given sample sizes;
// the payload bytes are the sample index in every byte.
inline Bytes fragment(uint32_t sequence, uint64_t decodeTime, const std::vector<uint32_t>& sizes)
{
  const Bytes mfhd = box("mfhd", Writer().fullBox(0, 0).u32(sequence));
  const Bytes tfhd = box("tfhd", Writer().fullBox(0, 0x020000).u32(1));
  const Bytes tfdt = box("tfdt", Writer().fullBox(1, 0).u64(decodeTime));
  // The run's data offset points past moof into the mdat payload; its size is known once the
  // moof is written, and the trun's own size does not depend on the value.
  const size_t moofSize = 8 + mfhd.size() + 8 + tfhd.size() + tfdt.size() + trun(sizes, 1024, 0).size();
  const Bytes traf = box("traf", cat({tfhd, tfdt, trun(sizes, 1024, int32_t(moofSize + 8))}));
  Bytes payload;
  for (size_t i = 0; i < sizes.size(); ++i) payload.insert(payload.end(), sizes[i], uint8_t(i));
  return cat({box("moof", cat({mfhd, traf})), box("mdat", payload)});
}

}  // namespace box_builder
