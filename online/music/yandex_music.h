// The track search and the address resolution of the Yandex Music service: paged JSON search
// answers become track records; a track's MP3 address takes three requests to the service and
// a sign from the catalogue service.
#pragma once

#include <string>
#include <vector>

// One search result, every text as the answer gave it (UTF-8; numbers written in decimal).
struct YandexTrack {
  std::string id;
  std::string storageDir;
  std::string title;
  std::string artistName;
  std::string artistId;
  std::string albumTitle;
  std::string albumId;
  std::string durationMs;
};

// Appends the tracks of one search answer and sets the page count from its pager ("total" over
// "perPage", rounded up; a "perPage" of 0 or less makes one page). False, with nothing
// appended, for an answer that is no JSON object or lacks the pager's integers or
// "tracks"/"items"; a track member that is missing or not a scalar stays empty.
bool YandexMusicParseSearchAnswer(std::vector<YandexTrack>& list, const std::string& answer, int& pageCount);

// Fills the list page by page until it holds at least `limit` tracks (a whole page is always
// taken), the pages run out, or a page fails or brings no track.
void YandexMusicSearch(std::vector<YandexTrack>& list, const std::string& query1251, size_t limit);

// The playable MP3 address of the track; empty when a request fails or an answer lacks a
// member the address is made of.
std::string YandexMusicGetDownloadLink(const std::string& trackId, const std::string& albumId);
