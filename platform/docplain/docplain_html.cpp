// HTML: the page is read as a stream through libxml2's forgiving HTML push parser, so that
// memory stays flat whatever the page's size, in the character set its byte-order mark, XML
// declaration or meta element names, else the one its bytes show; every block element's text
// becomes one run, script and style are dropped.
#include "platform/docplain/docplain_charset.h"
#include "platform/docplain/docplain_internal.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace docplain {
namespace {

constexpr size_t kChunk = 64 << 10;
constexpr int kHtmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

struct cFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct cContextFree {
  void operator()(htmlParserCtxt* context) const
  {
    if (context->myDoc) xmlFreeDoc(context->myDoc);
    htmlFreeParserCtxt(context);
  }
};

bool nameIn(const char* name, std::initializer_list<const char*> names)
{
  for (const char* candidate : names)
    if (std::strcmp(name, candidate) == 0) return true;
  return false;
}

bool isDropped(const char* name)
{
  return nameIn(name, {"script", "style", "head", "noscript", "template", "svg", "select", "textarea", "title",
                       "iframe", "object"});
}

bool isBlock(const char* name)
{
  return nameIn(name, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details",
                       "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
                       "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend",
                       "li", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody",
                       "thead", "tfoot", "td", "th", "tr", "ul"});
}

// The SAX events of the page turned into runs; the parser is stopped once the caller asks.
class cHtmlRuns {
public:
  explicit cHtmlRuns(cRunSink& sink) : m_sink(sink) {}

  static xmlSAXHandler handler()
  {
    xmlSAXHandler sax{};
    sax.startElement = [](void* ctx, const xmlChar* name, const xmlChar**) { self(ctx).start(name); };
    sax.endElement = [](void* ctx, const xmlChar* name) { self(ctx).end(name); };
    sax.characters = [](void* ctx, const xmlChar* text, int length) { self(ctx).text(text, length); };
    sax.cdataBlock = sax.characters;
    return sax;
  }

  void attach(htmlParserCtxt* context) { m_context = context; }
  void setPercent(int percent) { m_percent = percent; }
  // False when the caller asked to stop.
  bool finish() { return flush(); }

private:
  static cHtmlRuns& self(void* ctx)
  {
    return *static_cast<cHtmlRuns*>(static_cast<htmlParserCtxt*>(ctx)->_private);
  }

  void start(const xmlChar* rawName)
  {
    const char* name = reinterpret_cast<const char*>(rawName);
    if (m_dropDepth > 0 || isDropped(name)) {
      ++m_dropDepth;
      return;
    }
    if (std::strcmp(name, "br") == 0) {
      appendCollapsed(m_text, " ");
      return;
    }
    if (!isBlock(name)) return;
    flush();
    m_blocks.push_back(name);
  }

  void end(const xmlChar* rawName)
  {
    if (m_dropDepth > 0) {
      --m_dropDepth;
      return;
    }
    const char* name = reinterpret_cast<const char*>(rawName);
    if (!isBlock(name)) return;
    if (!flush()) return;
    if (!m_blocks.empty()) m_blocks.pop_back();
  }

  void text(const xmlChar* text, int length)
  {
    if (m_dropDepth > 0 || length <= 0) return;
    appendCollapsed(m_text, std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
  }

  bool flush()
  {
    if (m_sink.stopped()) return stop();
    if (!hasVisibleText(m_text)) {
      m_text.clear();
      return true;
    }
    if (m_sink.cancelled(m_percent)) return stop();
    const std::string tag = m_blocks.empty() ? std::string() : m_blocks.back();
    // Collapsing left at most one blank at each end.
    if (m_text.front() == ' ') m_text.erase(0, 1);
    if (m_text.back() == ' ') m_text.pop_back();
    const bool goOn = m_sink.tagged(tag.c_str(), m_text);
    m_text.clear();
    return goOn || stop();
  }

  bool stop()
  {
    if (m_context) xmlStopParser(m_context);
    return false;
  }

  cRunSink& m_sink;
  htmlParserCtxt* m_context = nullptr;
  std::string m_text;
  std::vector<std::string> m_blocks;
  int m_dropDepth = 0;
  int m_percent = -1;
};

}  // namespace

int parseHtml(const std::string& hostPath, cRunSink& sink)
{
  std::unique_ptr<std::FILE, cFileCloser> file(std::fopen(hostPath.c_str(), "rb"));
  if (!file) return eDocplainCannotOpen;
  struct stat status {};
  const uint64_t size = ::fstat(fileno(file.get()), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  if (sink.cancelled(0)) return eDocplainStopped;

  std::string chunk(kChunk, '\0');
  size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
  uint64_t read = got;
  chunk.resize(got);
  // The mark is taken off, so that the parser meets the page's first character.
  const std::string charset = pageCharset(chunk);

  xmlInitParser();
  xmlSAXHandler sax = cHtmlRuns::handler();
  cHtmlRuns runs(sink);
  std::unique_ptr<htmlParserCtxt, cContextFree> context(
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, "page.html", XML_CHAR_ENCODING_NONE));
  if (!context) return eDocplainDamaged;
  context->_private = &runs;
  runs.attach(context.get());
  htmlCtxtUseOptions(context.get(), kHtmlOptions);
  xmlCharEncodingHandler* encoder = xmlFindCharEncodingHandler(charset.c_str());
  // A declared charset that iconv does not know: read as the bytes show.
  if (!encoder) encoder = xmlFindCharEncodingHandler(guessCharset(chunk).c_str());
  if (encoder) xmlSwitchToEncoding(context.get(), encoder);

  while (!chunk.empty()) {
    runs.setPercent(size > 0 ? static_cast<int>((read > size ? size : read) * 100 / size) : -1);
    htmlParseChunk(context.get(), chunk.data(), static_cast<int>(chunk.size()), 0);
    if (sink.stopped()) return eDocplainStopped;
    chunk.resize(kChunk);
    got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    read += got;
    chunk.resize(got);
  }
  if (std::ferror(file.get())) return eDocplainCannotOpen;
  htmlParseChunk(context.get(), nullptr, 0, 1);
  if (sink.stopped()) return eDocplainStopped;
  return runs.finish() ? eDocplainOk : eDocplainStopped;
}

}  // namespace docplain
