// Transport-stream packets (ISO/IEC 13818-1): sync, packet size, header and adaptation field,
// continuity, PAT/PMT sections and PES assembly.
#include "platform/tsdemux/tsdemux.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace TSDemux {

namespace {

// Bytes parsed per packet whatever the stride: for 192, 204 and 208 the remaining 4, 16 or 20
// bytes are stepped over by advancePacket.
constexpr size_t kTsPacket = 188;
constexpr uint64_t kSyncSearch = 65536;
const int kPacketSizes[] = {188, 192, 204, 208};

// Most significant bit first, starting from all ones, with no final inversion. Run over a section
// together with its stored CRC, the result is 0, which is what completeSection tests.
uint32_t crc32Mpeg(const unsigned char* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Steps through tag, length and body: a descriptor with length 4 at offset 0 puts the next tag at
// 6. A length running past the end merely ends the walk, and the body of a matching tag is not
// checked.
bool hasDescriptor(const unsigned char* descriptors, size_t length, unsigned char tag) {
  size_t at = 0;
  while (at + 2 <= length) {
    if (descriptors[at] == tag) return true;
    at += 2u + descriptors[at + 1];
  }
  return false;
}

// The name is more than a label: a type 6 stream called "data" is what probeAudio looks at later.
// Types 3 and 4 get mp1 and mp2 from the stream type alone, whatever layer the frames hold.
std::unique_ptr<ElementaryStream> makeStream(uint16_t pid, uint8_t type, const unsigned char* descriptors,
                                             size_t descriptorLength) {
  auto plain = [&](const char* name) { return std::make_unique<ElementaryStream>(pid, type, name); };
  switch (type) {
    case 0x01: return plain("mpeg1video");
    case 0x02: return plain("mpeg2video");
    case 0x03: return std::make_unique<ES_MPEG2Audio>(pid, type, "mp1");
    case 0x04: return std::make_unique<ES_MPEG2Audio>(pid, type, "mp2");
    case 0x0F: return std::make_unique<ES_AAC>(pid, type, "aac");
    case 0x10: return plain("mpeg4video");
    case 0x11: return plain("aac_latm");
    case 0x1B: return plain("h264");
    case 0x24: return plain("hevc");
    case 0x80: return plain("lpcm");
    case 0x81: return plain("ac3");
    case 0x82: case 0x85: case 0x86: case 0x8A: return plain("dts");
    case 0x84: case 0x87: return plain("eac3");
    case 0xEA: return plain("vc1");
    case 0x06:
      if (hasDescriptor(descriptors, descriptorLength, 0x6A)) return plain("ac3");
      if (hasDescriptor(descriptors, descriptorLength, 0x7A)) return plain("eac3");
      if (hasDescriptor(descriptors, descriptorLength, 0x56)) return plain("teletext");
      if (hasDescriptor(descriptors, descriptorLength, 0x59)) return plain("dvbsub");
      return plain("data");
    default: return plain("data");
  }
}

// The 33 bits lie in groups of 3, 15 and 15, each followed by a marker bit that the masks and
// shifts remove. Bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
uint64_t readTimestamp(const unsigned char* p) {
  return (static_cast<uint64_t>(p[0] & 0x0E) << 29) | (static_cast<uint64_t>(p[1]) << 22) |
         (static_cast<uint64_t>(p[2] & 0xFE) << 14) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

AVContext::AVContext(TSDemuxer* source, uint64_t position, uint16_t channel)
    : mSource(source), mPosition(position), mChannel(channel) {
  mPids[0].kind = eKind::Pat;
}

AVContext::~AVContext() = default;

void AVContext::clearPacket() {
  mReady = false;
  mPid = PID_UNSET;
  mUnitStart = false;
  mHasPayload = false;
  mPayloadOffset = 0;
}

// The first 0x47 that the next two strides confirm; one confirmation is enough near the end.
int AVContext::detectPacketSize() {
  for (uint64_t skip = 0; skip < kSyncSearch; ++skip) {
    const unsigned char* p = mSource->read_at(mPosition, 208);
    if (p == nullptr) return AVCONTEXT_IO_ERROR;
    if (p[0] == 0x47) {
      int weak = 0;
      for (int size : kPacketSizes) {
        const unsigned char* next = mSource->read_at(mPosition + size, 1);
        if (next == nullptr || next[0] != 0x47) continue;
        const unsigned char* after = mSource->read_at(mPosition + 2u * size, 1);
        if (after == nullptr) {
          // With 300 bytes left, 188 can be confirmed but 376 lies past the end, so one match has
          // to do; the smallest such size is kept.
          if (weak == 0) weak = size;
          continue;
        }
        if (after[0] == 0x47) {
          mPacketSize = size;
          return AVCONTEXT_CONTINUE;
        }
      }
      if (weak != 0) {
        mPacketSize = weak;
        return AVCONTEXT_CONTINUE;
      }
    }
    ++mPosition;
  }
  return AVCONTEXT_TS_NOSYNC;
}

int AVContext::resync() {
  // A loaded packet stays until advancePacket or advanceByte clears it, so calling twice without
  // advancing returns the same packet.
  if (mReady) return AVCONTEXT_CONTINUE;
  if (mPacketSize == 0) {
    int found = detectPacketSize();
    if (found != AVCONTEXT_CONTINUE) return found;
  }
  for (uint64_t skip = 0; skip < kSyncSearch; ++skip) {
    const unsigned char* p = mSource->read_at(mPosition, kTsPacket);
    if (p == nullptr) return AVCONTEXT_IO_ERROR;
    if (p[0] == 0x47) {
      std::memcpy(mPacket, p, kTsPacket);
      mReady = true;
      return AVCONTEXT_CONTINUE;
    }
    ++mPosition;
  }
  return AVCONTEXT_TS_NOSYNC;
}

void AVContext::advancePacket() {
  mPosition += static_cast<uint64_t>(mPacketSize);
  clearPacket();
}

void AVContext::advanceByte() {
  // After a bad header the sync byte may have been chance data; moving one byte makes resync look
  // for the next 0x47 instead of jumping a whole packet.
  ++mPosition;
  clearPacket();
}

AVContext::PidState* AVContext::current() const {
  auto found = mPids.find(mPid);
  return found == mPids.end() ? nullptr : const_cast<PidState*>(&found->second);
}

int AVContext::processPacketHeader() {
  if (!mReady || mPacket[0] != 0x47) return AVCONTEXT_TS_NOSYNC;
  mPid = static_cast<uint16_t>(((mPacket[1] & 0x1F) << 8) | mPacket[2]);
  mUnitStart = (mPacket[1] & 0x40) != 0;
  int control = (mPacket[3] >> 4) & 3;
  int counter = mPacket[3] & 0x0F;
  size_t offset = 4;
  bool discontinuityFlag = false;
  if (control & 2) {
    size_t length = mPacket[4];
    // Byte 4 holds the length of the field that follows it. Length 183 gives offset 188, a packet
    // without payload; length 190 gives 195 and is refused.
    offset = 5 + length;
    if (offset > kTsPacket) return AVCONTEXT_TS_ERROR;
    discontinuityFlag = length > 0 && (mPacket[5] & 0x80);
  }
  mPayloadOffset = offset;
  mHasPayload = (control & 1) && offset < kTsPacket;
  PidState* state = current();
  if (state == nullptr || mPid == 0x1FFF) return AVCONTEXT_CONTINUE;
  state->hasData = false;
  // The counter moves only with packets that carry payload, so packets with just an adaptation
  // field leave lastCc alone.
  if (control & 1) {
    if (state->lastCc >= 0 && !discontinuityFlag) {
      int expected = (state->lastCc + 1) & 0x0F;
      if (counter == state->lastCc) {
        mHasPayload = false;  // a repeated packet carries nothing new
        return AVCONTEXT_DISCONTINUITY;
      }
      if (counter != expected) {
        debugPrint(1, "PID %.4x discontinuity detected: found %u, expected %u\n", mPid, counter, expected);
        // Continues from the new counter, otherwise the packets after it would count as jumps too.
        // Anything half assembled is useless now, and waitUnitStart holds back payload until a
        // unit begins.
        state->lastCc = counter;
        state->waitUnitStart = true;
        state->section.clear();
        if (state->stream) state->stream->dropPes();
        mHasPayload = false;
        return AVCONTEXT_DISCONTINUITY;
      }
    }
    state->lastCc = counter;
  }
  if (state->waitUnitStart && !mUnitStart) {
    mHasPayload = false;
    return AVCONTEXT_DISCONTINUITY;
  }
  int result = AVCONTEXT_CONTINUE;
  if (mUnitStart) {
    // The end of a PES shows only when the next one starts, so this packet completes the previous
    // PES; its own payload is added later by processPayload. That leaves the caller room to drain
    // frames in between.
    if (state->kind == eKind::Pes && state->stream && state->delivering && state->seenUnitStart) {
      state->stream->completePes();
      state->hasData = state->stream->hasPackets();
      result = AVCONTEXT_STREAM_PID_DATA;
    } else if (state->kind == eKind::Pes && state->stream && !state->delivering) {
      // A first PES kept by probeAudio is given up if delivery has not begun by the next unit
      // start.
      state->stream->dropPes();
    }
    state->keepFirstPes = false;
    state->waitUnitStart = false;
    state->seenUnitStart = true;
  }
  return result;
}

bool AVContext::hasStreamData() const {
  PidState* state = current();
  return state != nullptr && state->hasData;
}

ElementaryStream* AVContext::currentStream() const {
  PidState* state = current();
  return state != nullptr && state->kind == eKind::Pes ? state->stream.get() : nullptr;
}

int AVContext::processPayload() {
  if (!mHasPayload) return AVCONTEXT_CONTINUE;
  PidState* state = current();
  if (state == nullptr) return AVCONTEXT_CONTINUE;
  const unsigned char* data = mPacket + mPayloadOffset;
  size_t length = kTsPacket - mPayloadOffset;
  if (state->kind == eKind::Pes) {
    // Probing comes first so that a replacement stream receives this very PES. The program change
    // tells the caller to fetch the streams again, as the old object has been destroyed.
    bool probed = mUnitStart && probeAudio(*state, data, length);
    processPes(*state, data, length, mUnitStart);
    return probed ? AVCONTEXT_PROGRAM_CHANGE : AVCONTEXT_CONTINUE;
  }
  return processSection(*state, data, length, mUnitStart);
}

// Private streams (type 6) without a telling descriptor, as ffmpeg writes AAC and MPEG audio in
// M2TS mode: the first PES decides. The stream is then registered anew, and its first PES kept.
bool AVContext::probeAudio(PidState& state, const unsigned char* data, size_t length) {
  if (!state.stream || state.stream->streamType() != 0x06 || std::strcmp(state.stream->codecName(), "data") != 0 ||
      state.probed)
    return false;
  state.probed = true;
  if (length < 9 || data[0] != 0 || data[1] != 0 || data[2] != 1 ||
      ((data[3] & 0xE0) != 0xC0 && data[3] != 0xBD && data[3] != 0xFD))
    return false;
  size_t start = 9u + data[8];
  if (start + 4 > length || data[start] != 0xFF) return false;
  const unsigned char* h = data + start;
  std::unique_ptr<ElementaryStream> stream;
  // ADTS has 12 sync bits and zero layer bits: F1 and F9 both mask to F0. FB masks to F2, fails
  // here, and passes the second test because its layer bits are not zero.
  if ((h[1] & 0xF6) == 0xF0) stream = std::make_unique<ES_AAC>(state.stream->pid, 0x06, "aac");
  else if ((h[1] & 0xE0) == 0xE0 && (h[1] & 0x06) != 0) stream = std::make_unique<ES_MPEG2Audio>(state.stream->pid, 0x06, "mp1");
  if (!stream) return false;
  // The type stays 0x06, so parsePmt still recognises the stream when a new version lists it, and
  // keeps it.
  state.stream = std::move(stream);
  state.keepFirstPes = true;
  return true;
}

void AVContext::processPes(PidState& state, const unsigned char* data, size_t length, bool unitStart) {
  if (!state.stream || !(state.delivering || state.keepFirstPes)) return;
  if (!unitStart) {
    state.stream->appendPes(data, length);
    return;
  }
  if (length < 9 || data[0] != 0 || data[1] != 0 || data[2] != 1) {
    state.stream->dropPes();
    return;
  }
  uint8_t streamId = data[3];
  uint64_t pts = PTS_UNSET;
  uint64_t dts = PTS_UNSET;
  size_t start = 6;
  // Streams without the optional header (padding, private 2, ECM, EMM, directory, DSM-CC, H.222.1 E).
  bool plain = streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 ||
               streamId == 0xF1 || streamId == 0xFF || streamId == 0xF2 || streamId == 0xF8;
  if (!plain) {
    size_t headerLength = data[8];
    start = 9 + headerLength;
    if (start > length) {
      state.stream->dropPes();
      return;
    }
    int flags = data[7] >> 6;
    // Flag value 2 means PTS alone, 3 means PTS at byte 9 and DTS at byte 14, five bytes each. The
    // length checks keep a short header from supplying payload bytes as a time stamp.
    if ((flags & 2) && headerLength >= 5) pts = readTimestamp(data + 9);
    if (flags == 3 && headerLength >= 10) dts = readTimestamp(data + 14);
  }
  state.stream->startPes(pts, dts);
  state.stream->appendPes(data + start, length - start);
}

int AVContext::processSection(PidState& state, const unsigned char* data, size_t length, bool unitStart) {
  if (!unitStart) {
    if (state.section.empty()) return AVCONTEXT_CONTINUE;  // waiting for a section start
    state.section.insert(state.section.end(), data, data + length);
    return completeSection(state);
  }
  // The pointer counts the bytes that finish the previous section: pointer 5 puts them at 1 to 5
  // and the new section at 6.
  size_t pointer = data[0];
  if (1 + pointer > length) return AVCONTEXT_TS_ERROR;
  int result = AVCONTEXT_CONTINUE;
  if (!state.section.empty()) {
    state.section.insert(state.section.end(), data + 1, data + 1 + pointer);
    result = completeSection(state);
    state.section.clear();
  }
  data += 1 + pointer;
  length -= 1 + pointer;
  if (length == 0 || data[0] == 0xFF) return result;
  state.section.assign(data, data + length);
  int next = completeSection(state);
  return next != AVCONTEXT_CONTINUE ? next : result;
}

int AVContext::completeSection(PidState& state) {
  if (state.section.size() < 3) return AVCONTEXT_CONTINUE;
  // The 12-bit length counts what follows it: bytes B0 0D give 3 + 13 = 16, a PAT with one
  // programme.
  size_t total = 3u + (((state.section[1] & 0x0F) << 8) | state.section[2]);
  // Twelve bytes cover the fixed fields parsePmt reads up to index 11, and let both parsers
  // subtract the four of the CRC.
  if (total > 1024 || total < 12) {
    state.section.clear();
    return AVCONTEXT_TS_ERROR;
  }
  if (state.section.size() < total) return AVCONTEXT_CONTINUE;
  state.section.resize(total);
  std::vector<unsigned char> section;
  section.swap(state.section);
  if (crc32Mpeg(section.data(), total) != 0) return AVCONTEXT_TS_ERROR;
  return state.kind == eKind::Pat ? parsePat(section) : parsePmt(state, section);
}

int AVContext::parsePat(const std::vector<unsigned char>& section) {
  if (section[0] != 0x00) return AVCONTEXT_CONTINUE;
  if (!(section[5] & 1)) return AVCONTEXT_CONTINUE;  // not yet applicable
  for (size_t at = 8; at + 4 <= section.size() - 4; at += 4) {
    uint16_t programme = static_cast<uint16_t>((section[at] << 8) | section[at + 1]);
    uint16_t pid = static_cast<uint16_t>(((section[at + 2] & 0x1F) << 8) | section[at + 3]);
    if (programme == 0 || pid == 0) continue;  // network PID
    if (mChannel != 0 && programme != mChannel) continue;
    PidState& state = mPids[pid];
    // The PAT is repeated throughout a stream; resetting a known entry would forget pmtVersion and
    // lastCc and announce the same PMT again.
    if (state.kind == eKind::Pmt && state.programme == programme) continue;
    state = PidState{};
    state.kind = eKind::Pmt;
    state.programme = programme;
  }
  return AVCONTEXT_CONTINUE;
}

int AVContext::parsePmt(PidState& state, const std::vector<unsigned char>& section) {
  if (section[0] != 0x02 || !(section[5] & 1)) return AVCONTEXT_CONTINUE;
  uint16_t programme = static_cast<uint16_t>((section[3] << 8) | section[4]);
  // Tables of several programmes can share one PID; the others are skipped.
  if (programme != state.programme) return AVCONTEXT_CONTINUE;
  int version = (section[5] >> 1) & 0x1F;
  if (version == state.pmtVersion) return AVCONTEXT_CONTINUE;
  size_t end = section.size() - 4;
  size_t infoLength = ((section[10] & 0x0F) << 8) | section[11];
  size_t at = 12 + infoLength;
  if (at > end) return AVCONTEXT_TS_ERROR;
  state.pmtVersion = version;
  std::vector<uint16_t> listed;
  while (at + 5 <= end) {
    uint8_t type = section[at];
    uint16_t pid = static_cast<uint16_t>(((section[at + 1] & 0x1F) << 8) | section[at + 2]);
    size_t esInfoLength = ((section[at + 3] & 0x0F) << 8) | section[at + 4];
    if (at + 5 + esInfoLength > end) return AVCONTEXT_TS_ERROR;
    auto known = mPids.find(pid);
    // A stream of unchanged type survives a new version with its delivery flag, buffers and
    // counter intact.
    bool keep = known != mPids.end() && known->second.kind == eKind::Pes && known->second.stream &&
                known->second.stream->streamType() == type;
    if (!keep && pid != 0 && pid != 0x1FFF && (known == mPids.end() || known->second.kind == eKind::Pes)) {
      // Adding to a std::map leaves references valid, so state, which lives in the same map, can
      // still be used. A replaced entry starts undelivered, and the caller has to call
      // startDelivery again.
      PidState& es = mPids[pid];
      es = PidState{};
      es.kind = eKind::Pes;
      es.programme = programme;
      es.stream = makeStream(pid, type, section.data() + at + 5, esInfoLength);
    }
    listed.push_back(pid);
    at += 5 + esInfoLength;
  }
  // Streams that a new version no longer lists are gone.
  for (auto it = mPids.begin(); it != mPids.end();) {
    // Limited to this programme, because its PMT says nothing about the streams of others. Erasing
    // destroys the stream, so pointers to it from streams() end here.
    bool stale = it->second.kind == eKind::Pes && it->second.programme == programme &&
                 std::find(listed.begin(), listed.end(), it->first) == listed.end();
    it = stale ? mPids.erase(it) : std::next(it);
  }
  return AVCONTEXT_PROGRAM_CHANGE;
}

// In ascending PID order, as the map sorts them. The context keeps ownership, and a PMT change or
// a probe can destroy what the pointers refer to.
std::vector<ElementaryStream*> AVContext::streams() const {
  std::vector<ElementaryStream*> found;
  for (const auto& [pid, state] : mPids)
    if (state.kind == eKind::Pes && state.stream) found.push_back(state.stream.get());
  return found;
}

uint16_t AVContext::programmeOfPid(uint16_t pid) const {
  auto found = mPids.find(pid);
  return found == mPids.end() ? 0xFFFF : found->second.programme;
}

ElementaryStream* AVContext::streamOfPid(uint16_t pid) const {
  auto found = mPids.find(pid);
  return found == mPids.end() || found->second.kind != eKind::Pes ? nullptr : found->second.stream.get();
}

// Started in the middle of a PES, delivery takes effect at the next unit start, since appendPes
// needs an open one; a PES kept by probeAudio is the exception.
void AVContext::startDelivery(uint16_t pid) {
  auto found = mPids.find(pid);
  if (found != mPids.end() && found->second.kind == eKind::Pes) found->second.delivering = true;
}

void AVContext::stopDelivery(uint16_t pid) {
  auto found = mPids.find(pid);
  if (found == mPids.end() || found->second.kind != eKind::Pes) return;
  found->second.delivering = false;
  if (found->second.stream) found->second.stream->dropPes();
}

bool AVContext::isDelivering(uint16_t pid) const {
  auto found = mPids.find(pid);
  return found != mPids.end() && found->second.delivering;
}

}  // namespace TSDemux
