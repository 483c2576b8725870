/*
 * Cuts a growing download buffer into parsed pieces and rewrites audio samples as ADTS frames.
 * Blocks enter through append; parseIndex is retried until it returns 1, having removed the header
 * part and switched the stage, after which extractFragment delivers one fragment per successful
 * call. Fragment offsets count from the start of m_buffer, so the fragment parser is restarted
 * whenever a fragment is removed. A delivered fragment stays buffered until dropFragment or the
 * next extractFragment call removes it.
 */
#include "streaming/Youtube/cAacDemuxStages.h"

#include "platform/dash2hls/box_contents.h"
#include "streaming/Youtube/BoxStreamParser.h"
#include "streaming/Youtube/adts_asc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using dash2hls::fourcc;

namespace {

// Must equal the all-ones value BoxStreamParser::Parse tests for, since it records an end only
// over that value.
constexpr uint64_t kNoEnd = UINT64_MAX;
const char kIndexName[] = "cAacDemuxer::_parse_m4a_index";
const char kFramesName[] = "cAacDemuxer::_extract_aac_frames";

// The parser reports "none yet" as all ones; 0 is never the end of a box either.
bool endKnown(uint64_t end) { return end != kNoEnd && end != 0; }

template <class T>
const T* deepContents(const BoxStreamParser& parser, const char (&type)[5]) {
  const dash2hls::Box* box = parser.FindDeepBox(fourcc(type));
  return box ? box->ContentsAs<T>() : nullptr;
}

} // namespace

cAacDemuxStages::cAacDemuxStages(LogFn log) : m_log(std::move(log)) {}

cAacDemuxStages::~cAacDemuxStages() = default;

void cAacDemuxStages::log(int level, const char* format, ...) {
  if (!m_log) return;
  va_list args;
  va_start(args, format);
  char line[512];
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  m_log(level, line);
}

void cAacDemuxStages::reset() {
  freeBuffer();
  m_stage = eStageIndex;
  m_config = kNoConfig;
  m_hasConfig = false;
  m_trexDuration = 0;
  m_trexSize = 0;
  m_handled = 0;
  m_missed = 0;
}

void cAacDemuxStages::freeBuffer() {
  m_parser.reset();
  m_feedOffset = 0;
  m_fragmentEnd = kNoEnd;
  m_dropEnd = 0;
  std::vector<uint8_t>().swap(m_buffer);
}

bool cAacDemuxStages::append(const uint8_t* data, size_t length) {
  try {
    m_buffer.insert(m_buffer.end(), data, data + length);
    return true;
  } catch (const std::bad_alloc&) {
    // The bytes held so far are given up too, so the stream cannot be continued from the next
    // block.
    freeBuffer();
    return false;
  }
}

int cAacDemuxStages::indexWithoutSidx() {
  if (m_buffer.size() <= kIndexSearchLimit) return 0;
  log(1, "%s: bad Dash Content. No segment index within %u bytes", kIndexName,
      static_cast<unsigned>(m_buffer.size()));
  return -1;
}

