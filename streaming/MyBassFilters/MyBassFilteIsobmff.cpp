#include "streaming/MyBassFilters/MyBassFilteIsobmff.h"

#include "platform/wince/lasterror.h"
#include "platform/wince/waits.h"
#include "streaming/MyBassFilters/isobmff_adts2.h"
#include "streaming/MyBassFilters/mp4_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kReferenceTypeBit = 0x80000000u;
// Writers put a segment type or a free box before a fragment now and then.
constexpr int kMaxBoxesBeforeFragment = 4;
// Opening looks again this often: the index event releases one waiter.
constexpr DWORD kReaderRecheckMs = 1000;

struct sSegmentRef {
  uint64_t offset;
  uint32_t size;
  uint32_t duration;
};

// The references of one segment index, placed from the index's end plus its first offset.
void appendReferences(const isobmff::BoxSIDX& index, uint64_t indexEnd, std::vector<sSegmentRef>& out)
{
  uint64_t offset = indexEnd + index.firstOffset;
  for (size_t r = 0; r < index.referenceCount(); ++r) {
    const uint32_t size = index.referenceWords[r * 3] & ~kReferenceTypeBit;
    out.push_back({offset, size, index.referenceWords[r * 3 + 1]});
    offset += size;
  }
}

// DASH segmenters write an index before every fragment: the next one follows the last segment.
// False at the end of the input or where no index follows.
bool appendNextIndex(isobmff::ByteSource& source, std::vector<sSegmentRef>& out)
{
  const sSegmentRef& last = out.back();
  const uint64_t position = last.offset + last.size;
  uint32_t size = 0;
  char type[5] = {};
  if (!source.seek(position) || !isobmff::readBoxHeader(source, size, type) || std::memcmp(type, "sidx", 4) != 0)
    return false;
  std::unique_ptr<isobmff::Box> box = isobmff::createBox(type, size);
  auto* index = dynamic_cast<isobmff::BoxSIDX*>(box.get());
  if (!index || !index->parse(source) || index->referenceCount() == 0) return false;
  appendReferences(*index, position + size, out);
  return true;
}

uint32_t be32At(const std::vector<uint8_t>& bytes, size_t at)
{
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

constexpr uint32_t kTfhdDefaultDuration = 0x08;
constexpr uint32_t kTfhdDefaultSize = 0x10;

// A default of the fragment header (duration 0x08 or size 0x10), 0 when it gives none.
uint32_t fragmentDefault(isobmff::Box& fragment, uint32_t field)
{
  auto* header = isobmff::findFirstOf<isobmff::UnknownBox>(&fragment, "tfhd");
  if (!header || header->payload().size() < 8) return 0;
  const std::vector<uint8_t>& body = header->payload();
  const uint32_t flags = be32At(body, 0) & 0xFFFFFF;
  size_t at = 8;  // version, flags, track id
  if (flags & 0x01) at += 8;
  if (flags & 0x02) at += 4;
  if (field == kTfhdDefaultSize && (flags & kTfhdDefaultDuration)) at += 4;
  if (!(flags & field) || body.size() < at + 4) return 0;
  return be32At(body, at);
}

uint32_t fragmentDefaultSize(isobmff::Box& fragment)
{
  return fragmentDefault(fragment, kTfhdDefaultSize);
}

// Files without a segment index go straight from the movie to the first fragment: the head
// parse ends there as it would after an index, and the fragment's offset is kept for the walk.
class cHeadSource : public isobmff::ByteSource {
public:
  explicit cHeadSource(isobmff::ByteSource& inner) : m_inner(inner) {}
  bool read(void* buffer, uint32_t count) override { return m_inner.read(buffer, count); }
  uint64_t tell() override { return m_inner.tell(); }
  bool seek(uint64_t position) override { return m_inner.seek(position); }
  uint64_t length() override { return m_inner.length(); }
  bool hasWidePositions() const override { return m_inner.hasWidePositions(); }
  bool atEnd() override
  {
    if (m_inner.atEnd()) return true;
    const uint64_t position = m_inner.tell();
    uint32_t size = 0;
    char type[5] = {};
    const bool header = isobmff::readBoxHeader(m_inner, size, type);
    if (!m_inner.seek(position)) return false;
    if (!header || std::memcmp(type, "moof", 4) != 0) return false;
    m_first_fragment = position;
    return true;
  }
  uint64_t firstFragment() const { return m_first_fragment; }

private:
  isobmff::ByteSource& m_inner;
  uint64_t m_first_fragment = 0;
};

}  // namespace

