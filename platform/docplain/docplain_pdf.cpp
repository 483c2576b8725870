// PDF: poppler extracts each page's text in reading order. A block is a run of lines up to
// one that ends a sentence or up to a blank line; the page's first block and one after a
// blank line start a paragraph (first callback), the others continue it (second callback).
// A PDF locked by a user password, or one without any text (scanned pages), is unsupported.
// poppler lives in a module of its own, loaded with the first PDF.
#include "platform/docplain/docplain_internal.h"
#include "platform/docplain/pdf/docplain_pdf_module.h"
#include "platform/dynlib/dynlib.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace docplain {
namespace {

// The module's functions, bound once; all null when it could not be loaded.
struct sPdfModule {
  DocplainPdfOpen open = nullptr;
  DocplainPdfPageText pageText = nullptr;
  DocplainPdfFreeText freeText = nullptr;
  DocplainPdfClose close = nullptr;
};

// The module beside this library's own file (the build tree and the device image keep them
// together).
const sPdfModule& pdfModule()
{
  static const sPdfModule module = [] {
    sPdfModule bound;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&parsePdf), &self) == 0 || self.dli_fname == nullptr) return bound;
    std::string path = self.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "libplatform_docplain_pdf.so";
    void* library = dynlib_open(path.c_str());
    if (library == nullptr) {
      std::fprintf(stderr, "docplain: %s\n", dlerror());
      return bound;
    }
    sPdfModule found;
    if (dynlib_bind(library, "docplain_pdf_open", found.open) &&
        dynlib_bind(library, "docplain_pdf_page_text", found.pageText) &&
        dynlib_bind(library, "docplain_pdf_free_text", found.freeText) &&
        dynlib_bind(library, "docplain_pdf_close", found.close))
      bound = found;
    return bound;
  }();
  return module;
}

struct cPdfDocumentClose {
  void operator()(void* document) const { pdfModule().close(document); }
};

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
  const sPdfModule& module = pdfModule();
  // Without its reader a PDF is as unreadable as a damaged one.
  if (module.open == nullptr) return eDocplainDamaged;
  void* opened = nullptr;
  int pages = 0;
  const int result = module.open(hostPath.c_str(), &opened, &pages);
  if (result == eDocplainPdfDamaged) return eDocplainDamaged;
  if (result == eDocplainPdfLocked) return eDocplainUnsupportedPdf;
  const std::unique_ptr<void, cPdfDocumentClose> doc(opened);
  cPageBlocks blocks(sink);
  for (int index = 0; index < pages; ++index) {
    if (sink.cancelled(index * 100 / pages)) return eDocplainStopped;
    char* text = nullptr;
    size_t length = 0;
    if (!module.pageText(doc.get(), index, &text, &length)) continue;
    const bool goOn = blocks.page(std::string_view(text, length));
    module.freeText(text);
    if (!goOn) return eDocplainStopped;
  }
  return blocks.anyText() ? eDocplainOk : eDocplainUnsupportedPdf;
}

}  // namespace docplain
