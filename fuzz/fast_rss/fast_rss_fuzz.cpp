// Feeds arbitrary bytes to FastRssParser. A description in an item, or items that differ from
// those of the progress reader on the same text, abort.
#include "internet/playlist/RssFeedParser.h"
#include "online/rss/FastRssParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  FastRssParser parser;
  std::vector<RssItem> items;
  const bool parsed = parser.parse(text, items);
  RssFeedParser full;
  std::vector<RssItem> fullItems;
  if (RssFeedParse(full, text, fullItems) != parsed || fullItems.size() != items.size()) std::abort();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].description.empty()) std::abort();
    if (items[i].enclosureUrl != fullItems[i].enclosureUrl || items[i].enclosureType != fullItems[i].enclosureType) {
      std::abort();
    }
  }
  return 0;
}
