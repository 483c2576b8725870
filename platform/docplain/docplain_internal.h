// What the three format readers of docplain share: the caller's callbacks and cancel check
// behind one object that remembers a stop, the release of a parsed XML document, and the
// readers themselves.
#pragma once

#include "platform/docplain/docplain.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace docplain {

struct cXmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// No zip entry is inflated beyond this, whatever its header declares: a part that inflates to
// gigabytes (a deflate bomb) would otherwise be converted for hours and fill the card.
constexpr uint64_t kMaxEntrySize = 256ull << 20;

class cRunSink {
public:
  cRunSink(const DocplainCallbacks* callbacks, DocplainCancelCheck cancel, void* cancelContext)
      : m_callbacks(callbacks), m_cancel(cancel), m_cancelContext(cancelContext) {}

  // Asks the cancel check; true (and remembered) when it asks to stop.
  bool cancelled(int percent);
  // Hands a DOCX or HTML run to the first callback; false when it answers 0.
  bool tagged(const char* tag, const std::string& text);
  // Hands a PDF run to the first (paragraph start) or second callback; false when it answers 0.
  bool pdf(bool paragraphStart, const std::string& text);
  bool stopped() const { return m_stopped; }

private:
  const DocplainCallbacks* m_callbacks;
  DocplainCancelCheck m_cancel;
  void* m_cancelContext;
  bool m_stopped = false;
};

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t utf8SequenceLength(std::string_view text, size_t at);

// Whether the UTF-8 text holds anything but white space (NBSP counts as white space).
bool hasVisibleText(std::string_view text);

// Appends `text` with every run of white space (ASCII, NBSP) as one blank.
void appendCollapsed(std::string& out, std::string_view text);

// Each returns an eDocplainResult.
int parseDocx(const std::string& hostPath, cRunSink& sink);
int parsePdf(const std::string& hostPath, cRunSink& sink);
int parseHtml(const std::string& hostPath, cRunSink& sink);

}  // namespace docplain
