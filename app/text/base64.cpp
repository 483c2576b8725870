/*
 * Turns bytes into Base64 text and back, three bytes to four characters of 6 bits. Encoding
 * computes its length by arithmetic, so a call with null output sizes the buffer for a second call
 * that fills it. Decoding pulls characters through a reader that hides line breaks and endings,
 * assembles 24-bit groups and passes them to a bounds-checked store. The string functions wrap
 * these two buffer functions.
 */
#include "app/text/base64.h"


namespace {

// A character's position in the string is its 6-bit value, so the order must not change.
constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The reader's signals are negative, so a test for < 0 tells them from the values 0 to 63.
constexpr int kEnd = -1;
constexpr int kForeign = -2;
constexpr int kPad = -3;
constexpr long kBroken = -1;
constexpr long kNoRoom = -3;

// Reads the input one character at a time: the standard alphabet skips line breaks, the
// URL-safe one ends at a line break or "=".
class cBase64Reader {
public:
  cBase64Reader(std::string_view text, bool url) : m_text(text), m_url(url) {}

  // The next character's value, or kEnd, kForeign or kPad.
  int next()
  {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos++];
      if (c == '\0') break;
      if (c == '\r' || c == '\n') {
        if (m_url) break;
        continue;
      }
      if (c == '=') return m_url ? kEnd : kPad;
      for (int i = 0; i < 64; ++i) {
        if ((m_url ? kUrlSafe : kStandard)[i] == c) return i;
      }
      return kForeign;
    }
    // Moving to the end makes the stop permanent: text after a NUL, or after a URL-safe line
    // break, is not read by later calls.
    m_pos = m_text.size();
    return kEnd;
  }

private:
  std::string_view m_text;
  bool m_url;
  size_t m_pos = 0;
};

// Stores `count` bytes of a group when there is room; counts them in any case.
bool storeBytes(unsigned long group, int count, unsigned char* out, size_t outSize, size_t& total)
{
  if (out != nullptr) {
    // Checked before the first write, so a group is stored whole or not at all; earlier groups
    // stay in the buffer.
    if (total + count > outSize) return false;
    for (int i = 0; i < count; ++i) out[total + i] = static_cast<unsigned char>(group >> (16 - 8 * i));
  }
  total += count;
  return true;
}

}  // namespace

size_t base64_encode_buf(const void* data, size_t count, char* out, bool url)
{
  const char* alphabet = url ? kUrlSafe : kStandard;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const size_t tail = count % 3;
  // Five bytes leave a tail of 2: 4 + 3 = 7 characters URL-safe, 4 + 4 = 8 with padding.
  const size_t length = count / 3 * 4 + (tail == 0 ? 0 : url ? tail + 1 : 4);
  if (out == nullptr) return length;

  size_t o = 0;
  for (size_t i = 0; i < count; i += 3) {
    const size_t have = count - i < 3 ? count - i : 3;
    unsigned long group = static_cast<unsigned long>(bytes[i]) << 16;
    if (have > 1) group |= static_cast<unsigned long>(bytes[i + 1]) << 8;
    if (have > 2) group |= bytes[i + 2];
    // One more character than there are bytes: the single byte 0x4D gives the values 19 and 16,
    // "TQ", then "==" in the standard form.
    for (size_t k = 0; k <= have; ++k) out[o++] = alphabet[(group >> (18 - 6 * k)) & 0x3F];
    if (!url) {
      for (size_t k = have; k < 3; ++k) out[o++] = '=';
    }
  }
  return length;
}

long base64_decode_buf(std::string_view text, void* out, size_t outSize, bool url)
{
  unsigned char* bytes = static_cast<unsigned char*>(out);
  cBase64Reader reader(text, url);
  size_t total = 0;
  for (;;) {
    const int first = reader.next();
    // Text may end between groups; empty text thus gives 0.
    if (first < 0) return static_cast<long>(total);
    const int second = reader.next();
    if (second < 0) return kBroken;
    unsigned long group = (static_cast<unsigned long>(first) << 18) | (static_cast<unsigned long>(second) << 12);

    const int third = reader.next();
    int tailBytes = 0;
    // Two characters carry 12 bits, enough for one byte; the low 4 bits are dropped.
    if (third == kPad || (url && third < 0)) {
      tailBytes = 1;
    } else if (third < 0) {
      return kBroken;
    } else {
      group |= static_cast<unsigned long>(third) << 6;
      const int fourth = reader.next();
      if (fourth == kPad || (url && fourth < 0)) {
        tailBytes = 2;
      } else if (fourth < 0) {
        return kBroken;
      } else {
        group |= static_cast<unsigned long>(fourth);
        if (!storeBytes(group, 3, bytes, outSize, total)) return kNoRoom;
        continue;
      }
    }
    if (!storeBytes(group, tailBytes, bytes, outSize, total)) return kNoRoom;
    return static_cast<long>(total);
  }
}

std::string base64_encode_str(std::string_view bytes, bool url)
{
  std::string out(base64_encode_buf(bytes.data(), bytes.size(), nullptr, url), '\0');
  base64_encode_buf(bytes.data(), bytes.size(), out.data(), url);
  return out;
}

std::string base64_decode_str(std::string_view text, bool url)
{
  const long length = base64_decode_buf(text, nullptr, 0, url);
  // Covers errors and empty results alike, so a caller can't tell them apart here.
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  base64_decode_buf(text, out.data(), out.size(), url);
  return out;
}

std::string base64url_encode(const void* data, size_t count)
{
  return base64_encode_str(std::string_view(static_cast<const char*>(data), count), true);
}

std::string base64_encode_std(const void* data, size_t count)
{
  return base64_encode_str(std::string_view(static_cast<const char*>(data), count), false);
}