// Per-sample sizes from the run; a run without them (the last, short fragment of ffmpeg's
// files) uses the fragment's or the movie's default size.
bool MyBassFilteIsobmff::sampleSizes(isobmff::ByteSource& source, isobmff::Box& fragment, size_t mediaSize,
                                     std::vector<uint32_t>& sizes)
{
  auto* run = isobmff::findFirstOf<isobmff::BoxTRUN>(&fragment, "trun");
  if (!run) return false;
  const uint32_t fields = run->fieldsPerSample();
  if (run->flags() & isobmff::BoxTRUN::kSampleSizePresent) {
    // The size is the second field when the duration field comes first.
    const uint32_t sizeField = (run->flags() & isobmff::BoxTRUN::kSampleDurationPresent) ? 1 : 0;
    for (uint32_t k = 0; k < run->sampleCount(); ++k) sizes.push_back(run->sampleWords[size_t(k) * fields + sizeField]);
    return true;
  }
  uint32_t size = fragmentDefaultSize(fragment);
  if (size == 0) {
    auto* defaults = isobmff::findFirstOf<isobmff::BoxTREX>(&m_root, "trex");
    size = defaults ? defaults->defaultSampleSize : 0;
  }
  if (size == 0) return false;
  uint32_t count = run->sampleCount();
  if (fields == 0) {
    // The model keeps no count for a run without per-sample fields: read it where the run lies
    // (after its type, version and flags), then come back.
    const uint64_t position = source.tell();
    uint8_t word[4];
    if (run->offset() == 0 || !source.seek(run->offset() + 8) || !source.read(word, 4) || !source.seek(position))
      return false;
    count = uint32_t(word[0]) << 24 | uint32_t(word[1]) << 16 | uint32_t(word[2]) << 8 | word[3];
  }
  if (uint64_t(count) * size > mediaSize) return false;
  sizes.assign(count, size);
  return true;
}

MyBassFilteIsobmff::MyBassFilteIsobmff() : MyBassFilterFileOutput("Isobmff", "MyBassFilteIsobmff", false) {}

MyBassFilteIsobmff::~MyBassFilteIsobmff()
{
  // The worker runs this object's code: it ends before the object does.
  wait_worker(true, INFINITE);
}

void MyBassFilteIsobmff::self_reset_output()
{
  m_output_length = 0;
}

uint64_t MyBassFilteIsobmff::length_provider()
{
  if (m_pass_through && m_parent) return m_parent->length_provider();
  cFilterLock guard(*this, "MyBassFilteIsobmff::length_provider");
  return m_output_length;
}

int64_t MyBassFilteIsobmff::read_provider(void* buffer, uint32_t length, uint32_t limit)
{
  if (m_pass_through) return m_parent ? m_parent->read_provider(buffer, length, limit) : -1;
  return MyBassFilterFileOutput::read_provider(buffer, length, limit);
}

bool MyBassFilteIsobmff::seek_provider(uint64_t offset)
{
  if (m_pass_through) return m_parent && m_parent->seek_provider(offset);
  return MyBassFilterFileOutput::seek_provider(offset);
}

bool MyBassFilteIsobmff::tellg_provider(uint64_t* position)
{
  if (m_pass_through && m_parent) return m_parent->tellg_provider(position);
  *position = 0;
  return true;
}

std::wstring MyBassFilteIsobmff::self_output_file()
{
  if (m_pass_through) return {};
  return MyBassFilterFileOutput::self_output_file();
}

int MyBassFilteIsobmff::self_open_provider()
{
  if (m_output_file.empty()) {
    log_message(1, "%s: output filename is empty", "MyBassFilteIsobmff::self_open_provider");
    return eStateNoOutputFile;
  }
  HANDLE file = open_output_for_reading();
  if (file == INVALID_HANDLE_VALUE) {
    log_message(1, "%s: cannot create file for reading, win32 error %u", "MyBassFilteIsobmff::self_open_provider",
                static_cast<unsigned>(GetLastError()));
    return eStateOpenReadFailed;
  }
  attach_read_handle(file);
  // Playback may only begin once the first segment is there or the worker has ended.
  for (;;) {
    if (worker_ended()) return eStateOpened;
    const HANDLE handles[] = {m_index_event, m_stop_event, m_worker_done};
    const DWORD waited = WaitForMultipleObjects(3, handles, FALSE, kReaderRecheckMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 2) return eStateOpened;
    if (waited != WAIT_TIMEOUT) return eStateInterrupted;
  }
}

MyBassFilterWorkerResult MyBassFilteIsobmff::Worker()
{
  MyBassFilterWorkerResult result = convertAll();
  {
    cFilterLock guard(*this, "MyBassFilteIsobmff::Worker");
    // The real length replaces the estimate however the worker ended: what was written stays
    // playable.
    m_output_length = m_bytes_written;
    m_sidx = nullptr;
    m_root.clearChildren();
  }
  signal_worker_ended();
  return result;
}

