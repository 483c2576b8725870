// One item of an RSS feed as the feed readers hand it on. Texts are UTF-8 as parsed; the
// enclosure length stays the text found in the feed.
#pragma once

#include <string>

struct RssItem {
  std::string title;
  std::string link;
  std::string description;
  std::string enclosureUrl;
  std::string enclosureLength;
  std::string enclosureType;
};
