// Frame splitters of ADTS (ISO/IEC 14496-3) and MPEG audio layers I-III (ISO/IEC 11172-3,
// 13818-3). Bytes before a valid header are skipped; a frame that is not yet whole waits.
#include "platform/tsdemux/tsdemux.h"

namespace TSDemux {

namespace {

// Sampling rate by the header's 4-bit index, for example 44100 for index 4. A 0 marks an index
// without a rate, which the parser rejects as a header.
const int kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                            16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Rows are MPEG-1, MPEG-2 and MPEG-2.5; MPEG-2 with index 1 gives 24000.
const int kMpaRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]
const int kMpaBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

}  // namespace

// Delivers at most one frame per call. The packet points into mData without copying, so it is
// valid only until that buffer changes; false means that more data is needed.
bool ES_AAC::parse(STREAM_PKT* pkt) {
  while (mData.size() - mConsumed >= 7) {
    const unsigned char* h = mData.data() + mConsumed;
    int rate = kAdtsRates[(h[2] >> 2) & 0x0F];
    // The 13-bit length includes the header: low bits 0 in h[3], then 0x2E and 0x7F, give 368 + 3
    // = 371 bytes.
    size_t length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
    size_t headerLength = (h[1] & 1) ? 7 : 9;
    // The mask leaves the MPEG version and checksum bits free. Refusing lengths below the header
    // size also ensures that an accepted frame moves mConsumed forward.
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || rate == 0 || length < headerLength) {
      ++mConsumed;
      continue;
    }
    // mConsumed stays at the header, so the next call tries the same frame again.
    if (mData.size() - mConsumed < length) return false;
    int channels = ((h[2] & 1) << 2) | (h[3] >> 6);
    // The field holds the number of blocks less one: 0 means 1024 samples, 3 means 4096.
    uint64_t samples = 1024u * ((h[6] & 3u) + 1);
    noteInfo(channels, rate, 0);
    stampFrame(pkt, mConsumed, samples, rate);
    pkt->data = h;
    pkt->size = length;
    mConsumed += length;
    return true;
  }
  return false;
}

bool ES_MPEG2Audio::parse(STREAM_PKT* pkt) {
  while (mData.size() - mConsumed >= 4) {
    const unsigned char* h = mData.data() + mConsumed;
    int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    // The field counts backwards: 3 is layer I, 1 is layer III, and the reserved 0 becomes 4 and
    // is rejected.
    int layer = 4 - ((h[1] >> 1) & 3);
    int bitIndex = h[2] >> 4;
    int rateIndex = (h[2] >> 2) & 3;
    // Free-format frames (bit-rate index 0) carry no length and are skipped.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitIndex == 0 ||
        bitIndex == 15 || rateIndex == 3) {
      ++mConsumed;
      continue;
    }
    bool mpeg1 = version == 3;
    int rate = kMpaRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][rateIndex];
    int bitRate = kMpaBitRates[mpeg1 ? 0 : 1][layer - 1][bitIndex] * 1000;
    int padding = (h[2] >> 1) & 1;
    size_t length;
    uint64_t samples;
    if (layer == 1) {
      length = static_cast<size_t>((12 * bitRate / rate + padding) * 4);
      samples = 384;
    } else if (layer == 2 || mpeg1) {
      // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
      length = static_cast<size_t>(144 * bitRate / rate + padding);
      samples = 1152;
    } else {
      // Layer III of MPEG-2 and 2.5 has half the samples per frame, hence 72 in place of 144.
      length = static_cast<size_t>(72 * bitRate / rate + padding);
      samples = 576;
    }
    if (mData.size() - mConsumed < length) return false;
    int channels = ((h[3] >> 6) == 3) ? 1 : 2;
    noteInfo(channels, rate, bitRate);
    stampFrame(pkt, mConsumed, samples, rate);
    pkt->data = h;
    pkt->size = length;
    mConsumed += length;
    return true;
  }
  return false;
}

}  // namespace TSDemux
