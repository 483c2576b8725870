// The Vritme site's track search: its search page is scraped for the tracks, each of which
// plays from the site's own address.
#pragma once

#include <string>
#include <vector>

// One scraped track, the texts as the page had them (UTF-8).
struct VritmeTrack {
  std::string title;
  std::string artist;
  std::string duration;
  std::string address;
};

// Appends the tracks of a search page; `siteBase` is the site's scheme and host. The page's
// play value is escaped into the address, so that it stays one query value.
void VritmeParsePage(std::vector<VritmeTrack>& list, const std::string& html, const std::string& siteBase);

// Fills the list from the site's search page for the query; empty when the page cannot be had.
// Every track of the page is kept (`limit` is not applied).
void VritmeSearch(std::vector<VritmeTrack>& list, const std::string& query1251, size_t limit);
