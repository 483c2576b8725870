// The node of one catalogue feed: opening it fetches the OPDS feed with its continuation pages
// and makes one child per link of every entry, the class chosen by the link's MIME type.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <libxml/tree.h>

#include <string>

class OPDSCatalogNode : public VoiceMenuNode {
public:
  OPDSCatalogNode(const std::string& title, const std::string& catalogUrl);
  ~OPDSCatalogNode() override;

  void createChildren() override;
  void removeChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& catalogUrl() const { return m_catalogUrl; }

private:
  std::string m_catalogUrl;
};

// Pages a single opening fetches at most; a server whose next links never end is cut there.
constexpr int kOpdsMaxPages = 200;

// Adds the children of one parsed feed page to `node` and sets `pageUrl` to the next page's
// address (resolved against the node's catalogue URL), empty when there is none or it cannot
// be resolved. False only when the XPath evaluation could not be set up.
bool createNodesFromFeed(OPDSCatalogNode* node, xmlDocPtr document, std::string& pageUrl);

// Parses a feed or list text as the catalogue nodes do: no network, no DTD, no entity
// substitution, libxml2's own messages kept off the console. Null when not well-formed; the
// parser's last message then goes to `error` when given.
xmlDocPtr parseCatalogXml(const std::string& text, std::string* error = nullptr);
