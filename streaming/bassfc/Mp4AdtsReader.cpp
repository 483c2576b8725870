/*
 * Repacks the AAC samples of a fragmented MP4 into ADTS frames held one segment at a time. Opening
 * parses the head, turns the segment index into a table of positions and durations, and loads
 * segment 0. Reading drains the frame buffer and loads the next segment when it runs dry; seeking
 * converts a byte offset to a time and loads the segment covering it. Both share the source's
 * position and the frame buffer without locking, so calls must not overlap.
 */
#include "streaming/bassfc/Mp4AdtsReader.h"

#include "app/log/sdlog.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Top bit of a reference's first word, the other 31 bits being the size: 0x80000200 is a 512-byte
// reference to another index.
constexpr uint32_t kReferenceTypeBit = 0x80000000u;
// Boxes a packager may put before a segment's fragment ("styp", "sidx", "prft", "emsg").
constexpr int kMaxBoxesBeforeFragment = 8;

// a * b / c rounded to the nearest integer, halves up, without overflow.
uint64_t scaleRounded(uint64_t a, uint64_t b, uint64_t c)
{
  // Doubling both sides adds half of c before dividing: 5 * 1 / 2 gives (10 + 2) / 4 = 3. c must
  // not be 0.
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  unsigned __int128 value = (product * 2 + c) / (static_cast<unsigned __int128>(c) * 2);
  return value > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(value);
}

}  // namespace

void Mp4AdtsReader::reset()
{
  m_root.clearChildren();
  // Points into the tree just cleared, so it has to go too; a null index also makes read, seek and
  // loadSegment refuse to work.
  m_index = nullptr;
  m_timescale = 0;
  m_indexTimescale = 0;
  m_lengthEstimate = 0;
  std::vector<sSegment>().swap(m_segments);
  m_segment = 0;
  m_ended = false;
  std::vector<uint8_t>().swap(m_frames);
  m_readPos = 0;
  m_adts = sAdtsConfig();
  m_configFromTrack = false;
}

bool Mp4AdtsReader::open(isobmff::ByteSource* source)
{
  if (!source) return false;
  reset();
  m_source = source;
  if (!m_root.parseUntilSidx(*source)) {
    sdlog_error("Mp4AdtsReader::open: the head does not parse");
    reset();
    return false;
  }
  std::vector<isobmff::Box*> headers;
  isobmff::findAll(&m_root, headers, "mvhd");
  auto* movie = headers.size() == 1 ? dynamic_cast<isobmff::BoxMVHD*>(headers[0]) : nullptr;
  if (!movie) {
    sdlog_error("Mp4AdtsReader::open: %zu movie headers", headers.size());
    reset();
    return false;
  }
  m_index = isobmff::findFirstOf<isobmff::BoxSIDX>(&m_root, "sidx");
  if (!m_index) {
    sdlog_error("Mp4AdtsReader::open: no segment index");
    reset();
    return false;
  }
  m_timescale = movie->timescale;
  // Subsegment durations count in the index's timescale, which need not be the movie's.
  m_indexTimescale = m_index->timescale ? m_index->timescale : m_timescale;
  // Seeking divides by this timescale, so zero cannot be let through.
  if (m_indexTimescale == 0) {
    sdlog_error("Mp4AdtsReader::open: no timescale");
    reset();
    return false;
  }
  if (m_timescale != 0 && movie->duration != 0) {
    // Divides first, so only whole seconds count: 95500 at timescale 1000 gives 95 * 16000 =
    // 1520000 bytes.
    m_lengthEstimate = movie->duration / m_timescale * kAdtsStreamBytesPerSecond;
  } else {
    // A fragmented file written with an empty movie header: the index holds the duration.
    uint64_t total = 0;
    for (size_t r = 0; r < m_index->referenceCount(); ++r) total += m_index->referenceWords[r * 3 + 1];
    m_lengthEstimate = scaleRounded(total, kAdtsStreamBytesPerSecond, m_indexTimescale);
  }
  // The index's offset is its box start + 4.
  appendReferences(*m_index, m_index->offset() - 4 + m_index->size());

  auto* description = isobmff::findFirstOf<isobmff::BoxSTSD>(&m_root, "stsd");
  m_configFromTrack = description &&
                      adtsConfigFromSampleDescription(description->payload().data(), description->payload().size(), m_adts);
  if (!m_configFromTrack) m_adts = sAdtsConfig();
  sdlog_message("Mp4AdtsReader::open: %zu segments, timescale %u, index timescale %u, length %llu, ADTS %u/%u/%u%s",
                segmentCount(), m_timescale, m_indexTimescale, static_cast<unsigned long long>(m_lengthEstimate),
                m_adts.profile, m_adts.frequencyIndex, m_adts.channels, m_configFromTrack ? "" : " (fixed)");
  // Comes last because building frames needs both the segment table and the header fields in
  // m_adts.
  if (!loadSegment(0)) {
    sdlog_error("Mp4AdtsReader::open: segment 0 does not load");
    reset();
    return false;
  }
  return true;
}

