// The Mp3Vc site's track search: the catalogue names the site, the site turns a posted query
// into the path of a result page, and the page is scraped for the tracks. The catalogue turns
// a track's page values into its playable address.
#pragma once

#include <string>
#include <vector>

// One scraped track (UTF-8): name is the page's artist, " - " and title; artist stays empty.
struct Mp3VcTrack {
  std::string name;
  std::string artist;
  std::string duration;
  std::string dataMp3;
  std::string oid;
};

// True for "http://" or "https://" followed by a host and an optional port and nothing else
// (no user information, path, query or fragment).
bool isHttpOrigin(const std::string& text);

// The site's scheme and host as the catalogue tells them; the built-in site when the catalogue
// gives no origin (so no answer can point the requests into a path or at a login).
std::string Mp3VcGetSiteAddress();

// Posts the query to the site; the answer body (the result page's path), empty on failure.
std::string Mp3VcRequestSearchPath(const std::string& query1251);

// Appends the tracks of a result page; none when the page has no "var oid = ".
void Mp3VcParsePage(std::vector<Mp3VcTrack>& list, const std::string& html);

// Fills the list from the result page of the query. A path that does not begin with "/" gives
// no tracks, so it cannot name another host. Every track of the page is kept.
void Mp3VcSearch(std::vector<Mp3VcTrack>& list, const std::string& query1251, size_t limit);

// The track's playable address from the catalogue; empty when it does not answer 200.
std::string Mp3VcResolveTrackLink(const std::string& oid, const std::string& dataMp3);
