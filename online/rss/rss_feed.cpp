/*
 * Downloads a feed and, on status 200 alone, has the lean reader replace the caller's items.
 */
#include "online/rss/rss_feed.h"

#include "internet/webhelpers/web_helpers.h"
#include "online/rss/FastRssParser.h"

void fetchRssItems(const std::string& url, std::vector<RssItem>& items)
{
  std::string body;
  long status = 0;
  GetWebPageDefault(body, url, status, "");
  if (status == 200) {
    FastRssParser parser;
    // The result is not passed on: items completed before a parse error still count.
    parser.parse(body, items);
  }
}