void Mp4AdtsReader::appendReferences(const isobmff::BoxSIDX& index, uint64_t indexEnd)
{
  // Segments follow each other from the index's end plus its first offset.
  uint64_t position = indexEnd + index.firstOffset;
  for (size_t r = 0; r < index.referenceCount(); ++r) {
    uint32_t word = index.referenceWords[r * 3];
    uint32_t size = word & ~kReferenceTypeBit;
    // With an index ending at 1000, a first offset of 0 and sizes 500 and 600, the segments start
    // at 1000 and 1500.
    m_segments.push_back({position, size, index.referenceWords[r * 3 + 1], (word & kReferenceTypeBit) != 0});
    position += size;
  }
}

bool Mp4AdtsReader::extendIndex()
{
  // DASH segmenters write an index before every fragment; the next one follows the last segment.
  if (m_segments.empty()) return false;
  const sSegment& last = m_segments.back();
  uint64_t position = last.position + last.size;
  uint32_t size = 0;
  char type[5] = {};
  if (!m_source->seek(position) || !isobmff::readBoxHeader(*m_source, size, type) || memcmp(type, "sidx", 4) != 0)
    return false;
  std::unique_ptr<isobmff::Box> box = isobmff::createBox(type, size);
  auto* index = dynamic_cast<isobmff::BoxSIDX*>(box.get());
  // An index without references is refused: the table would not grow, and loadSegment's loop would
  // try the same position for ever.
  if (!index || !index->parse(*m_source) || index->referenceCount() == 0) return false;
  appendReferences(*index, position + size);
  return true;
}

bool Mp4AdtsReader::buildFrames(isobmff::Box& fragment, const std::vector<uint8_t>& media,
                                std::vector<uint8_t>& frames) const
{
  auto* run = isobmff::findFirstOf<isobmff::BoxTRUN>(&fragment, "trun");
  if (!run || !(run->flags() & isobmff::BoxTRUN::kSampleSizePresent)) return false;
  uint32_t samples = run->sampleCount();
  uint32_t fields = run->fieldsPerSample();
  // A sample's duration, when present, comes before its size. With two fields per sample, sample 3
  // has its size at word 3 * 2 + 1 = 7.
  uint32_t sizeField = (run->flags() & isobmff::BoxTRUN::kSampleDurationPresent) ? 1 : 0;
  uint64_t total = 0;
  for (uint32_t k = 0; k < samples; ++k) {
    uint32_t size = run->sampleWords[size_t(k) * fields + sizeField];
    // 8191 - 7 leaves 8184 bytes for a sample; a longer one would overflow the header's length
    // field.
    if (size > kAdtsMaxFrameLength - kAdtsHeaderSize) return false;
    total += size;
  }
  // Checked before any copying, so the loop below cannot run past the media data.
  if (total > media.size()) return false;
  frames.resize(total + uint64_t(kAdtsHeaderSize) * samples);
  uint8_t* out = frames.data();
  const uint8_t* in = media.data();
  // Samples follow each other from the start of the media data, in run order.
  for (uint32_t k = 0; k < samples; ++k) {
    uint32_t size = run->sampleWords[size_t(k) * fields + sizeField];
    writeAdtsHeader(out, size + kAdtsHeaderSize, m_adts);
    out += kAdtsHeaderSize;
    if (size) memcpy(out, in, size);
    out += size;
    in += size;
  }
  return true;
}

