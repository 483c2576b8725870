/*
 * Reads the seek information stored in the first frame and uses it to turn a percentage of playing
 * time into a byte position. The base FindHeader tries the Xing/Info form, then VBRI; each form
 * checks its marker and then reads its fields in file order through one moving offset, so reads
 * must not be reordered or dropped. SeekPosition works from the stored fields alone and does not
 * touch the stream. The caller owns the returned header.
 */
#include "radio/mpainfo/CVBRHeader.h"

#include "radio/mpainfo/CMPAException.h"
#include "radio/mpainfo/CMPAFrameInfo.h"
#include "radio/mpainfo/CMPAStream.h"

#include <cmath>
#include <cstring>

namespace {

// Most significant byte first, so 01 02 gives 258. The offset is a reference and moves past the
// bytes read. More than four bytes would push the first ones out of the value.
uint32_t readBE(CMPAStream* stream, uint32_t& offset, uint32_t count)
{
  const uint8_t* bytes = stream->ReadBytes(count, offset, true);
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool markerAt(CMPAStream* stream, uint32_t offset, const char* marker)
{
  return std::memcmp(stream->ReadBytes(4, offset, false), marker, 4) == 0;
}

}  // namespace

CVBRHeader::CVBRHeader(CMPAStream* stream, uint32_t offset) : m_stream(stream), m_offset(offset) {}

CVBRHeader::~CVBRHeader() = default;

CVBRHeader* CVBRHeader::FindHeader(const CMPAFrameInfo* firstFrame)
{
  if (firstFrame == nullptr) return nullptr;
  // Both headers are optional information: one that is cut short or does not fit is none.
  try {
    // An exception here does not end the search: control goes on to the VBRI attempt.
    if (CVBRHeader* header = CXINGHeader::FindHeader(firstFrame)) return header;
  } catch (const CMPAException&) {
  }
  try {
    return CVBRIHeader::FindHeader(firstFrame);
  } catch (const CMPAException&) {
    return nullptr;
  }
}

CXINGHeader::CXINGHeader(CMPAStream* stream, uint32_t offset) : CVBRHeader(stream, offset) {}

CXINGHeader::~CXINGHeader() = default;

CXINGHeader* CXINGHeader::FindHeader(const CMPAFrameInfo* firstFrame)
{
  CMPAStream* stream = firstFrame->m_stream;
  // The marker follows the 4-byte frame header and the side information: with 32 bytes of side
  // information it stands 36 bytes into the frame.
  const uint32_t offset = firstFrame->GetOffset() + 4 + firstFrame->m_header->GetSideInfoSize();
  const bool xing = markerAt(stream, offset, "Xing");
  if (!xing && !markerAt(stream, offset, "Info")) return nullptr;
  // Held by a unique_ptr so that a read that throws frees the half-filled header.
  std::unique_ptr<CXINGHeader> header(new CXINGHeader(stream, offset));
  header->m_info = !xing;
  uint32_t at = offset + 4;
  // Each bit tells whether a field is present, and an absent field takes no room, so the later
  // ones move up.
  const uint32_t flags = readBE(stream, at, 4) & 0xFF;
  if ((flags & 1) != 0) header->m_frames = readBE(stream, at, 4);
  if ((flags & 2) != 0) header->m_bytes = readBE(stream, at, 4);
  if ((flags & 4) != 0) {
    const uint8_t* table = stream->ReadBytes(100, at, true);
    header->m_toc.assign(table, table + 100);
    header->m_tableSize = 100;
  }
  if ((flags & 8) != 0) header->m_quality = readBE(stream, at, 4);
  try {
    // This position is fixed and does not follow at. The two agree when all four fields are
    // present: 4 + 4 + 4 + 4 + 100 + 4 = 120.
    header->m_lameTag.reset(CLAMETag::FindTag(stream, offset + 120));
  } catch (const CMPAException&) {
    // A cut-off LAME block leaves the Xing information usable.
  }
  return header.release();
}

uint32_t CXINGHeader::SeekPosition(float percent) const
{
  // Written as a negation so that NaN also gives 0.
  if (!(percent > 0.0f)) return 0;
  if (percent >= 100.0f) return m_bytes;
  if (m_toc.size() < 100) return static_cast<uint32_t>(percent / 100.0f * m_bytes);
  // Table values are 256ths of the byte count, interpolated between whole percents. For 50.5 with
  // entries 128 and 130, x is 129; of 25600 bytes that is position 12900. The last entry has no
  // successor, so 256, the end, stands in.
  const int index = static_cast<int>(std::floor(percent));
  const float a = static_cast<float>(m_toc[index]);
  const float b = index >= 99 ? 256.0f : static_cast<float>(m_toc[index + 1]);
  const float x = a + (percent - static_cast<float>(index)) * (b - a);
  return static_cast<uint32_t>(x / 256.0f * static_cast<float>(m_bytes));
}

CVBRIHeader::CVBRIHeader(CMPAStream* stream, uint32_t offset) : CVBRHeader(stream, offset) {}

CVBRIHeader::~CVBRIHeader() = default;

CVBRIHeader* CVBRIHeader::FindHeader(const CMPAFrameInfo* firstFrame)
{
  CMPAStream* stream = firstFrame->m_stream;
  const uint32_t offset = firstFrame->GetOffset() + 36;
  if (!markerAt(stream, offset, "VBRI")) return nullptr;
  std::unique_ptr<CVBRIHeader> header(new CVBRIHeader(stream, offset));
  const char* name = stream->GetFilename();
  uint32_t at = offset + 4;
  header->m_version = readBE(stream, at, 2);
  header->m_delay = static_cast<float>(readBE(stream, at, 2));
  header->m_quality = readBE(stream, at, 2);
  header->m_bytes = readBE(stream, at, 4);
  header->m_frames = readBE(stream, at, 4);
  // The stored count leaves out one entry: 100 in the file means 101 to read.
  const uint32_t entries = readBE(stream, at, 2) + 1;
  header->m_scaleFactor = readBE(stream, at, 2);
  header->m_bytesPerEntry = readBE(stream, at, 2);
  header->m_framesPerEntry = readBE(stream, at, 2);
  // Entries wider than 4 bytes do not fit the table; a table longer than the data is not read.
  if (header->m_bytesPerEntry == 0 || header->m_bytesPerEntry > 4)
    throw CMPAException(CMPAException::eIncompleteVBRHeader, name);
  const uint64_t tableBytes = static_cast<uint64_t>(entries) * header->m_bytesPerEntry;
  // Checked before reserving, so a false count cannot claim memory. The reads so far succeeded, so
  // at does not exceed the size and the difference cannot wrap.
  if (tableBytes > stream->GetSize() - at) throw CMPAException(CMPAException::eIncompleteVBRHeader, name);
  header->m_toc.reserve(entries);
  for (uint32_t i = 0; i < entries; ++i) header->m_toc.push_back(readBE(stream, at, header->m_bytesPerEntry));
  header->m_tableSize = entries;
  header->m_samplesPerFrame = firstFrame->m_header->m_samplesPerFrame;
  header->m_sampleRate = firstFrame->m_header->m_sampleRate;
  // Multiplied in 64 bits, then cut to whole seconds: 1000 frames of 1152 samples at 44100 Hz give
  // 26.
  header->m_lengthSec = static_cast<uint32_t>(static_cast<uint64_t>(header->m_frames) *
                                              header->m_samplesPerFrame / header->m_sampleRate);
  return header.release();
}

uint32_t CVBRIHeader::SeekPosition(float percent) const
{
  if (m_sampleRate == 0 || m_toc.empty()) return 0;
  // Counted in samples, which stay whole numbers, rather than in rounded milliseconds.
  const double total = static_cast<double>(m_frames) * m_samplesPerFrame;
  double want = static_cast<double>(percent) / 100.0 * total;
  if (want > total) want = total;
  if (want < 0) want = 0;
  // Each entry holds the scaled byte length of this many samples. Whole entries are summed, then
  // part of the next. With 20 frames, 10 per entry, scale 10 and entries 100 and 120, 75 percent
  // gives 1000 + 600 = 1600.
  const double perEntry = static_cast<double>(m_framesPerEntry) * m_samplesPerFrame;
  double position = 0;
  double time = 0;
  size_t index = 0;
  while (index < m_toc.size() && perEntry > 0 && time + perEntry <= want) {
    position += static_cast<double>(m_toc[index]) * m_scaleFactor;
    time += perEntry;
    ++index;
  }
  // The zero test prevents a division by zero; such a header yields position 0.
  if (index < m_toc.size() && perEntry > 0)
    position += (want - time) / perEntry * static_cast<double>(m_toc[index]) * m_scaleFactor;
  return static_cast<uint32_t>(position);
}