// Parses the whole buffer afresh on every call, so a call that came too early leaves no parser
// state behind.
int cAacDemuxStages::parseIndex() {
  m_config = kNoConfig;
  m_hasConfig = false;
  if (m_buffer.empty()) return 0;
  BoxStreamParser parser;
  uint64_t end = kNoEnd;
  // A rejected box makes Parse return 0, which cannot equal the size of a non-empty buffer. It
  // counts as missing data until the search limit is passed.
  if (parser.Parse(m_buffer.data(), m_buffer.size(), fourcc("sidx"), &end) != m_buffer.size()) {
    log(3, "%s: not parsed within %u bytes", kIndexName, static_cast<unsigned>(m_buffer.size()));
    return indexWithoutSidx();
  }
  if (!endKnown(end)) return indexWithoutSidx();

  const dash2hls::Box* sidxBox = parser.FindBox(fourcc("sidx"));
  const auto* sidx = sidxBox ? sidxBox->ContentsAs<dash2hls::SidxContents>() : nullptr;
  if (!sidx) {
    log(1, "%s: bad Dash Content. No sidx", kIndexName);
    return -1;
  }
  const auto* mvhd = deepContents<dash2hls::MvhdContents>(parser, "mvhd");
  if (!mvhd) {
    log(1, "%s: bad Dash Content. No mvhd", kIndexName);
    return -1;
  }
  const auto* mdhd = deepContents<dash2hls::MdhdContents>(parser, "mdhd");
  // The media header's timescale wins even when it is 0, in which case the content is refused
  // although mvhd may have one.
  uint32_t timescale = mdhd ? mdhd->timescale : mvhd->timescale;
  if (timescale == 0) {
    log(1, "%s: bad Dash Content. mvhd or mdhd needs a timescale", kIndexName);
    return -1;
  }
  // A video track is accepted here but keeps kNoConfig and leaves m_hasConfig false.
  bool video = parser.FindDeepBox(fourcc("avcC")) || parser.FindDeepBox(fourcc("encv"));
  if (!video) {
    const auto* entry = deepContents<dash2hls::AudioSampleEntryContents>(parser, "mp4a");
    if (!entry) entry = deepContents<dash2hls::AudioSampleEntryContents>(parser, "enca");
    if (!entry) {
      log(1, "%s: Bad Dash Content", kIndexName);
      return -1;
    }
    const dash2hls::EsdsContents* esds = entry->esds();
    if (esds && esds->audioConfig.valid) {
      m_config = adtsConfigFromAsc(esds->audioConfig);
    } else {
      // Without a decoder configuration the sample entry's own fields are the best account.
      m_config.frequencyIndex = dash2hls::samplingFrequencyIndexOf(entry->sampleRate) & 0x0F;
      m_config.channels = entry->channelCount <= 7 ? static_cast<uint8_t>(entry->channelCount) : 0;
    }
    m_hasConfig = true;
  }
  // Samples are later copied into ADTS frames as they are, with no decryption step, so an
  // encrypted track is refused.
  if (parser.FindDeepBox(fourcc("tenc"))) {
    log(1, "%s: Encrypted stream", kIndexName);
    return -1;
  }
  if (!sidx->references.empty() && sidx->timescale == 0) {
    log(1, "%s: timescale of segment is 0!", kIndexName);
    return -1;
  }
  // Without a trex both defaults stay 0, and a run that gets no sizes from its own entries or from
  // tfhd then fails the size check in extractFragment.
  if (const auto* trex = deepContents<dash2hls::TrexContents>(parser, "trex")) {
    m_trexDuration = trex->defaultSampleDuration;
    m_trexSize = trex->defaultSampleSize;
  }
  log(5, "%s: segment index of %u references, timescale %u, frequency index %u, channels %u", kIndexName,
      static_cast<unsigned>(sidx->references.size()), timescale, m_config.frequencyIndex, m_config.channels);

  // The parser began at position 0, so the end is also a buffer offset: 668 means the first 668
  // bytes go, and fragment bytes from the same block stay for the frame stage.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(end));
  m_stage = eStageFrames;
  return 1;
}

int cAacDemuxStages::fragmentNotComplete() {
  if (m_buffer.size() <= kFragmentLimit) return 0;
  log(1, "%s: no complete fragment within %u bytes", kFramesName, static_cast<unsigned>(m_buffer.size()));
  return -1;
}

