// The table of OPDS link types: which node classes a link of an entry makes. The first row
// matches a type that contains the Atom type; every other row needs the exact type. Node
// classes of this library have their rows in opds_link_types.cpp; those of libraries built on
// it register theirs at start-up.
#pragma once

#include <string>
#include <vector>

class VoiceMenuNode;

// One "atom:link" of an entry as the feed wrote it (UTF-8).
struct OpdsLink {
  std::string type;
  std::string href;
  std::string rel;
  bool hasType = false;
  bool hasHref = false;
  bool hasRel = false;
};

// One "atom:entry": its title, up to three authors joined by "," (a blank and " и другие"
// after them when there are more), and its links in document order.
struct OpdsEntry {
  std::string title;
  std::string authors;
  std::vector<OpdsLink> links;
};

// The nodes that one link of the entry makes, in the order they join the list; none for a
// type outside the table, a missing type, or a missing or unresolvable address (except for
// the types that do not use it). Titles become Windows-1251.
std::vector<VoiceMenuNode*> makeOpdsLinkNodes(const OpdsEntry& entry, const OpdsLink& link,
                                              const std::string& catalogUrl);

// Whether an Atom link leads to a sub-catalogue: without a relation, or with "subsection",
// an OPDS sort relation ("http://opds-spec.org/sort/new") or the facet, featured,
// recommended, shelf and subscriptions relations. Short names are compared without case.
bool isOpdsSubCatalogRel(const OpdsLink& link);

// What a row's maker is given: the entry's title and authors in Windows-1251 and the resolved
// address (empty for rows that do not use it).
struct OpdsLinkArgs {
  std::string title;
  std::string authors;
  std::string url;
};

using OpdsLinkMaker = void (*)(const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made);

// Adds a row after the built-in ones; a type registered again replaces its maker. Called at
// start-up, before any feed is read.
void registerOpdsLinkRow(const char* type, bool usesUrl, OpdsLinkMaker make);

// The reference resolved against the base (libxml2's URI building); empty when it cannot be.
std::string resolveCatalogUrl(const std::string& reference, const std::string& base);
