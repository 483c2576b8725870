#include "online/music/yandex_music.h"

#include "app/text/IconvConverter.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "online/music/music_json.h"

#include <climits>
#include <cstdio>

namespace {

std::string firstOf(const sJsonValue* item, const char* array, const char* member)
{
  const sJsonValue* list = memberArray(item, array);
  if (list == nullptr || list->children.empty()) return std::string();
  return memberScalarText(itemObject(*list, 0), member).value_or(std::string());
}

// GET without header lines (or with the given ones); the body when the answer was 200.
bool fetch(const std::string& url, std::string& body, const std::string& headerLines = std::string())
{
  long status = 0;
  GetWebPageDefault(body, url, status, headerLines);
  return status == 200;
}

}  // namespace

bool YandexMusicParseSearchAnswer(std::vector<YandexTrack>& list, const std::string& answer, int& pageCount)
{
  const sJsonValue document = parseServiceJson(answer);
  const sJsonValue* root = jsonObject(document);
  if (root == nullptr) return false;
  const sJsonValue* pager = memberObject(root, "pager");
  if (pager == nullptr) return false;
  const std::optional<int64_t> total = memberInteger(pager, "total");
  const std::optional<int64_t> perPage = memberInteger(pager, "perPage");
  if (!total || !perPage) return false;
  const sJsonValue* items = memberArray(memberObject(root, "tracks"), "items");
  if (items == nullptr) return false;

  // A pager without a page size still has the page it came with.
  int64_t pages = 1;
  if (*perPage > 0) pages = *total <= 0 ? 0 : (*total - 1) / *perPage + 1;
  pageCount = static_cast<int>(pages > INT_MAX ? INT_MAX : pages);

  for (size_t i = 0; i < items->children.size(); ++i) {
    const sJsonValue* item = itemObject(*items, i);
    if (item == nullptr) continue;
    YandexTrack track;
    track.id = memberScalarText(item, "id").value_or(std::string());
    track.title = memberScalarText(item, "title").value_or(std::string());
    track.storageDir = memberScalarText(item, "storageDir").value_or(std::string());
    track.durationMs = memberScalarText(item, "durationMs").value_or(std::string());
    track.albumId = firstOf(item, "albums", "id");
    track.albumTitle = firstOf(item, "albums", "title");
    track.artistName = firstOf(item, "artists", "name");
    track.artistId = firstOf(item, "artists", "id");
    printf("track[%d].id=%s\n", static_cast<int>(list.size()), track.id.c_str());
    list.push_back(std::move(track));
  }
  return true;
}

void YandexMusicSearch(std::vector<YandexTrack>& list, const std::string& query1251, size_t limit)
{
  list.clear();
  int pageCount = 1;
  const std::string base = serviceAddress(eServiceYandexMusic);
  const std::string escaped = curlEscapeString(iconv_cp1251_to_utf8(query1251));
  for (int page = 0; list.size() < limit; ++page) {
    const std::string url = base + "/handlers/music-search.jsx?text=" + escaped + "&type=tracks&page=" +
                            std::to_string(page) + "&lang=ru&external-domain=" + serviceHost(eServiceYandexMusic) +
                            "&overembed=false";
    std::string body;
    if (!fetch(url, body)) return;
    const size_t before = list.size();
    if (!YandexMusicParseSearchAnswer(list, body, pageCount)) return;
    // A pager that promises more than the pages hold would otherwise be asked without end.
    if (list.size() == before) return;
    if (page + 1 >= pageCount) return;
  }
}

std::string YandexMusicGetDownloadLink(const std::string& trackId, const std::string& albumId)
{
  const std::string base = serviceAddress(eServiceYandexMusic);
  const std::string retpath = curlEscapeString("https://" + serviceHost(eServiceYandexMusic) + "/");
  std::string body;
  if (!fetch(base + "/api/v2.1/handlers/track/" + trackId + ":" + albumId +
                 "/web-feed-promotion-playlist-saved/download/m?hq=0",
             body, "X-Retpath-Y: " + retpath)) {
    return std::string();
  }
  const sJsonValue linkDocument = parseServiceJson(body);
  const std::optional<std::string> src = memberString(jsonObject(linkDocument), "src");
  if (!src || !fetch(*src + "&format=json", body)) return std::string();

  const sJsonValue infoDocument = parseServiceJson(body);
  const sJsonValue* info = jsonObject(infoDocument);
  const std::optional<std::string> s = memberString(info, "s");
  const std::optional<std::string> path = memberString(info, "path");
  const std::optional<std::string> host = memberString(info, "host");
  const std::optional<std::string> ts = memberString(info, "ts");
  if (!s || !path || !host || !ts) return std::string();

  std::string sign;
  if (!fetch(serviceAddress(eServiceCatalog) + "/music/dym/?z=" + curlEscapeString(*path + *s), sign)) {
    return std::string();
  }
  return "https://" + *host + "/get-mp3/" + sign + "/" + *ts + *path + "?track-id=" + trackId + "&play=false";
}
