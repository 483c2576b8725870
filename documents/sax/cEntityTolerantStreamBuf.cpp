/*
 * Passes a source stream on in chunks, editing at most one place, ahead of the root element. The
 * first underflow call gathers bytes until prologEdit, which only looks at them and keeps no
 * state, can decide; it then serves that whole head with the insertion made. Later calls refill
 * the same buffer with plain chunks.
 */
#include "documents/sax/cEntityTolerantStreamBuf.h"

namespace {

constexpr std::string_view kExternalId = " SYSTEM \"about:legacy-compat\"";
constexpr std::string_view kDoctype = "<!DOCTYPE html SYSTEM \"about:legacy-compat\">";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A prolog longer than this (comments, a large internal subset) is passed as it is.
constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kChunk = size_t{1} << 16;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

cEntityTolerantStreamBuf::sPrologEdit cEntityTolerantStreamBuf::prologEdit(std::string_view head, bool atEnd)
{
  const sPrologEdit none;
  sPrologEdit more;
  more.complete = atEnd;
  if (head.size() < 4) return atEnd ? none : more;
  // UTF-16 and UTF-32, with or without a mark: the ASCII reading below does not apply.
  if (head[0] == '\0' || head[1] == '\0' || head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 2) == "\xFF\xFE")
    return none;
  size_t i = head.substr(0, 3) == kUtf8Bom ? kUtf8Bom.size() : 0;
  const auto startsWith = [&head](size_t at, std::string_view text) { return head.substr(at, text.size()) == text; };
  for (;;) {
    while (i < head.size() && isSpace(head[i])) ++i;
    // Room to tell a declaration, comment, DOCTYPE or element apart.
    if (head.size() - i < 9) {
      // Fewer than nine bytes are left: a rest that could still grow into one of these openings
      // needs more input, while "<a/>" is already known to be an element. A lone "<" never gets
      // past here, so head[i + 1] below stays in range.
      const std::string_view rest = head.substr(i);
      const bool undecided = std::string_view("<!DOCTYPE").substr(0, rest.size()) == rest ||
                             std::string_view("<!--").substr(0, rest.size()) == rest || rest == "<" || rest == "<?";
      if (undecided) return atEnd ? none : more;
    }
    if (i >= head.size() || head[i] != '<') return none;
    if (startsWith(i, "<?") || startsWith(i, "<!--")) {
      const bool pi = head[i + 1] == '?';
      // Searching past the opening keeps "<!-->" from being taken as a closed comment.
      const size_t end = head.find(pi ? "?>" : "-->", i + (pi ? 2 : 4));
      if (end == std::string_view::npos) return atEnd ? none : more;
      i = end + (pi ? 2 : 3);
      continue;
    }
    if (startsWith(i, "<!DOCTYPE")) {
      size_t name = i + 9;
      while (name < head.size() && isSpace(head[name])) ++name;
      size_t nameEnd = name;
      while (nameEnd < head.size() && !isSpace(head[nameEnd]) && head[nameEnd] != '>' && head[nameEnd] != '[') ++nameEnd;
      size_t next = nameEnd;
      while (next < head.size() && isSpace(head[next])) ++next;
      if (next + 6 > head.size()) return atEnd ? none : more;
      if (nameEnd == name || startsWith(next, "SYSTEM") || startsWith(next, "PUBLIC")) return none;
      // For "<!DOCTYPE html>" at offset 0 the name spans 10 to 14, so the identifier goes in at
      // 14, before the ">" or an internal subset's "[".
      return {true, nameEnd, kExternalId};
    }
    if (head[i + 1] == '!' || head[i + 1] == '/') return none;
    return {true, i, kDoctype};
  }
}

cEntityTolerantStreamBuf::cEntityTolerantStreamBuf(std::istream& source) : m_source(source) {}

cEntityTolerantStreamBuf::int_type cEntityTolerantStreamBuf::underflow()
{
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  m_buffer.clear();
  sPrologEdit edit;
  edit.complete = m_headServed;
  while (!edit.complete) {
    const size_t had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    m_source.read(m_buffer.data() + had, static_cast<std::streamsize>(kChunk));
    m_buffer.resize(had + static_cast<size_t>(m_source.gcount()));
    // An empty read or a full head makes prologEdit answer with complete set, which is what ends
    // this loop.
    const bool atEnd = m_buffer.size() == had || m_buffer.size() >= kMaxHead;
    edit = prologEdit(m_buffer, atEnd);
  }
  if (!m_headServed) {
    m_headServed = true;
    // edit.insert views a constant, not m_buffer, so it survives the buffer growing; when empty,
    // nothing changes.
    m_buffer.insert(edit.at, edit.insert);
  } else {
    m_buffer.resize(kChunk);
    m_source.read(m_buffer.data(), static_cast<std::streamsize>(kChunk));
    m_buffer.resize(static_cast<size_t>(m_source.gcount()));
  }
  if (m_buffer.empty()) return traits_type::eof();
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + m_buffer.size());
  return traits_type::to_int_type(*gptr());
}
