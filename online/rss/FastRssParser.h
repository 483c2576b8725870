// The lean RSS item reader: one SAX pass without a tree, collecting per item the title, the
// link and the enclosure attributes (no descriptions), for the podcast and news feeds.
#pragma once

#include "internet/playlist/RssItem.h"
#include "internet/playlist/RssSaxItems.h"

#include <string>
#include <vector>

class FastRssParser {
public:
  FastRssParser();
  ~FastRssParser();
  FastRssParser(const FastRssParser&) = delete;
  FastRssParser& operator=(const FastRssParser&) = delete;

  // Empties `items` and appends one item per completed "item" element in document order.
  // Elements match by local name whatever their namespace; only the predefined XML entities
  // are known; nothing is fetched. False when the parse failed; the items completed before
  // the failure stay in `items`.
  bool parse(const std::string& text, std::vector<RssItem>& items);

private:
  cRssSaxItems m_reader;
};
