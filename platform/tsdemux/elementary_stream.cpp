/*
 * Turns the PES fragments of one PID into packets with time stamps. Bytes gather in an open buffer
 * after startPes, move to the completed buffer in completePes together with a mark for their time
 * stamp, and leave through nextStreamPacket, which has parse take one frame at a time. The marks
 * link both halves: stampFrame uses them up as the read position passes them.
 */
#include "platform/tsdemux/tsdemux.h"

#include <cstring>

namespace TSDemux {

namespace {
// A PES larger than this is broken input; dropping it bounds memory.
constexpr size_t kMaxPes = 4u << 20;
}

ElementaryStream::ElementaryStream(uint16_t pid, uint8_t streamType, const char* codecName)
    : pid(pid), mStreamType(streamType), mCodecName(codecName) {}

bool ElementaryStream::isAudio() const {
  static const char* const kAudio[] = {"mp1", "mp2", "aac", "aac-adts", "aac_latm", "ac3", "eac3", "lpcm", "dts"};
  for (const char* name : kAudio)
    if (std::strcmp(name, mCodecName) == 0) return true;
  return false;
}

void ElementaryStream::startPes(uint64_t pts, uint64_t dts) {
  mOpen.clear();
  mOpenPts = pts;
  mOpenDts = dts;
  mOpenValid = true;
}

void ElementaryStream::appendPes(const unsigned char* data, size_t length) {
  if (!mOpenValid) return;
  // Dropping also closes the PES, so its remaining fragments are ignored until the next startPes.
  if (mOpen.size() + length > kMaxPes) {
    dropPes();
    return;
  }
  mOpen.insert(mOpen.end(), data, data + length);
}

void ElementaryStream::completePes() {
  if (!mOpenValid) return;
  // Frames handed out before stay valid until this next request, so compact only now.
  mData.erase(mData.begin(), mData.begin() + static_cast<ptrdiff_t>(mConsumed));
  // Offsets count from the start of mData: with 300 bytes consumed, a mark at 500 moves to 200.
  for (Mark& mark : mMarks) mark.offset -= mConsumed;
  mConsumed = 0;
  if (mData.size() > kMaxPes) {
    mData.clear();
    mMarks.clear();
  }
  if (mOpenPts != PTS_UNSET) mMarks.push_back({mData.size(), mOpenPts, mOpenDts});
  mData.insert(mData.end(), mOpen.begin(), mOpen.end());
  mOpen.clear();
  mOpenValid = false;
}

void ElementaryStream::dropPes() {
  mOpen.clear();
  mOpenValid = false;
}

bool ElementaryStream::nextStreamPacket(STREAM_PKT* pkt) {
  *pkt = STREAM_PKT{};
  if (!hasPackets()) return false;
  if (!parse(pkt)) return false;
  pkt->pid = pid;
  pkt->streamChange = mChanged;
  mChanged = false;
  return true;
}

void ElementaryStream::stampFrame(STREAM_PKT* pkt, size_t offset, uint64_t samples, int rate) {
  uint64_t dts = PTS_UNSET;
  // A PES time stamp belongs to the first frame that starts at or after the mark; if several marks
  // were passed, the last one counts.
  while (!mMarks.empty() && mMarks.front().offset <= offset) {
    mBasePts = mMarks.front().pts;
    mSamplesSinceBase = 0;
    dts = mMarks.front().dts;
    mMarks.pop_front();
  }
  // Counted in samples from the last PES time stamp, so whole-tick durations do not drift.
  uint64_t pts = mBasePts;
  // Three frames of 1024 samples at 44100 Hz give 3072 * 90000 / 44100 = 6269 ticks, where three
  // durations of 2089 would add up to 6267. The mask wraps the sum at 33 bits.
  if (pts != PTS_UNSET && rate > 0) pts = (pts + mSamplesSinceBase * 90000 / static_cast<uint64_t>(rate)) & PTS_UNSET;
  pkt->pts = pts;
  pkt->dts = dts != PTS_UNSET && mSamplesSinceBase == 0 ? dts : pts;
  pkt->duration = rate > 0 ? samples * 90000 / static_cast<uint64_t>(rate) : 0;
  mSamplesSinceBase += samples;
}

void ElementaryStream::noteInfo(int channels, int sampleRate, int bitRate) {
  if (hasStreamInfo && streamInfo.channels == channels && streamInfo.sampleRate == sampleRate) return;
  streamInfo.channels = channels;
  streamInfo.sampleRate = sampleRate;
  streamInfo.bitRate = bitRate;
  hasStreamInfo = true;
  mChanged = true;
}

// Streams without a parser: each completed PES is one packet.
bool ElementaryStream::parse(STREAM_PKT* pkt) {
  size_t end = mData.size();
  for (const Mark& mark : mMarks)
    if (mark.offset > mConsumed) {
      end = mark.offset;
      break;
    }
  stampFrame(pkt, mConsumed, 0, 0);
  pkt->data = mData.data() + mConsumed;
  pkt->size = end - mConsumed;
  mConsumed = end;
  return true;
}

}  // namespace TSDemux
