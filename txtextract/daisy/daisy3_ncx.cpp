// The NCX of a DAISY 3 book: title and author, the navigation map whose nesting gives the
// heading levels, and the page list.
#include "txtextract/daisy/daisy3_reader.h"

#include "txtextract/daisy/daisy_nav_layout.h"
#include "txtextract/daisy/daisy_number.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"
#include "txtextract/daisy/ncx_classes.h"

#include <libxml/tree.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

class cNcxReader {
public:
  cNcxReader(cDaisyXmlDocument& ncx, const std::string& ncxPath, DaisyBookMeta& meta, NavEntryMap& entries)
      : m_ncx(ncx), m_folder(daisy_folder_of(ncxPath)), m_meta(meta), m_entries(entries)
  {
  }

  bool read(std::string& errorText);

private:
  bool readNavPoint(const xmlpp::Node* point, std::string& errorText);
  // The point's playOrder; books of the standard's first edition have none, and their document
  // order is the play order: a point without one follows the last key given. False when the
  // attribute is there but no number.
  bool playOrderOf(const xmlpp::Node* point, int& playOrder);
  // The page number: the "value" attribute when it is a number, else the label's one text.
  bool pageNumberOf(const xmlpp::Node* target, int& page, std::string& errorText) const;
  bool readPageTarget(const xmlpp::Node* target, std::string& errorText);
  // The "text" elements of the node's "navLabel" children, in document order.
  xmlpp::NodeSet labelTexts(const xmlpp::Node* node) const;
  // The "src" of the node's "content" child when it has exactly one.
  std::string contentSource(const xmlpp::Node* node) const;
  void setSource(const std::string& source, NavEntry& entry) const;

  cDaisyXmlDocument& m_ncx;
  std::string m_folder;
  DaisyBookMeta& m_meta;
  NavEntryMap& m_entries;
  int m_lastKey = 0;
};

bool fail(eDaisyText text, std::string& errorText)
{
  errorText = daisy_text(text);
  return false;
}

// Steps from a navigation point up to its navMap; 0 when it has none.
int depthOf(const xmlpp::Node* point)
{
  int depth = 0;
  for (const xmlpp::Node* node = point; node != nullptr; node = node->get_parent()) {
    if (node != point && daisy_element_name(node) == "navMap") return depth;
    ++depth;
  }
  return 0;
}

xmlpp::NodeSet cNcxReader::labelTexts(const xmlpp::Node* node) const
{
  xmlpp::NodeSet texts;
  for (const xmlpp::Node* label : m_ncx.children(node, "ns:navLabel")) {
    const xmlpp::NodeSet found = m_ncx.children(label, "ns:text");
    texts.insert(texts.end(), found.begin(), found.end());
  }
  return texts;
}

std::string cNcxReader::contentSource(const xmlpp::Node* node) const
{
  const xmlpp::NodeSet contents = m_ncx.children(node, "ns:content");
  return contents.size() == 1 ? daisy_attribute(contents.front(), "src") : std::string();
}

void cNcxReader::setSource(const std::string& source, NavEntry& entry) const
{
  const size_t hash = source.find('#');
  entry.sourceFile = source.substr(0, hash);
  entry.sourceFragment = hash == std::string::npos ? std::string() : source.substr(hash + 1);
  // The link only has to name a SMIL of the spine, so it is compared, never opened.
  std::string file;
  if (daisy_reference_to_cp1251(entry.sourceFile, file)) entry.smilKey = daisy_smil_key(m_folder + file);
}

bool cNcxReader::readNavPoint(const xmlpp::Node* point, std::string& errorText)
{
  const int depth = depthOf(point);
  if (depth == 0) return fail(eDaisyTextNcxStructure1, errorText);
  m_meta.max_depth = std::max(m_meta.max_depth, std::min(depth, DAISY_NAV_HEADING_LEVELS));
  NavEntry entry;
  entry.className = daisy_attribute(point, "class");
  entry.classIndex = daisy_ncx_class_index(entry.className);
  entry.id = daisy_attribute(point, "id");
  int playOrder = 0;
  if (!playOrderOf(point, playOrder)) return fail(eDaisyTextNcxStructure2, errorText);
  for (const xmlpp::Node* text : labelTexts(point)) {
    const std::string label = daisy_node_text(text);
    if (label.empty()) continue;
    if (!entry.label.empty()) entry.label += ". ";
    entry.label += label;
  }
  const std::string source = contentSource(point);
  if (source.empty()) return fail(eDaisyTextNcxStructure3, errorText);
  entry.level = depth <= DAISY_NAV_HEADING_LEVELS ? depth - 1 : -1;
  setSource(source, entry);
  // A point of the same playOrder replaces an earlier one; page targets come later.
  m_entries.erase(playOrder);
  m_entries.emplace(playOrder, std::move(entry));
  return true;
}