bool Mp4AdtsReader::loadSegment(int n)
{
  if (!m_source || !m_index || n < 0) return false;
  while (size_t(n) >= m_segments.size())
    if (!extendIndex()) return false;
  const sSegment& segment = m_segments[size_t(n)];
  // A reference to another index is no media segment.
  if (segment.toIndex || !m_source->seek(segment.position)) return false;
  uint32_t size = 0;
  char type[5] = {};
  int skipped = 0;
  for (;;) {
    if (!isobmff::readBoxHeader(*m_source, size, type) || size < 8) return false;
    if (memcmp(type, "moof", 4) == 0) break;
    // The 8-byte header is already consumed, so the next box starts size - 8 bytes on. A ninth
    // skipped box fails the load.
    if (++skipped > kMaxBoxesBeforeFragment || !m_source->seek(m_source->tell() + size - 8)) return false;
  }
  // Noted before parsing, since the media data must be read from the fragment's end wherever the
  // parser stopped.
  uint64_t fragmentEnd = m_source->tell() + size - 8;
  isobmff::BoxSimpleList fragment(type, size);
  if (!fragment.parse(*m_source) || !m_source->seek(fragmentEnd)) return false;
  if (!isobmff::readBoxHeader(*m_source, size, type) || memcmp(type, "mdat", 4) != 0) return false;
  isobmff::UnknownBox media(type, size);
  if (!media.parse(*m_source)) return false;
  std::vector<uint8_t> frames;
  if (!buildFrames(fragment, media.payload(), frames)) {
    sdlog_error("Mp4AdtsReader::loadSegment: segment %d cannot be repacked", n);
    return false;
  }
  // Until here only the segment table may have grown, so a failed load keeps the old frames, read
  // position and segment number.
  m_frames.swap(frames);
  m_readPos = 0;
  m_segment = n;
  m_ended = false;
  return true;
}

long Mp4AdtsReader::read(void* buffer, uint32_t length)
{
  if (m_ended || !m_index) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < length) {
    if (m_readPos >= m_frames.size()) {
      int next = m_segment + 1;
      if (!loadSegment(next)) {
        m_ended = true;
        return done ? long(done) : -1;
      }
      // The new segment is left for the next call: with 300 bytes remaining and 4096 asked for,
      // this one returns 300.
      if (done) return long(done);
      // Goes round again instead of copying, as a segment without samples yields no frames and is
      // passed over.
      continue;
    }
    size_t n = std::min<size_t>(length - done, m_frames.size() - m_readPos);
    memcpy(out + done, m_frames.data() + m_readPos, n);
    m_readPos += n;
    done += uint32_t(n);
  }
  return long(done);
}

bool Mp4AdtsReader::seek(uint64_t offset)
{
  if (!m_index) return false;
  // Compared in the index's timescale: its durations count there.
  uint64_t target = scaleRounded(offset, m_indexTimescale, kAdtsStreamBytesPerSecond);
  int found = -1;
  uint64_t inner = 0;
  uint64_t start = 0;
  // Offset 168000 is 10.5 s, or 463050 at timescale 44100. With segments of 220500 the third,
  // starting at 441000, covers it, and the remaining 22050 map back to byte 8000. The loop ends at
  // a match or when extendIndex finds no further index.
  for (size_t r = 0; offset != 0; ++r) {
    if (r == m_segments.size() && !extendIndex()) break;
    uint32_t duration = m_segments[r].duration;
    if (target >= start && target < start + duration) {
      found = int(r);
      inner = scaleRounded(target - start, kAdtsStreamBytesPerSecond, m_indexTimescale);
      break;
    }
    start += duration;
  }
  if (offset == 0) {
    found = 0;
    inner = 0;
  }
  if (found < 0) {
    // Past the last segment the stream ends instead of replaying what it held.
    std::vector<uint8_t>().swap(m_frames);
    m_readPos = 0;
    m_segment = -1;
    m_ended = true;
    return true;
  }
  if (found != m_segment || m_ended || offset == 0) {
    if (!loadSegment(found)) {
      sdlog_error("Mp4AdtsReader::seek: segment %d does not load, the stream ends", found);
      m_ended = true;
      return true;
    }
  }
  // Segment 0 starts at time 0, so the offset serves as it is, without the rounding of two
  // conversions.
  uint64_t position = found == 0 ? offset : inner;
  // The byte rate is assumed, so the segment may hold fewer bytes than the time suggests; it then
  // plays from its start.
  if (position > m_frames.size()) position = 0;
  m_readPos = size_t(position);
  return true;
}
