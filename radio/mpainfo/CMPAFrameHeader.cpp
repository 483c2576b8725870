/*
 * Finds an MPEG audio frame header in a stream and decodes its four bytes into fields. The
 * searching constructor filters positions with IsCandidate, decodes those that pass, and compares
 * them with a pattern header if one is given. The decoded fields are the basis for the frame
 * length, the side information size and the compatibility test.
 */
#include "radio/mpainfo/CMPAFrameHeader.h"

#include "radio/mpainfo/CMPAException.h"
#include "radio/mpainfo/CMPAStream.h"

namespace {

// [version][index]; version 1 is reserved.
const uint32_t kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// kbit/s by [lsf][layer][index]; index 0 is free format, 15 invalid.
const uint32_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

const uint32_t kSamplesPerFrame[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};
// Samples per frame / 8 / slot size, for example 1152 / 8 / 1 = 144 and 384 / 8 / 4 = 12. The
// frame length is counted in slots.
const uint32_t kCoefficients[2][3] = {{12, 144, 144}, {12, 144, 72}};
const uint32_t kSlotSizes[3] = {4, 1, 1};

// MPEG-1 Layer II: which bit rates the standard allows with one channel and with two.
bool layer2Allowed(uint32_t kbps, bool mono)
{
  // The rate comes from the Layer II row of the table, and 0 has been refused before.
  switch (kbps) {
    case 32: case 48: case 56: case 80: return mono;
    case 64: case 96: case 112: case 128: case 160: case 192: return true;
    default: return !mono;  // 224 .. 384
  }
}

}  // namespace

bool CMPAFrameHeader::IsCandidate(const uint8_t* h)
{
  // A cheap filter for 11 set sync bits and a bit-rate index other than 15. A reserved version or
  // layer still passes and is refused by decode.
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && (h[2] & 0xF0) != 0xF0;
}

CMPAFrameHeader::CMPAFrameHeader(const uint8_t* header, const char* fileName)
{
  decode(header, fileName);
}

