#include "internet/nodes/opds_link_types.h"

#include "app/text/speakable_cp1251.h"
#include "app/text/text_case.h"
#include "app/text/text_strings.h"
#include "internet/nodes/BotNode.h"
#include "internet/nodes/FMRadiostation.h"
#include "internet/nodes/InternetRadiostationNode.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/nodes/TimezonesListNode.h"

#include <mutex>

namespace {

constexpr char kAtomType[] = "application/atom+xml";

// Relations under which OPDS catalogues link an entry to a feed one goes down into: the
// navigation ones and the sort, facet, featured and shelf feeds. Alternate, related, self and
// the rest name the entry itself or lead elsewhere.
const char* const kSubCatalogRels[] = {
    "subsection",
    "http://opds-spec.org/facet",
    "http://opds-spec.org/featured",
    "http://opds-spec.org/recommended",
    "http://opds-spec.org/shelf",
    "http://opds-spec.org/subscriptions",
};
constexpr char kSortRelPrefix[] = "http://opds-spec.org/sort/";

struct sLinkRow {
  std::string type;
  bool usesUrl;  // a row whose nodes need no address still wants the link to carry one
  OpdsLinkMaker make;
};

// Rows after the first, tried in this order with the exact type. The search pairs (voice
// entry first, then keyboard entry) come with their node classes.
const sLinkRow kBuiltInRows[] = {
    {"application/fb2+zip", false,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new VoiceMenuNode(args.authors + ". " + args.title, std::string()));
     }},
    {"application/vnd.quorvane.kvra.libraries_opml", true,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new LibrariesListNode(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.internet_radiostation", true,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new InternetRadiostationNode(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.fm_radiostation", true,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new FMRadiostation(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.bot", true,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new BotNode(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.timezones_list", true,
     [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new TimezonesListNode(args.title, args.url));
     }},
};

std::mutex g_registeredLock;

std::vector<sLinkRow>& registeredRows()
{
  static std::vector<sLinkRow> rows;
  return rows;
}

// The row of an exact type: built-in rows first, then the registered ones.
bool findRow(const std::string& type, sLinkRow& found)
{
  for (const sLinkRow& candidate : kBuiltInRows) {
    if (type == candidate.type) {
      found = candidate;
      return true;
    }
  }
  std::lock_guard<std::mutex> guard(g_registeredLock);
  for (const sLinkRow& candidate : registeredRows()) {
    if (type == candidate.type) {
      found = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool isOpdsSubCatalogRel(const OpdsLink& link)
{
  if (!link.hasRel) return true;
  std::string rel = link.rel;
  trim_ws(rel);
  for (const char* known : kSubCatalogRels) {
    if (equals_nocase(rel, known)) return true;
  }
  return rel.size() > sizeof(kSortRelPrefix) - 1 && rel.compare(0, sizeof(kSortRelPrefix) - 1, kSortRelPrefix) == 0;
}

void registerOpdsLinkRow(const char* type, bool usesUrl, OpdsLinkMaker make)
{
  std::lock_guard<std::mutex> guard(g_registeredLock);
  for (sLinkRow& row : registeredRows()) {
    if (row.type == type) {
      row.usesUrl = usesUrl;
      row.make = make;
      return;
    }
  }
  registeredRows().push_back({type, usesUrl, make});
}

std::vector<VoiceMenuNode*> makeOpdsLinkNodes(const OpdsEntry& entry, const OpdsLink& link,
                                              const std::string& catalogUrl)
{
  std::vector<VoiceMenuNode*> made;
  if (!link.hasType) return made;
  sLinkRow row{};
  bool catalog = false;
  if (link.type.find(kAtomType) != std::string::npos) {
    // Real catalogues mark their navigation links "subsection" or with an OPDS sort or facet
    // relation; an alternate or related view of the entry, or its self link, makes nothing.
    if (!isOpdsSubCatalogRel(link)) return made;
    catalog = true;
  } else if (!findRow(link.type, row)) {
    return made;
  }
  OpdsLinkArgs args;
  if (catalog || row.usesUrl) {
    if (!link.hasHref) return made;
    args.url = resolveCatalogUrl(link.href, catalogUrl);
    if (args.url.empty()) return made;
  }
  args.title = speakable_name_cp1251(entry.title);
  if (catalog) {
    made.push_back(new OPDSCatalogNode(args.title, args.url));
    return made;
  }
  args.authors = speakable_name_cp1251(entry.authors);
  row.make(args, made);
  return made;
}