MyBassFilterWorkerResult MyBassFilteIsobmff::convertAll()
{
  log_message(5, "%s: start", "MyBassFilteIsobmff::Worker");
  m_root.clearChildren();
  m_sidx = nullptr;
  m_media_time = 0;
  m_pass_through = false;
  if (!m_source) return eResultErrorReadFailed;
  cIsobmffAds2Source source(*m_source);
  // A plain file would be read whole in search of an index that it does not have.
  const eMp4Layout layout = probeMp4Layout(source);
  log_message(5, "%s: %s MP4", "MyBassFilteIsobmff::Worker", mp4LayoutName(layout));
  if (layout == eMp4LayoutPlain) {
    log_message(1, "%s: plain MP4, passed through to the decoder", "MyBassFilteIsobmff::Worker");
    m_pass_through = true;
    return eResultFinished;
  }
  if (!source.seek(0)) return eResultErrorReadFailed;
  cHeadSource head(source);
  if (!m_root.parseUntilSidx(head)) {
    log_message(1, "%s: bad input", "MyBassFilteIsobmff::Worker");
    return eResultErrorBadInputData;
  }
  std::vector<isobmff::Box*> headers;
  isobmff::findAll(&m_root, headers, "mvhd");
  auto* movie = headers.size() == 1 ? dynamic_cast<isobmff::BoxMVHD*>(headers[0]) : nullptr;
  if (!movie) {
    log_message(1, "%s: bad input", "MyBassFilteIsobmff::Worker");
    return eResultErrorBadInputData;
  }
  m_time_scale = movie->timescale;
  {
    cFilterLock guard(*this, "MyBassFilteIsobmff::Worker");
    m_output_length = m_time_scale ? movie->duration / m_time_scale * kEstimateBytesPerSecond : 0;
  }
  m_sidx = isobmff::findFirstOf<isobmff::BoxSIDX>(&m_root, "sidx");
  const bool walk = !m_sidx && head.firstFragment() != 0;
  // Subsegment durations count in the index's time scale; the movie's stands in for none.
  // Run durations count in the track's.
  uint32_t timeBase = m_sidx && m_sidx->timescale ? m_sidx->timescale : m_time_scale;
  if (walk) {
    auto* media = isobmff::findFirstOf<isobmff::BoxMDHD>(&m_root, "mdhd");
    if (media && media->timescale) timeBase = media->timescale;
  }
  if ((!m_sidx && !walk) || timeBase == 0) {
    log_message(1, "%s: bad input", "MyBassFilteIsobmff::Worker");
    return eResultErrorBadInputData;
  }
  auto* description = isobmff::findFirstOf<isobmff::BoxSTSD>(&m_root, "stsd");
  m_adts = sAdtsConfig();
  m_adts_from_track = description && adtsConfigFromSampleDescription(description->payload().data(),
                                                                      description->payload().size(), m_adts);
  if (!m_adts_from_track) m_adts = sAdtsConfig();

  if (walk) return convertFragments(source, head.firstFragment(), timeBase);

  std::vector<sSegmentRef> segments;
  // The index's offset is its box start + 4.
  appendReferences(*m_sidx, m_sidx->offset() - 4 + m_sidx->size(), segments);
  m_first_segment_offset = segments.empty() ? 0 : segments.front().offset;
  index_reset(timeBase);
  for (size_t s = 0; !stop_requested(); ++s) {
    if (s == segments.size() && (segments.empty() || !appendNextIndex(source, segments))) break;
    MyBassFilterWorkerResult result = convertSegment(source, segments[s].offset, segments[s].duration);
    if (result != eResultFinished) {
      log_message(1, "%s: segment %u: %s", "MyBassFilteIsobmff::Worker", static_cast<unsigned>(s),
                  worker_result_name(result));
      return result;
    }
  }
  log_message(5, "%s: normal exit", "MyBassFilteIsobmff::Worker");
  return eResultFinished;
}

// Without an index the top-level boxes are walked in order; anything but a fragment is passed
// over. The input ends where no further box header can be read.
MyBassFilterWorkerResult MyBassFilteIsobmff::convertFragments(isobmff::ByteSource& source, uint64_t offset,
                                                              uint32_t timeBase)
{
  m_first_segment_offset = offset;
  index_reset(timeBase);
  for (unsigned s = 0; !stop_requested();) {
    uint32_t size = 0;
    char type[5] = {};
    if (!source.seek(offset) || !isobmff::readBoxHeader(source, size, type)) break;
    // A size of 0 runs to the end of the file: nothing follows it.
    if (size == 0) break;
    if (size < 8) return eResultErrorBadInputData;
    if (std::memcmp(type, "moof", 4) != 0) {
      offset += size;
      continue;
    }
    MyBassFilterWorkerResult result = convertSegment(source, offset, kDurationFromFragment);
    if (result != eResultFinished) {
      log_message(1, "%s: segment %u: %s", "MyBassFilteIsobmff::Worker", s, worker_result_name(result));
      return result;
    }
    offset = source.tell();
    ++s;
  }
  log_message(5, "%s: normal exit", "MyBassFilteIsobmff::Worker");
  return eResultFinished;
}

