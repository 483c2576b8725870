/*
 * Turns the XML of a book's container description and package into an ordered list of archive
 * entry names. Both collectors pass their blocks to a tag reader and answer false from its
 * callback to stop it. The manifest fills a map from id to href and the spine a list of ids;
 * readingList joins the two, so it gives the full order only after the whole package was fed.
 * Hrefs are kept as the package wrote them until that join turns them into entry names.
 */
#include "txtextract/zip/epub_package.h"

namespace {

bool containsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int hexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign; without them the sign stays as text,
    // so "100%.xhtml" is unchanged while "%D0" becomes the byte 13 * 16 + 0 = 208.
    const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

cEpubContainer::cEpubContainer()
    : m_reader([this](std::string_view tag) {
        if (xml_tag_local_name(tag) != "rootfile" || xml_tag_is_closing(tag)) return true;
        // A rootfile without the attribute still ends the scan; the empty path then makes the
        // conversion fail.
        if (!xml_tag_attribute(tag, "full-path", m_packagePath)) m_packagePath.clear();
        return false;
      })
{
}

cEpubPackage::cEpubPackage(std::string packagePath)
    : m_reader([this](std::string_view tag) {
        m_broken = !onTag(tag);
        return !m_broken;
      }),
      m_packagePath(std::move(packagePath))
{
}

bool cEpubPackage::onTag(std::string_view tag)
{
  const std::string_view name = xml_tag_local_name(tag);
  const bool closing = xml_tag_is_closing(tag);
  // A self-closed manifest or spine has no closing tag to reset its flag, so it must not set it.
  const bool empty = tag.size() > 2 && tag[tag.size() - 2] == '/';
  if (name == "manifest") {
    m_inManifest = !closing && !empty;
    return true;
  }
  if (name == "spine") {
    m_inSpine = !closing && !empty;
    return true;
  }
  if (closing) return true;
  if (m_inManifest && name == "item") {
    std::string mediaType;
    if (!xml_tag_attribute(tag, "media-type", mediaType)) return false;
    if (containsText(mediaType, "application/x-dtbncx+xml")) return true;
    if (!containsText(mediaType, "application/xhtml+xml") && !containsText(mediaType, "application/smil")) return true;
    std::string id;
    std::string href;
    if (!xml_tag_attribute(tag, "id", id) || !xml_tag_attribute(tag, "href", href)) return false;
    // With a duplicate id the first href stays, because emplace leaves an existing entry alone.
    m_hrefById.emplace(std::move(id), std::move(href));
    return true;
  }
  if (m_inSpine && name == "itemref") {
    std::string idref;
    if (!xml_tag_attribute(tag, "idref", idref)) return false;
    m_spine.push_back(std::move(idref));
  }
  return true;
}

std::vector<std::string> cEpubPackage::readingList() const
{
  std::vector<std::string> list;
  for (const std::string& idref : m_spine) {
    const auto item = m_hrefById.find(idref);
    if (item == m_hrefById.end()) continue;
    std::string entry = epub_entry_name(m_packagePath, item->second);
    if (!entry.empty()) list.push_back(std::move(entry));
  }
  return list;
}

std::string epub_entry_name(std::string_view packagePath, std::string_view href)
{
  href = href.substr(0, href.find('#'));
  // The fragment and scheme tests run before decoding, so an escaped "%23" or "%3A" remains part
  // of the name.
  if (href.empty() || containsText(href, ":")) return {};
  const std::string decoded = percentDecoded(href);
  if (decoded.empty() || containsText(decoded, std::string_view("\0", 1))) return {};
  // An href from the root stands on its own; otherwise it is relative to the package's folder.
  std::string joined;
  if (decoded.front() != '/') {
    const size_t slash = packagePath.rfind('/');
    if (slash != std::string_view::npos) joined = std::string(packagePath.substr(0, slash + 1));
  }
  joined += decoded;

  // The parts are views into joined, which must stay unchanged until the entry name is built.
  std::vector<std::string_view> parts;
  const std::string_view whole(joined);
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find('/', start);
    if (end == std::string_view::npos) end = whole.size();
    const std::string_view part = whole.substr(start, end - start);
    if (part == "..") {
      // From "OEBPS/" the href "../../ch1.xhtml" empties the list at its first ".." and is refused
      // here at its second.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string entry;
  for (const std::string_view part : parts) {
    if (!entry.empty()) entry += '/';
    entry += part;
  }
  return entry;
}
