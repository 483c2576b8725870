/*
 * Takes a document path from a C caller, works out the file's format and runs the matching reader,
 * which sends its text back through the caller's callbacks. The path is turned into UTF-8 and then
 * into a host path; the format comes from the extension or the first bytes. The reader gets one
 * cRunSink, which repairs broken UTF-8 before each callback and remembers a request to stop. The
 * sequence and blank helpers in the docplain namespace work on raw bytes and keep no state.
 */
#include "platform/docplain/docplain.h"

#include "platform/devroot/devroot_nocase.h"
#include "platform/docplain/docplain_internal.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>

namespace docplain {

bool cRunSink::cancelled(int percent)
{
  // A stop is final: once m_stopped is set, the cancel check is not asked again, and tagged() and
  // pdf() return false without calling back. Without a cancel check only a callback can stop the
  // parse.
  if (!m_stopped && m_cancel && m_cancel(m_cancelContext, percent) != 0) m_stopped = true;
  return m_stopped;
}

size_t utf8SequenceLength(std::string_view text, size_t at)
{
  // `at` must lie inside the text. A zero byte counts as broken (length 0), because the callbacks
  // get zero-terminated strings and would lose everything after it.
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c != 0 && c < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // The second byte's range is narrowed to shut out overlong forms: E0 80 AE would spell "." in
    // three bytes, but 80 is below A0.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogate halves
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    // F4 90 80 80 would be U+110000, one past the last code point, so the second byte ends at 8F.
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is broken too; this also keeps the loop below within
  // the text.
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

namespace {

// Callers get well-formed UTF-8 whatever a damaged file held; a broken byte becomes U+FFFD.
const std::string& wellFormed(const std::string& text, std::string& repaired)
{
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = utf8SequenceLength(text, at);
    if (length == 0) break;
    at += length;
  }
  // Sound text is returned without a copy. The result refers to either `text` or `repaired`, so
  // both must outlive its use.
  if (at == text.size()) return text;
  repaired.assign(text, 0, at);
  while (at < text.size()) {
    const size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      repaired += "\xEF\xBF\xBD";
      // Only one byte is passed over, so that a sound character right after a broken lead is kept:
      // E2 82 41 gives two U+FFFD and then "A".
      ++at;
    } else {
      repaired.append(text, at, length);
      at += length;
    }
  }
  return repaired;
}

}  // namespace

bool cRunSink::tagged(const char* tag, const std::string& text)
{
  if (m_stopped) return false;
  std::string repaired;
  // `repaired` may own the bytes handed over, so it has to live until the callback returns.
  if (m_callbacks->first(m_callbacks->context, tag ? tag : "", wellFormed(text, repaired).c_str()) == 0)
    m_stopped = true;
  return !m_stopped;
}

bool cRunSink::pdf(bool paragraphStart, const std::string& text)
{
  if (m_stopped) return false;
  // A caller without a continuation callback gets every run as a paragraph of its own.
  DocplainTextCallback callback = paragraphStart || !m_callbacks->second ? m_callbacks->first : m_callbacks->second;
  std::string repaired;
  if (callback(m_callbacks->context, wellFormed(text, repaired).c_str(), nullptr) == 0) m_stopped = true;
  return !m_stopped;
}

namespace {

// Tells whether a blank starts at `at`. `width` is set in either case, so callers can step by it:
// 2 for the no-break space C2 A0, otherwise 1, which walks other multi-byte characters byte by
// byte.
bool isBlank(std::string_view text, size_t at, size_t& width)
{
  const unsigned char c = static_cast<unsigned char>(text[at]);
  width = 1;
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xA0) {
    width = 2;
    return true;
  }
  return false;
}

}  // namespace

bool hasVisibleText(std::string_view text)
{
  size_t width = 1;
  for (size_t i = 0; i < text.size(); i += width)
    if (!isBlank(text, i, width)) return true;
  return false;
}

void appendCollapsed(std::string& out, std::string_view text)
{
  size_t width = 1;
  for (size_t i = 0; i < text.size(); i += width) {
    if (isBlank(text, i, width)) {
      // The check looks at the end of `out`, so blanks also collapse across calls: "a " followed
      // by "\n b" gives "a b". An empty `out` does take one leading space.
      if (out.empty() || out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
}

}  // namespace docplain

namespace {

enum eFormat { eFormatDocx, eFormatPdf, eFormatHtml };

// One UTF-16 unit per wchar_t; surrogate pairs are joined.
std::string wideToUtf8(const wchar_t* wide)
{
  std::string out;
  for (size_t i = 0; wide[i] != 0; ++i) {
    uint32_t c = static_cast<uint32_t>(wide[i]) & 0xFFFFFFu;
    // Looking one unit ahead stays within the string, since wide[i] is not zero and the next unit
    // is at worst the terminator.
    if (c >= 0xD800 && c < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate half without its partner has no UTF-8 form.
      c = 0xFFFD;
    }
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Only `text` is folded, and only its ASCII letters, so `suffix` must be given in lower case.
bool endsWithNoCase(const std::string& text, const char* suffix)
{
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The extension decides, as it does for the caller that picked its converter by it; a file
// of another name is recognised by its first bytes.
bool formatOf(const std::string& devicePath, const std::string& hostPath, eFormat& format)
{
  // A known extension is taken without opening the file, so a missing file is left for the reader
  // to report.
  if (endsWithNoCase(devicePath, ".docx")) format = eFormatDocx;
  else if (endsWithNoCase(devicePath, ".pdf")) format = eFormatPdf;
  else if (endsWithNoCase(devicePath, ".htm") || endsWithNoCase(devicePath, ".html")) format = eFormatHtml;
  else {
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file) return false;
    char head[1024];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const std::string_view bytes(head, got);
    // The ZIP signature must stand at the very start, while the PDF mark may follow other bytes
    // within the block read. Whatever matches neither, an empty file included, is read as HTML.
    if (bytes.substr(0, 4) == std::string_view("PK\3\4", 4)) format = eFormatDocx;
    else if (bytes.find("%PDF-") != std::string_view::npos) format = eFormatPdf;
    else format = eFormatHtml;
  }
  return true;
}

}  // namespace

extern "C" int docplain_parse(const wchar_t* path, const DocplainCallbacks* callbacks, DocplainCancelCheck cancel,
                              void* cancelContext)
{
  // `second` is not checked, because the sink falls back to `first` when it is null.
  if (!path || !callbacks || !callbacks->first) return eDocplainCannotOpen;
  const std::string devicePath = wideToUtf8(path);
  const std::string hostPath = devroot_host_path_nocase(devicePath);
  if (hostPath.empty()) return eDocplainCannotOpen;
  eFormat format = eFormatHtml;
  if (!formatOf(devicePath, hostPath, format)) return eDocplainCannotOpen;

  docplain::cRunSink sink(callbacks, cancel, cancelContext);
  // Nothing may leave a C entry point; a reader that raises is reading a file it cannot handle.
  try {
    switch (format) {
      case eFormatDocx: return docplain::parseDocx(hostPath, sink);
      case eFormatPdf: return docplain::parsePdf(hostPath, sink);
      case eFormatHtml: return docplain::parseHtml(hostPath, sink);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "docplain_parse: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "docplain_parse: unknown exception\n");
  }
  // Reached after an exception; runs delivered before it stay with the caller.
  return eDocplainDamaged;
}
