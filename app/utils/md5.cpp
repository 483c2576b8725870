/*
 * Computes MD5 over data that may arrive in pieces. md5_init sets the state, md5_update compresses
 * full blocks and keeps the remainder in the context, and md5_final sends padding and length
 * through md5_update before it writes out the state. The bit count serves twice: it tells how full
 * the buffer is and supplies the length that ends the message.
 */
#include "app/utils/md5.h"

#include <cstring>
#include <utility>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr uint32_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// bits must lie in 1 to 31, since a shift by 32 is undefined; kShift holds values from 4 to 23.
uint32_t rotateLeft(uint32_t value, uint32_t bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Byte order is spelled out so the digest is the same on any host.
uint32_t readLittleEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void writeLittleEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = uint8_t(value);
  bytes[1] = uint8_t(value >> 8);
  bytes[2] = uint8_t(value >> 16);
  bytes[3] = uint8_t(value >> 24);
}

// One of the 64 steps with every index known at compile time, so the whole block unrolls into
// straight-line code on registers (the looped form was half again slower than md5sum).
template <int Step>
inline void step(uint32_t (&x)[4], const uint32_t (&words)[16]) {
  // The roles rotate instead of the values: steps 0, 1, 2 and 3 write x[0], x[3], x[2] and x[1],
  // so no words are moved between steps.
  constexpr int target = (4 - Step % 4) % 4;
  constexpr int bi = (target + 1) % 4, ci = (target + 2) % 4, di = (target + 3) % 4;
  const uint32_t b = x[bi], c = x[ci], d = x[di];
  // The first two selections in their one-operation-shorter equivalent forms.
  uint32_t mixed;
  if constexpr (Step < 16) {
    // Takes the bit of c where b is set and the bit of d elsewhere.
    mixed = d ^ (b & (c ^ d));
  } else if constexpr (Step < 32) {
    mixed = c ^ (d & (b ^ c));
  } else if constexpr (Step < 48) {
    mixed = b ^ c ^ d;
  } else {
    mixed = c ^ (b | ~d);
  }
  // Each group of 16 steps reads every message word once, in its own order; step 17 reads word (5
  // * 17 + 1) % 16 = 6.
  constexpr int index = Step < 16   ? Step
                        : Step < 32 ? (5 * Step + 1) % 16
                        : Step < 48 ? (3 * Step + 5) % 16
                                    : (7 * Step) % 16;
  x[target] = b + rotateLeft(x[target] + mixed + kSine[Step] + words[index], kShift[Step]);
}

// The comma fold runs the steps from left to right, which matters because each uses the result of
// the one before.
template <int... Steps>
inline void allSteps(uint32_t (&x)[4], const uint32_t (&words)[16], std::integer_sequence<int, Steps...>) {
  (step<Steps>(x, words), ...);
}

void compressBlock(uint32_t state[4], const uint8_t* block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = readLittleEndian32(block + 4 * i);

  uint32_t x[4] = {state[0], state[1], state[2], state[3]};
  allSteps(x, words, std::make_integer_sequence<int, 64>());
  // The result is added to the incoming state, modulo 2^32, so each block's outcome depends on all
  // blocks before it.
  for (int i = 0; i < 4; ++i) state[i] += x[i];
}

}  // namespace

void md5_init(Md5Context& context) {
  context.count[0] = 0;
  context.count[1] = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  std::memset(context.buffer, 0, sizeof context.buffer);
}

void md5_update(Md5Context& context, const void* data, size_t length) {
  // Leaving here keeps a null pointer with length 0 away from memcpy.
  if (length == 0) return;
  const auto* input = static_cast<const uint8_t*>(data);
  // Bits to bytes, then the remainder of 64: after 70 bytes the count is 560 and 6 bytes wait in
  // the buffer. This must be read before the count is advanced.
  size_t used = (context.count[0] >> 3) & 63;

  // The two words are joined so that a carry out of the low one reaches the high one.
  const uint64_t bits = (uint64_t(context.count[1]) << 32 | context.count[0]) + uint64_t(length) * 8;
  context.count[0] = uint32_t(bits);
  context.count[1] = uint32_t(bits >> 32);

  if (used > 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context.buffer + used, input, take);
    used += take;
    input += take;
    length -= take;
    if (used < 64) return;
    compressBlock(context.state, context.buffer);
  }
  // Nothing waits in the buffer now, so full blocks are compressed straight from the input and a
  // remainder under 64 bytes goes to the buffer's start.
  for (; length >= 64; input += 64, length -= 64) compressBlock(context.state, input);
  if (length > 0) std::memcpy(context.buffer, input, length);
}

void md5_final(Md5Digest& digest, Md5Context& context) {
  // The length is saved before padding, because md5_update counts the padding bytes as well.
  uint8_t lengthBytes[8];
  writeLittleEndian32(lengthBytes, context.count[0]);
  writeLittleEndian32(lengthBytes + 4, context.count[1]);

  // Pad to 56 bytes past a block boundary, leaving room for the 64-bit length.
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = (context.count[0] >> 3) & 63;
  // At least one byte is added. With 3 bytes waiting, 53 are added to reach 56; with 60 waiting,
  // another 60 reach 120, which spills into a second block.
  md5_update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  // These 8 bytes complete the block, so this call compresses it and the state is final.
  md5_update(context, lengthBytes, sizeof lengthBytes);

  for (int i = 0; i < 4; ++i) writeLittleEndian32(digest.data() + 4 * i, context.state[i]);
}

std::string md5_digest_hex(const Md5Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

Md5Digest md5_of(const void* data, size_t length) {
  Md5Context context;
  md5_init(context);
  md5_update(context, data, length);
  Md5Digest digest;
  md5_final(digest, context);
  return digest;
}

std::string md5_hex(const std::string& text) {
  return md5_digest_hex(md5_of(text.data(), text.size()));
}