// Works in two passes: a parser kept between calls is fed just the new bytes and only finds where
// the mdat ends, then a second parser reads the complete fragment in place.
int cAacDemuxStages::extractFragment(uint64_t fileOffset, std::vector<uint8_t>& out,
                                     std::vector<AacFrameIndexEntry>& entries) {
  out.clear();
  entries.clear();
  // Removes a fragment the caller did not drop, and also one that was counted as missed, before
  // new offsets are taken.
  if (m_dropEnd) dropFragment();
  if (!m_parser) {
    m_parser = std::make_unique<BoxStreamParser>();
    m_feedOffset = 0;
    m_fragmentEnd = kNoEnd;
  }
  if (m_feedOffset < m_buffer.size()) {
    size_t fed = m_buffer.size() - m_feedOffset;
    if (m_parser->Parse(m_buffer.data() + m_feedOffset, fed, fourcc("mdat"), &m_fragmentEnd) != fed) {
      log(3, "%s: not parsed within %u bytes", kFramesName, static_cast<unsigned>(m_buffer.size()));
      // A failed parser stays failed; the next block starts over from the buffer's start.
      m_parser.reset();
      return fragmentNotComplete();
    }
    m_feedOffset += fed;
    // The incremental parser's media data box may point into bytes that move on the next
    // append; only its end position is used.
    m_parser->ReleaseBorrowed();
  }
  if (!endKnown(m_fragmentEnd)) return fragmentNotComplete();
  if (m_fragmentEnd > m_buffer.size()) {
    log(1, "%s: fragment end %llu beyond the %u buffered bytes", kFramesName,
        static_cast<unsigned long long>(m_fragmentEnd), static_cast<unsigned>(m_buffer.size()));
    return -1;
  }

  // The fragment whole in one call, so that the media data lies in the buffer itself.
  auto fragmentEnd = static_cast<size_t>(m_fragmentEnd);
  BoxStreamParser whole;
  if (whole.Parse(m_buffer.data(), fragmentEnd, 0, nullptr) != fragmentEnd) {
    log(1, "%s: fragment not parsed within %u bytes", kFramesName, static_cast<unsigned>(fragmentEnd));
    return -1;
  }
  const dash2hls::Box* trunBox = whole.FindDeepBox(fourcc("trun"));
  const auto* trun = trunBox ? trunBox->ContentsAs<dash2hls::TrunContents>() : nullptr;
  if (!trun) {
    log(1, "%s: trun not found", kFramesName);
    return -1;
  }
  const dash2hls::Box* mdatBox = whole.FindBox(fourcc("mdat"));
  const auto* mdat = mdatBox ? mdatBox->ContentsAs<dash2hls::MdatContents>() : nullptr;
  if (!mdat) {
    log(1, "%s: mdat not found", kFramesName);
    return -1;
  }
  const uint8_t* bufferStart = m_buffer.data();
  // The payload is copied by pointer later, so it must lie within the fragment: with an end of
  // 1000 and a payload at 200, at most 800 bytes are allowed.
  if (!mdat->payload || mdat->payload < bufferStart ||
      mdat->payloadLength > static_cast<size_t>(bufferStart + fragmentEnd - mdat->payload)) {
    ++m_missed;
    log(3, "%s: media data outside the buffer, fragment missed", kFramesName);
    m_dropEnd = fragmentEnd;
    return 0;
  }

  const auto* tfhd = deepContents<dash2hls::TfhdContents>(whole, "tfhd");
  // A run's own value comes first, then the tfhd default if its flag is set, then the trex
  // default.
  uint32_t defaultSize = m_trexSize, defaultDuration = m_trexDuration;
  if (tfhd && (tfhd->header.flags & dash2hls::TfhdContents::kDefaultSampleSize)) defaultSize = tfhd->defaultSampleSize;
  if (tfhd && (tfhd->header.flags & dash2hls::TfhdContents::kDefaultSampleDuration))
    defaultDuration = tfhd->defaultSampleDuration;
  uint64_t count = trun->samples.empty() ? trun->declaredSampleCount : trun->samples.size();
  auto sizeOf = [&](uint64_t i) { return trun->hasSize() ? trun->samples[i].size : defaultSize; };
  auto durationOf = [&](uint64_t i) { return trun->hasDuration() ? trun->samples[i].duration : defaultDuration; };

  uint64_t total = 0;
  // The samples are checked before memory is requested. Each needs at least one byte and the sum
  // may not pass the payload length, so an oversized count stops here too.
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t size = sizeOf(i);
    if (size == 0 || size + kAdtsHeaderSize > kAdtsMaxFrameLength) {
      log(1, "%s: sample %llu of %u bytes does not fit an ADTS frame", kFramesName,
          static_cast<unsigned long long>(i), size);
      return -1;
    }
    total += size;
    if (total > mdat->payloadLength) {
      log(1, "%s: samples beyond the %u bytes of media data", kFramesName,
          static_cast<unsigned>(mdat->payloadLength));
      return -1;
    }
  }
  uint64_t outSize = kAdtsHeaderSize * count + total;
  // Frame offsets are 32-bit in the index.
  if (fileOffset + outSize > UINT32_MAX) {
    log(1, "%s: ADTS file would exceed 4 GiB", kFramesName);
    return -1;
  }
  try {
    out.resize(static_cast<size_t>(outSize));
    entries.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    log(1, "%s: нехатка памяти, запрошено %u", kFramesName, static_cast<unsigned>(outSize));
    out.clear();
    return -1;
  }
  const uint8_t* sample = mdat->payload;
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t size = sizeOf(i);
    // The offset is that of the header: from 5000, the first entry is 5000 and the second is 5000
    // plus one header and the first sample.
    entries.push_back({durationOf(i), static_cast<uint32_t>(fileOffset + at)});
    writeAdtsHeader(out.data() + at, size + kAdtsHeaderSize, m_config);
    memcpy(out.data() + at + kAdtsHeaderSize, sample, size);
    at += kAdtsHeaderSize + size;
    sample += size;
  }
  ++m_handled;
  m_dropEnd = fragmentEnd;
  return 1;
}

void cAacDemuxStages::dropFragment() {
  if (!m_dropEnd) return;
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_dropEnd));
  m_dropEnd = 0;
  // This parser may already have read into the next fragment with positions from the old start, so
  // the remaining bytes are fed again from offset 0.
  m_parser.reset();
  m_feedOffset = 0;
  m_fragmentEnd = kNoEnd;
}