bool cNcxReader::playOrderOf(const xmlpp::Node* point, int& playOrder)
{
  const xmlNode* node = point->cobj();
  if (xmlHasNsProp(node, BAD_CAST "playOrder", nullptr) == nullptr) {
    if (m_lastKey == std::numeric_limits<int>::max()) return false;
    playOrder = ++m_lastKey;
    return true;
  }
  if (!daisy_read_int(daisy_attribute(point, "playOrder"), playOrder)) return false;
  m_lastKey = std::max(m_lastKey, playOrder);
  return true;
}

bool cNcxReader::pageNumberOf(const xmlpp::Node* target, int& page, std::string& errorText) const
{
  if (daisy_read_int(daisy_attribute(target, "value"), page)) return true;
  std::string number;
  bool found = false;
  for (const xmlpp::Node* text : labelTexts(target)) {
    for (const xmlNode* child = text->cobj()->children; child != nullptr; child = child->next) {
      if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) continue;
      if (child->content == nullptr || child->content[0] == '\0') continue;
      if (found) return fail(eDaisyTextNcxStructure5Text, errorText);
      number = reinterpret_cast<const char*>(child->content);
      found = true;
    }
  }
  if (!found) return fail(eDaisyTextNcxStructure6, errorText);
  if (daisy_read_int(number, page)) return true;
  // Front matter is numbered in roman figures and special pages freely; such a page is a
  // page without number rather than a broken book.
  const std::string type = daisy_attribute(target, "type");
  if (type != "front" && type != "special") return fail(eDaisyTextNcxStructure7, errorText);
  page = 0;
  return true;
}

bool cNcxReader::readPageTarget(const xmlpp::Node* target, std::string& errorText)
{
  // Production tools give the page's kind in "type" and often no class; the class says
  // nothing the reader needs.
  int playOrder = 0;
  if (!playOrderOf(target, playOrder)) return fail(eDaisyTextNcxStructure5Order, errorText);
  int page = 0;
  if (!pageNumberOf(target, page, errorText)) return false;
  const std::string source = contentSource(target);
  if (source.empty()) return fail(eDaisyTextNcxStructure8, errorText);
  NavEntry entry;
  entry.level = DAISY_NAV_PAGE_LEVEL;
  entry.page = page;
  setSource(source, entry);
  // A page target replaces an earlier one of the same playOrder, but not the heading there:
  // a chapter that starts on a new page is both. The page goes first, as its break comes
  // before the heading.
  auto [first, last] = m_entries.equal_range(playOrder);
  while (first != last) first = first->second.level == DAISY_NAV_PAGE_LEVEL ? m_entries.erase(first) : std::next(first);
  m_entries.emplace_hint(m_entries.lower_bound(playOrder), playOrder, std::move(entry));
  ++m_meta.page_count;
  return true;
}

bool cNcxReader::read(std::string& errorText)
{
  m_ncx.bindRootNamespace(false);
  const xmlpp::Element* root = m_ncx.root();
  m_meta.author = m_ncx.firstValue(root, "//ns:docAuthor/ns:text");
  m_meta.title = m_ncx.firstValue(root, "//ns:docTitle/ns:text");
  m_meta.charset = m_ncx.declaredEncoding();

  const xmlpp::NodeSet navMaps = m_ncx.find(root, "//ns:navMap");
  if (!navMaps.empty()) {
    for (const xmlpp::Node* point : m_ncx.find(navMaps.front(), ".//ns:navPoint")) {
      if (!readNavPoint(point, errorText)) return false;
    }
  }
  for (const xmlpp::Node* target : m_ncx.find(root, "//ns:pageList/ns:pageTarget")) {
    if (!readPageTarget(target, errorText)) return false;
  }
  return true;
}

}  // namespace

bool ReadDaisy3Ncx(const std::string& packagePath, const std::string& ncxReference, DaisyBookMeta& meta,
                   NavEntryMap& entries, std::string& errorText, std::string& readBuffer)
{
  // The NCX is one file of the book: a reference that would leave its folder is not opened.
  std::string reference;
  if ((!ncxReference.empty() && !daisy_reference_is_confined(ncxReference)) ||
      !daisy_reference_to_cp1251(ncxReference, reference))
    return fail(eDaisyTextNcxOpen, errorText);
  const std::string ncxPath = daisy_folder_of(packagePath) + reference;
  cDaisyXmlDocument ncx;
  switch (ncx.load(ncxPath, readBuffer)) {
    case eDaisyXmlCannotOpen: return fail(eDaisyTextNcxOpen, errorText);
    case eDaisyXmlNoRoot: return fail(eDaisyTextNcxParse, errorText);
    case eDaisyXmlLoaded: break;
  }
  return cNcxReader(ncx, ncxPath, meta, entries).read(errorText);
}
