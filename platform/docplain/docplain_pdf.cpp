// PDF: poppler extracts each page's text in reading order. A block is a run of lines up to
// one that ends a sentence or up to a blank line; the page's first block and one after a
// blank line start a paragraph (first callback), the others continue it (second callback).
// A PDF locked by a user password, or one without any text (scanned pages), is unsupported.
#include "platform/docplain/docplain_internal.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace docplain {
namespace {

void quietPoppler(const std::string&, void*) {}

std::string_view trimmed(std::string_view line)
{
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool endsSentence(std::string_view line)
{
  // Closing quotes and brackets after the mark do not hide it.
  static const std::string_view closers[] = {"\xC2\xBB", "\xE2\x80\x9D", "\"", ")", "]", "'"};
  bool stripped = true;
  while (stripped && !line.empty()) {
    stripped = false;
    for (std::string_view closer : closers) {
      if (line.size() >= closer.size() && line.substr(line.size() - closer.size()) == closer) {
        line.remove_suffix(closer.size());
        stripped = true;
      }
    }
  }
  if (line.empty()) return false;
  const char last = line.back();
  if (last == '.' || last == '!' || last == '?' || last == ';' || last == ':') return true;
  return line.size() >= 3 && line.substr(line.size() - 3) == "\xE2\x80\xA6";  // ellipsis
}

class cPageBlocks {
public:
  explicit cPageBlocks(cRunSink& sink) : m_sink(sink) {}

  // False when the caller asked to stop.
  bool page(std::string_view text)
  {
    m_paragraph = true;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find_first_of("\n\f", start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = trimmed(text.substr(start, end - start));
      start = end + 1;
      if (line.empty()) {
        if (!emit()) return false;
        m_paragraph = true;
        continue;
      }
      if (!m_block.empty()) m_block += ' ';
      m_block.append(line);
      if (endsSentence(line) && !emit()) return false;
    }
    return emit();
  }

  bool anyText() const { return m_anyText; }

private:
  bool emit()
  {
    if (!hasVisibleText(m_block)) {
      m_block.clear();
      return !m_sink.stopped();
    }
    m_anyText = true;
    const bool goOn = m_sink.pdf(m_paragraph, m_block);
    m_paragraph = false;
    m_block.clear();
    return goOn;
  }

  cRunSink& m_sink;
  std::string m_block;
  bool m_paragraph = true;
  bool m_anyText = false;
};

}  // namespace

int parsePdf(const std::string& hostPath, cRunSink& sink)
{
  {
    std::FILE* probe = std::fopen(hostPath.c_str(), "rb");
    if (!probe) return eDocplainCannotOpen;
    std::fclose(probe);
  }
  // poppler writes its complaints about damaged files to standard error otherwise.
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(quietPoppler, nullptr); });

  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(hostPath));
  if (!doc) return eDocplainDamaged;
  if (doc->is_locked()) return eDocplainUnsupportedPdf;
  const int pages = doc->pages();
  cPageBlocks blocks(sink);
  for (int index = 0; index < pages; ++index) {
    if (sink.cancelled(index * 100 / pages)) return eDocplainStopped;
    std::unique_ptr<poppler::page> page(doc->create_page(index));
    if (!page) continue;
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    if (!blocks.page(std::string_view(utf8.data(), utf8.size()))) return eDocplainStopped;
  }
  return blocks.anyText() ? eDocplainOk : eDocplainUnsupportedPdf;
}

}  // namespace docplain
