#include "internet/nodes/opds_link_types.h"

#include "app/text/IconvConverter.h"
#include "internet/nodes/FMRadiostation.h"
#include "internet/nodes/InternetRadiostationNode.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/OPDSCatalogNode.h"

namespace {

constexpr char kAtomType[] = "application/atom+xml";

// What a row is given: the entry's title and authors in Windows-1251 and the resolved address.
struct sLinkArgs {
  std::string title;
  std::string authors;
  std::string url;
};

using Maker = void (*)(const sLinkArgs& args, std::vector<VoiceMenuNode*>& made);

struct sLinkRow {
  const char* type;
  bool usesUrl;  // a row whose nodes need no address still wants the link to carry one
  Maker make;
};

// Rows after the first, tried in this order with the exact type. The search pairs (voice
// entry first, then keyboard entry) come with their node classes.
const sLinkRow kRows[] = {
    {"application/fb2+zip", false,
     [](const sLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new VoiceMenuNode(args.authors + ". " + args.title, std::string()));
     }},
    {"application/vnd.quorvane.kvra.libraries_opml", true,
     [](const sLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new LibrariesListNode(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.internet_radiostation", true,
     [](const sLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new InternetRadiostationNode(args.title, args.url));
     }},
    {"application/vnd.quorvane.kvra.fm_radiostation", true,
     [](const sLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
       made.push_back(new FMRadiostation(args.title, args.url));
     }},
};

}  // namespace

std::vector<VoiceMenuNode*> makeOpdsLinkNodes(const OpdsEntry& entry, const OpdsLink& link,
                                              const std::string& catalogUrl)
{
  std::vector<VoiceMenuNode*> made;
  if (!link.hasType) return made;
  const sLinkRow* row = nullptr;
  bool catalog = false;
  if (link.type.find(kAtomType) != std::string::npos) {
    // An Atom link with any rel (alternate, related, acquisition ...) is no sub-catalogue.
    if (link.hasRel) return made;
    catalog = true;
  } else {
    for (const sLinkRow& candidate : kRows) {
      if (link.type == candidate.type) {
        row = &candidate;
        break;
      }
    }
    if (!row) return made;
  }
  sLinkArgs args;
  if (catalog || row->usesUrl) {
    if (!link.hasHref) return made;
    args.url = resolveCatalogUrl(link.href, catalogUrl);
    if (args.url.empty()) return made;
  }
  args.title = iconv_utf8_to_cp1251(entry.title);
  if (catalog) {
    made.push_back(new OPDSCatalogNode(args.title, args.url));
    return made;
  }
  args.authors = iconv_utf8_to_cp1251(entry.authors);
  row->make(args, made);
  return made;
}
