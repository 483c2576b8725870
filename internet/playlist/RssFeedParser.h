// The RSS reader with progress reporting and descriptions: one SAX pass over the feed's text
// through the chunked parse of platform/xmlext, collecting per item the title, link,
// description and enclosure attributes.
#pragma once

#include "internet/playlist/RssItem.h"
#include "internet/playlist/RssSaxItems.h"

#include <string>
#include <vector>

class RssFeedParser {
public:
  // `progress` may be null.
  explicit RssFeedParser(RssProgressCallback progress = nullptr, void* user = nullptr);
  ~RssFeedParser();
  RssFeedParser(const RssFeedParser&) = delete;
  RssFeedParser& operator=(const RssFeedParser&) = delete;

  // The error line of the last failed parse; after a successful one the last error libxml2
  // recovered from (an undeclared namespace prefix, say), or empty.
  const std::string& errorText() const { return m_errorText; }

private:
  friend bool RssFeedParse(RssFeedParser& parser, const std::string& text, std::vector<RssItem>& items);

  std::string m_errorText;
  cRssSaxItems m_reader;
};

// Empties `items` and reads the feed, appending one item per completed "item" element in
// document order. Elements match by local name whatever their namespace; only the predefined
// XML entities are known; nothing is fetched. True when the parse succeeded; otherwise the
// items completed before the failure stay and the parser's errorText() tells the error.
bool RssFeedParse(RssFeedParser& parser, const std::string& text, std::vector<RssItem>& items);
