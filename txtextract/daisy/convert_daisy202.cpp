// DAISY 2.02: the navigation comes from the NCC, an XHTML file whose body lists headings, pages
// and groups in reading order, each linking into a SMIL 1.0 file.
#include "txtextract/daisy/convert_daisy.h"

#include "txtextract/daisy/conversion_run.h"
#include "txtextract/daisy/daisy_number.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"
#include "txtextract/daisy/nav_builder.h"
#include "txtextract/daisy/nav_writer.h"
#include "txtextract/daisy/smil_loader.h"
#include "txtextract/frame/host_callbacks.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The kind of break the conversion asks the host about.
constexpr int kBreakKind = 2;

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// ncc:depth: above 6 or negative counts as 6 and 0 as 1; none leaves the book without headings.
int maxDepthOf(const std::string& depth)
{
  int value = 0;
  if (!daisy_read_int(depth, value)) return 0;
  if (value > DAISY_NAV_HEADING_LEVELS || value < 0) return DAISY_NAV_HEADING_LEVELS;
  return value == 0 ? 1 : value;
}

// Heading level of "h1".."h6" up to the book's depth; -1 otherwise. Only the lower-case "h"
// names a heading.
int headingLevelOf(const std::string& name, int maxDepth)
{
  if (name.size() < 2 || name.size() > 4 || name[0] != 'h') return -1;
  int level = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    level = level * 10 + (name[i] - '0');
  }
  return level >= 1 && level <= maxDepth ? level - 1 : -1;
}

// The page classes of DAISY 2.02: "page-normal", "page-front", "page-special". Tools write them
// in any case and beside other classes ("page-normal pagenum").
bool isPageClass(std::string_view classes)
{
  constexpr std::string_view kSpace = " \t\r\n";
  for (size_t start = classes.find_first_not_of(kSpace); start != std::string_view::npos;) {
    const size_t end = std::min(classes.find_first_of(kSpace, start), classes.size());
    const std::string_view name = classes.substr(start, end - start);
    if (equalsAsciiNoCase(name, "page-normal") || equalsAsciiNoCase(name, "page-front") ||
        equalsAsciiNoCase(name, "page-special"))
      return true;
    start = classes.find_first_not_of(kSpace, end);
  }
  return false;
}

// Gives the entry its level from the element's name and class; counts pages and groups.
void classify(const std::string& name, NavEntry& entry, DaisyBookMeta& meta)
{
  if (equalsAsciiNoCase(name, "div") && entry.className == "group") {
    entry.level = DAISY_NAV_GROUP_LEVEL;
    ++meta.group_count;
    return;
  }
  if (equalsAsciiNoCase(name, "span")) {
    // Other spans (note references, sidebars, producer's notes) often carry numbers too.
    if (!isPageClass(entry.className)) return;
    // Front matter is numbered in roman figures and special pages freely: pages without number.
    int page = 0;
    if (daisy_read_int(entry.label, page)) entry.page = page;
    entry.level = DAISY_NAV_PAGE_LEVEL;
    ++meta.page_count;
    return;
  }
  entry.level = headingLevelOf(name, meta.max_depth);
}

// A SMIL file to load when the walk of the body reaches the element that first names it.
struct NccSmilLoad {
  unsigned element = 0;
  std::string path;
};