// The fragment's duration: its run's sample durations, else the fragment's or the movie's
// default for every sample.
uint32_t MyBassFilteIsobmff::fragmentDuration(isobmff::Box& fragment, uint32_t samples)
{
  auto* run = isobmff::findFirstOf<isobmff::BoxTRUN>(&fragment, "trun");
  if (run && (run->flags() & isobmff::BoxTRUN::kSampleDurationPresent)) {
    const uint32_t fields = run->fieldsPerSample();
    uint64_t total = 0;
    for (uint32_t k = 0; k < run->sampleCount(); ++k) total += run->sampleWords[size_t(k) * fields];
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
  }
  uint32_t each = fragmentDefault(fragment, kTfhdDefaultDuration);
  if (each == 0) {
    auto* defaults = isobmff::findFirstOf<isobmff::BoxTREX>(&m_root, "trex");
    each = defaults ? defaults->defaultSampleDuration : 0;
  }
  return uint32_t(std::min<uint64_t>(uint64_t(each) * samples, UINT32_MAX));
}

MyBassFilterWorkerResult MyBassFilteIsobmff::convertSegment(isobmff::ByteSource& source, uint64_t offset,
                                                            uint32_t duration)
{
  uint32_t size = 0;
  char type[5] = {};
  if (!source.seek(offset)) return eResultErrorReadFailed;
  for (int skipped = 0;; ++skipped) {
    if (!isobmff::readBoxHeader(source, size, type)) return eResultErrorReadFailed;
    if (size < 8) return eResultErrorBadInputData;
    if (std::memcmp(type, "moof", 4) == 0) break;
    if (skipped == kMaxBoxesBeforeFragment || !source.seek(source.tell() + size - 8)) return eResultErrorBadInputData;
  }
  isobmff::BoxSimpleList fragment(type, size);
  if (!fragment.parse(source)) return eResultErrorBadInputData;

  if (!isobmff::readBoxHeader(source, size, type)) return eResultErrorReadFailed;
  if (size < 8 || std::memcmp(type, "mdat", 4) != 0 || size - 8 > isobmff::kPayloadLimit)
    return eResultErrorBadInputData;
  std::vector<uint8_t> media;
  try {
    media.resize(size - 8);
  } catch (const std::bad_alloc&) {
    return eResultInsufficientMemory;
  }
  if (!media.empty() && !source.read(media.data(), uint32_t(media.size()))) return eResultErrorReadFailed;

  std::vector<uint32_t> sizes;
  if (!sampleSizes(source, fragment, media.size(), sizes)) return eResultErrorBadInputData;
  // Sizes beyond the media data, or beyond what a frame header can carry, are a broken file.
  uint64_t total = 0;
  for (uint32_t sample : sizes) {
    if (sample > kAdtsMaxFrameLength - kAdtsHeaderSize) return eResultErrorBadInputData;
    total += sample;
  }
  if (total > media.size()) return eResultErrorBadInputData;
  const uint32_t samples = uint32_t(sizes.size());
  if (duration == kDurationFromFragment) duration = fragmentDuration(fragment, samples);

  cFilterLock guard(*this, "MyBassFilteIsobmff::Worker");
  std::vector<uint8_t> frames;
  try {
    frames.resize(size_t(samples) * kAdtsHeaderSize + total);
  } catch (const std::bad_alloc&) {
    return eResultInsufficientMemory;
  }
  uint8_t* out = frames.data();
  const uint8_t* in = media.data();
  for (uint32_t k = 0; k < samples; ++k) {
    const uint32_t sample = sizes[k];
    writeAdtsHeader(out, sample + kAdtsHeaderSize, m_adts);
    if (sample) std::memcpy(out + kAdtsHeaderSize, in, sample);
    out += kAdtsHeaderSize + sample;
    in += sample;
  }
  DWORD written = 0;
  if (!frames.empty() && !append_output(frames.data(), DWORD(frames.size()), &written)) return eResultErrorWriteFailed;
  const uint32_t sampleDuration = samples ? duration / samples : 0;
  log_message(5, "%s: append %u index records", "MyBassFilteIsobmff::Worker", samples);
  for (uint32_t k = 0; k < samples; ++k) {
    index_add(m_media_time, sizes[k] + kAdtsHeaderSize, sampleDuration);
    m_media_time += sampleDuration;
  }
  index_signal();
  return eResultFinished;
}