CMPAFrameHeader::CMPAFrameHeader(CMPAStream* stream, uint32_t& offset, bool exact, bool reverse,
                                 const CMPAFrameHeader* compareHeader)
{
  const char* name = stream->GetFilename();
  auto tryAt = [&](uint32_t position) {
    uint32_t at = position;
    const uint8_t* bytes = stream->ReadBytes(4, at, false, reverse);
    if (!IsCandidate(bytes)) return false;
    uint8_t copy[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    decode(copy, name);
    // Fields of a refused header stay behind in the object; the next header that decodes
    // overwrites them all.
    if (compareHeader != nullptr && !IsCompatible(*compareHeader))
      throw CMPAException(CMPAException::eIncompatibleHeader, name);
    return true;
  };

  if (exact) {
    // Nearest positions first. Only a position that is no candidate leads to the next step; an
    // exception from tryAt ends the search.
    const int steps[] = {0, 1, -1, 2, -2, 3, -3};
    for (int step : steps) {
      // Signed 64-bit, so that offset 1 with step -2 gives -1 and is skipped instead of wrapping
      // to a huge offset.
      const int64_t position = static_cast<int64_t>(offset) + step;
      if (position < 0 || position > UINT32_MAX) continue;
      if (tryAt(static_cast<uint32_t>(position))) {
        offset = static_cast<uint32_t>(position);
        return;
      }
    }
    throw CMPAException(CMPAException::eNoFrameInTolerance, name);
  }

  uint32_t position = offset;
  // The start counts as well, so up to 16385 positions are tried.
  for (uint32_t moves = 0; moves <= kMaxSearchMoves; ++moves) {
    bool found = false;
    try {
      found = tryAt(position);
    } catch (const CMPAEndOfFileException&) {
      // This handler must stand before the one for the base class, which would swallow the end of
      // the data and let the search go on.
      throw;
    } catch (const CMPAException& error) {
      // Only a header that does not decode or does not match moves the search on.
      if (error.IsFileError()) throw;
    }
    if (found) {
      offset = position;
      return;
    }
    if (reverse) {
      // Stops at the start of the data; a further step would wrap the unsigned position.
      if (position == 0) break;
      --position;
    } else {
      ++position;
    }
  }
  throw CMPAException(CMPAException::eNoFrameInTolerance, name);
}

void CMPAFrameHeader::decode(const uint8_t* h, const char* fileName)
{
  auto corrupt = [fileName] { return CMPAException(CMPAException::eHeaderCorrupt, fileName); };

  // Worked example for the bytes FF FB 90: 0xFB gives version 3 (MPEG-1), layer bits 1 (Layer III)
  // and no CRC; 0x90 gives bit-rate index 9, 128 kbit/s, and sample rate index 0, 44100 Hz.
  const uint32_t version = (h[1] >> 3) & 3;
  if (version == eMPEGReserved) throw corrupt();
  m_version = static_cast<MPAVersion>(version);
  m_lsf = m_version != eMPEG1;
  const uint32_t layerBits = (h[1] >> 1) & 3;
  if (layerBits == 0) throw corrupt();
  // The bits count down while the enum counts up: 3 is Layer I, 1 is Layer III.
  m_layer = static_cast<MPALayer>(3 - layerBits);
  m_crcProtected = (h[1] & 1) == 0;

  const uint32_t bitrateIndex = h[2] >> 4;
  if (bitrateIndex == 15) throw corrupt();
  m_bitrate = kBitrates[m_lsf ? 1 : 0][m_layer][bitrateIndex] * 1000;
  // Free format has no rate in the header, so CalcFrameSize could not work out a length.
  if (m_bitrate == 0) throw CMPAException(CMPAException::eFreeBitrate, fileName);

  const uint32_t sampleRateIndex = (h[2] >> 2) & 3;
  if (sampleRateIndex == 3) throw corrupt();
  m_sampleRate = kSampleRates[m_version][sampleRateIndex];
  m_paddingSize = (h[2] >> 1) & 1;
  m_private = (h[2] & 1) != 0;
  m_samplesPerFrame = kSamplesPerFrame[m_lsf ? 1 : 0][m_layer];

  m_channelMode = static_cast<ChannelMode>(h[3] >> 6);
  m_modeExt = (h[3] >> 4) & 3;
  // Joint stereo gives 4, 8, 12 or 16; the other modes use the full 32.
  m_bound = m_channelMode == eJointStereo ? (m_modeExt + 1) * 4 : 32;
  m_copyright = (h[3] & 0x08) != 0;
  m_original = (h[3] & 0x04) != 0;
  m_emphasis = h[3] & 3;
  if (m_emphasis == 2) throw corrupt();

  m_allocationTableIndex = 0;
  if (m_layer != eLayer2) return;
  if (m_lsf) {
    m_allocationTableIndex = 4;
    return;
  }
  const uint32_t kbps = m_bitrate / 1000;
  if (!layer2Allowed(kbps, IsMono())) throw corrupt();
  // The table depends on the rate of one channel: 192 kbit/s in stereo counts as 96, in mono as
  // 192.
  const uint32_t perChannel = IsMono() ? kbps : kbps / 2;
  switch (perChannel) {
    case 32: case 48:
      m_allocationTableIndex = m_sampleRate == 32000 ? 3 : 2;
      break;
    case 56: case 64: case 80:
      m_allocationTableIndex = 0;
      break;
    case 96: case 112: case 128: case 160: case 192:
      m_allocationTableIndex = m_sampleRate == 48000 ? 0 : 1;
      break;
    default:
      m_allocationTableIndex = 0;
      break;
  }
}

uint32_t CMPAFrameHeader::CalcFrameSize() const
{
  const uint32_t lsf = m_lsf ? 1 : 0;
  return kSlotSizes[m_layer] * (kCoefficients[lsf][m_layer] * m_bitrate / m_sampleRate + m_paddingSize);
}

uint32_t CMPAFrameHeader::GetSideInfoSize() const
{
  // These are the Layer III sizes; the layer itself is not checked.
  if (!m_lsf) return IsMono() ? 17 : 32;
  return IsMono() ? 9 : 17;
}

bool CMPAFrameHeader::IsCompatible(const CMPAFrameHeader& other) const
{
  // Bit rate, padding and the kind of stereo may differ, since they can change from frame to frame
  // within one file.
  return m_version == other.m_version && m_layer == other.m_layer && m_sampleRate == other.m_sampleRate &&
         IsMono() == other.IsMono() && m_emphasis == other.m_emphasis;
}
