/*
 * Decides which character set an HTML page is read in, from its first bytes. pageCharset tries the
 * sources in order of trust: a byte-order mark, the declaration in a meta element, the XML
 * declaration, and last a guess from the bytes. The two declaration readers return lower-case
 * names, which the comparisons in pageCharset rely on, and an empty string passes the question on
 * to the next source.
 */
#include "platform/docplain/docplain_charset.h"

#include "platform/docplain/docplain_internal.h"
#include "platform/encdetect/encoding_detect.h"

#include <cctype>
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
    // A block ending in E2 82 passes as a character cut short, while C3 41 fails because 41 is no
    // continuation byte.
    for (size_t k = at + 1; k < bytes.size(); ++k)
      if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return false;
    return true;
  }
  return true;
}

}  // namespace

std::string xmlDeclarationCharset(std::string_view bytes)
{
  size_t at = 0;
  while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  // `at` may equal the size here, for an empty or all-blank page; the comparison then simply
  // fails.
  if (bytes.compare(at, 5, "<?xml") != 0) return {};
  const size_t end = bytes.find("?>", at);
  if (end == std::string_view::npos) return {};
  // The search is kept to the declaration, so the word "encoding" in the page's own text is not
  // taken for it.
  const std::string_view declaration = bytes.substr(at, end - at);
  size_t pos = declaration.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += 8;
  while (pos < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[pos]))) ++pos;
  if (pos >= declaration.size() || declaration[pos] != '=') return {};
  ++pos;
  while (pos < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[pos]))) ++pos;
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) return {};
  const char quote = declaration[pos++];
  // The value ends at the same kind of quote that opened it.
  const size_t close = declaration.find(quote, pos);
  if (close == std::string_view::npos) return {};
  std::string name(declaration.substr(pos, close - pos));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string metaCharset(std::string_view bytes)
{
  // The head is copied because it is folded to lower case, which lets tags match in any case.
  std::string head(bytes.substr(0, kMetaScan));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = head.find('>', at);
    // A tag still open where the scanned block ends is read as far as it goes.
    const std::string_view tag =
        std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Finding the bare word covers both forms: charset="utf-8" as an attribute, and
    // content="text/html; charset=koi8-r", where no quote follows the equals sign. A tag without a
    // usable name does not end the search.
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
  // The cut may split a character, which readsAsUtf8 allows for at the end.
  bytes = bytes.substr(0, kGuessScan);
  // UTF-8 is tested first since the code-page guess only chooses among single-byte sets. Plain
  // ASCII also ends here.
  if (readsAsUtf8(bytes)) return "UTF-8";
  switch (cyrillic_codepage_guess(bytes.data(), bytes.size())) {
    case eKoi8r: return "KOI8-R";
    case eMacOsRus: return "MAC-CYRILLIC";
    case eIso5: return "ISO-8859-5";
    case eCp866: return "CP866";
    default: return "windows-1251";
  }
}

std::string pageCharset(std::string& head)
{
  if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    // The mark is removed from the caller's own string, so the text must be decoded from `head` as
    // it stands after this call.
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
  // As browsers do, a meta element's charset before an XML declaration's.
  std::string declared = metaCharset(head);
  if (declared.empty()) declared = xmlDeclarationCharset(head);
  // A page that reached us as bytes cannot be UTF-16 without a mark, whatever it says.
  if (declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0 || declared == "unicode") declared.clear();
  // This needs the exact lower-case name and maps two other spellings to the one that guessCharset
  // also returns.
  if (declared == "x-cp1251" || declared == "cp-1251") declared = "windows-1251";
  if (!declared.empty()) return declared;
  // Also reached when a UTF-16 or UTF-32 claim was dropped above: an ASCII page that declares
  // utf-16 comes out as UTF-8.
  return guessCharset(head);
}

}  // namespace docplain
