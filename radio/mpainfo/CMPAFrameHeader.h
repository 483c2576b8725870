// An MPEG-1, MPEG-2 or MPEG-2.5 audio frame header of layer I, II or III, found by searching
// the stream from an offset and decoded from its four bytes.
#pragma once

#include <cstdint>

class CMPAStream;

class CMPAFrameHeader {
public:
  enum MPAVersion { eMPEG25 = 0, eMPEGReserved = 1, eMPEG2 = 2, eMPEG1 = 3 };
  enum MPALayer { eLayer1 = 0, eLayer2 = 1, eLayer3 = 2 };
  enum ChannelMode { eStereo = 0, eJointStereo = 1, eDualChannel = 2, eSingleChannel = 3 };

  // Searches from offset (moved to the header found). exact tries offset, +1, -1 .. +3, -3;
  // otherwise up to 16384 bytes forward, or backward with reverse. With compareHeader, a
  // header of another version, layer, sample rate, channel count or emphasis is refused.
  CMPAFrameHeader(CMPAStream* stream, uint32_t& offset, bool exact, bool reverse,
                  const CMPAFrameHeader* compareHeader);
  // Decodes four bytes; throws code 7 (corrupt) or 8 (free format). fileName names the source.
  CMPAFrameHeader(const uint8_t* header, const char* fileName);

  // Frame length in bytes, padding included.
  uint32_t CalcFrameSize() const;
  // Bytes of side information after the header (where a Xing header stands).
  uint32_t GetSideInfoSize() const;
  bool IsMono() const { return m_channelMode == eSingleChannel; }
  // Same version, layer, sample rate, channel count and emphasis.
  bool IsCompatible(const CMPAFrameHeader& other) const;

  // True for the 4 bytes that may open a frame (sync word, no invalid bit-rate index).
  static bool IsCandidate(const uint8_t* header);

  MPAVersion m_version = eMPEG1;
  bool m_lsf = false;
  MPALayer m_layer = eLayer3;
  ChannelMode m_channelMode = eStereo;
  uint32_t m_emphasis = 0;
  uint32_t m_sampleRate = 0;
  uint32_t m_samplesPerFrame = 0;
  uint32_t m_bitrate = 0;
  uint32_t m_paddingSize = 0;
  bool m_crcProtected = false;
  bool m_private = false;
  bool m_copyright = false;
  bool m_original = false;
  uint32_t m_modeExt = 0;
  uint32_t m_bound = 32;
  uint32_t m_allocationTableIndex = 0;

  static constexpr uint32_t kMaxSearchMoves = 16384;

private:
  void decode(const uint8_t* header, const char* fileName);
};