// The NCC's metadata, its navigation points and the SMIL files they name, in the order in
// which the body first names each; `count` is the number of the body's elements.
void readNcc(const std::string& source, cDaisyXmlDocument& ncc, DaisyBookMeta& meta, NavEntryMap& entries,
             std::vector<NccSmilLoad>& loads, unsigned& count)
{
  ncc.bindRootNamespace(true);
  const xmlpp::Element* root = ncc.root();
  meta.author = ncc.firstValue(root, "/ns:html/ns:head/ns:meta[@name='dc:creator']/@content");
  meta.title = ncc.firstValue(root, "/ns:html/ns:head/ns:meta[@name='dc:title']/@content");
  meta.charset = ncc.firstValue(root, "/ns:html/ns:head/ns:meta[@name='ncc:charset']/@content");
  meta.max_depth = maxDepthOf(ncc.firstValue(root, "/ns:html/ns:head/ns:meta[@name='ncc:depth']/@content"));

  const xmlpp::NodeSet body = ncc.find(root, "/ns:html/ns:body/*");
  const std::string folder = daisy_folder_of(source);
  std::unordered_set<std::string> namedSmils;
  std::string lastFile;
  std::string lastPath;
  std::string lastKey;
  count = static_cast<unsigned>(body.size());
  for (unsigned i = 0; i < count; ++i) {
    const xmlpp::Node* element = body[i];
    NavEntry entry;
    entry.className = daisy_attribute(element, "class");
    entry.id = daisy_attribute(element, "id");
    const xmlpp::NodeSet anchors = ncc.children(element, "ns:a");
    entry.label = anchors.empty() ? std::string() : daisy_node_text(anchors.front());
    const std::string link = ncc.childAttribute(element, "ns:a", "href");
    const size_t hash = link.find('#');
    if (hash == std::string::npos) continue;
    entry.sourceFile = link.substr(0, hash);
    entry.sourceFragment = link.substr(hash + 1);
    // Most links name the SMIL file of the link before; a link that would leave the book's
    // folder names no SMIL of this book.
    if (entry.sourceFile != lastFile || lastKey.empty()) {
      std::string file;
      lastFile = entry.sourceFile;
      lastKey.clear();
      if (daisy_reference_is_confined(entry.sourceFile) && daisy_reference_to_cp1251(entry.sourceFile, file)) {
        lastPath = folder + file;
        lastKey = daisy_smil_key(lastPath);
      }
    }
    if (lastKey.empty()) continue;
    entry.smilKey = lastKey;
    // The clips follow the order in which the NCC first names each SMIL file.
    if (namedSmils.insert(entry.smilKey).second) loads.push_back({i, lastPath});
    classify(daisy_element_name(element), entry, meta);
    entries.emplace(static_cast<int>(i), std::move(entry));
  }
}

// `bytes` holds the NCC's text and is read into again for each SMIL file.
bool convertNcc(const std::string& source, const std::string& destination, std::string& bytes,
                const cHostLongOperation& operation, std::string& errorText)
{
  DaisyBookMeta meta;
  NavEntryMap entries;
  std::vector<NccSmilLoad> loads;
  unsigned count = 0;
  {
    // The NCC's tree goes before the SMIL files are read: the points are all that is needed
    // of it, and knowing them first lets each SMIL keep only the anchors that links name.
    cDaisyXmlDocument ncc;
    if (ncc.parse(bytes) != eDaisyXmlLoaded) return false;
    readNcc(source, ncc, meta, entries, loads, count);
  }
  operation.progress(0, 100);
  const DaisyLinkTargets targets = daisy_link_targets(entries);
  SmilClipList clips;
  std::string refused;
  auto load = loads.begin();
  for (unsigned i = 0; i < count; ++i) {
    operation.progress(i, 2 * count);
    if (HostCheckKeyboardBreak(kBreakKind) != 0) {
      errorText = daisy_text(eDaisyTextCancelled);
      return false;
    }
    if (load == loads.end() || load->element != i) continue;
    if (!LoadSmil(load->path, clips, errorText, bytes, &targets, &refused)) return false;
    ++load;
  }
  if (!DaisyCheckRefusedAudio(clips, refused, errorText)) return false;
  const auto progress = [&operation](size_t index, size_t count) {
    operation.progress(static_cast<unsigned>(50 + 50 * index / count), 0);
  };
  return WriteDaisyNavigationFile(meta, clips, entries, destination, true, progress, errorText);
}

}  // namespace

int ConvertDaisy202(const char* source, const char* destination, char* errorText, int errorSize)
{
  std::string bytes;
  const eDaisyRead read = daisy_read_file(source, bytes);
  if (read == eDaisyReadCannotOpen) return 0;
  const cHostLongOperation operation;
  return daisy_run_conversion(
      [&](std::string& error) {
        if (read == eDaisyReadTooLarge) throw cDaisyXmlError("file too large");
        return convertNcc(source, destination, bytes, operation, error);
      },
      errorText, errorSize);
}
