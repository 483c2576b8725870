#include "platform/docplain/docplain_charset.h"

#include "platform/docplain/docplain_internal.h"

#include <iconv.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace docplain {
namespace {

constexpr size_t kMetaScan = 16 << 10;
constexpr size_t kGuessScan = 16 << 10;

// Whether the bytes are UTF-8, a sequence cut off at the very end allowed.
bool readsAsUtf8(std::string_view bytes)
{
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t length = utf8SequenceLength(bytes, at);
    if (length > 0) {
      at += length;
      continue;
    }
    // Only a lead byte followed by nothing but continuations up to the end is a cut sequence.
    if (bytes.size() - at > 3 || static_cast<unsigned char>(bytes[at]) < 0xC2) return false;
    for (size_t k = at + 1; k < bytes.size(); ++k)
      if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return false;
    return true;
  }
  return true;
}

// How much the bytes read in `charset` look like Russian prose: frequent small letters count
// most, capitals little, and anything else above ASCII (box drawing, signs) counts against.
long russianScore(std::string_view bytes, const char* charset)
{
  iconv_t converter = iconv_open("UTF-32LE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
  long score = 0;
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) < 0x80) continue;
    char in = byte;
    uint32_t out = 0;
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(&out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
      score -= 2;
      continue;
    }
    static const char16_t kFrequent[] = u"оеаинтсрвлкмдпу";
    if (std::char_traits<char16_t>::find(kFrequent, 15, static_cast<char16_t>(out)) != nullptr) score += 3;
    else if (out >= 0x0430 && out <= 0x044F) score += 1;
    else if (out < 0x0410 || out > 0x042F) score -= 2;
  }
  iconv_close(converter);
  return score;
}

}  // namespace

std::string metaCharset(std::string_view bytes)
{
  std::string head(bytes.substr(0, kMetaScan));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = head.find('>', at);
    const std::string_view tag =
        std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t pos = tag.find("charset");
    if (pos == std::string_view::npos) continue;
    pos += 7;
    while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '\t')) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') continue;
    ++pos;
    while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '\t' || tag[pos] == '"' || tag[pos] == '\'')) ++pos;
    std::string name;
    while (pos < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[pos])) || std::strchr("-_.:", tag[pos])))
      name.push_back(tag[pos++]);
    if (!name.empty()) return name;
  }
  return {};
}

std::string guessCharset(std::string_view bytes)
{
  bytes = bytes.substr(0, kGuessScan);
  if (readsAsUtf8(bytes)) return "UTF-8";
  std::string best = "windows-1251";
  long bestScore = russianScore(bytes, best.c_str());
  for (const char* candidate : {"KOI8-R", "CP866"}) {
    const long score = russianScore(bytes, candidate);
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

std::string pageCharset(std::string& head)
{
  if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    head.erase(0, 3);
    return "UTF-8";
  }
  if (head.compare(0, 2, "\xFF\xFE") == 0) {
    head.erase(0, 2);
    return "UTF-16LE";
  }
  if (head.compare(0, 2, "\xFE\xFF") == 0) {
    head.erase(0, 2);
    return "UTF-16BE";
  }
  std::string declared = metaCharset(head);
  // A page that reached us as bytes cannot be UTF-16 without a mark, whatever it says.
  if (declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0 || declared == "unicode") declared.clear();
  if (declared == "x-cp1251" || declared == "cp-1251") declared = "windows-1251";
  if (!declared.empty()) return declared;
  return guessCharset(head);
}

}  // namespace docplain
