// A feed's items as the podcast and news nodes read them: fetched and parsed by the lean reader.
#pragma once

#include "internet/playlist/RssItem.h"

#include <string>
#include <vector>

// Fills `items` from the feed at `url`; leaves it as it was when the server did not answer 200.
void fetchRssItems(const std::string& url, std::vector<RssItem>& items);
