/*
 * Finds tracks on the Mp3Vc site and exchanges their page values for playable addresses.
 * Mp3VcSearch() drives the search: it posts the query, gets back a path, joins that to the site's
 * origin and has the page there parsed into the list. The origin is asked for separately by each
 * of these two requests. Queries arrive in Windows-1251 and are sent as UTF-8, and the tracks stay
 * in UTF-8.
 */
#include "online/music/mp3vc_music.h"

#include "app/text/IconvConverter.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_log.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "online/music/html_scrape.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

constexpr char kTrim[] = "\t\n\v\f\r ";
constexpr char kSearchAgent[] =
    "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 "
    "Safari/537.36";
// The catalogue's version line: product 301, release 1, build 2755.
constexpr char kVersionLine[] = "Vocamor-Ver: 3010012755";

// libcurl's write callback, called once per piece of the answer. It must return the full byte
// count, as any other value makes libcurl fail the transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

int neverAbort(void*, int64_t, int64_t)
{
  return 0;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool isHttpOrigin(const std::string& text)
{
  size_t start = 0;
  if (strncasecmp(text.c_str(), "http://", 7) == 0)
    start = 7;
  else if (strncasecmp(text.c_str(), "https://", 8) == 0)
    start = 8;
  else
    return false;
  // Searching from start skips the scheme's own colon.
  const size_t colon = text.find(':', start);
  const size_t hostEnd = colon == std::string::npos ? text.size() : colon;
  if (hostEnd == start) return false;
  for (size_t i = start; i < hostEnd; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  }
  if (colon == std::string::npos) return true;
  // A colon needs one to five digits after it; the largest port, 65535, has five.
  if (colon + 1 == text.size() || text.size() - colon - 1 > 5) return false;
  for (size_t i = colon + 1; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string Mp3VcGetSiteAddress()
{
  std::string body;
  long status = 0;
  GetWebPageDefault(body, serviceAddress(eServiceCatalog) + "/music/vcu/", status, "");
  // Trimming comes before the check, since a trailing line break would make isHttpOrigin() refuse
  // a good address.
  const std::string site = trimString(body, kTrim);
  if (status == 200 && isHttpOrigin(site)) return site;
  return serviceAddress(eServiceMp3VcDefault);
}

std::string Mp3VcRequestSearchPath(const std::string& query1251)
{
  const std::string url = Mp3VcGetSiteAddress() + "/public/api.search.php";
  CURL* handle = curlEasyInitEx(url.c_str(), 30, nullptr, false, webLogToProgram, nullptr);
  if (!handle) return std::string();
  const std::string body = "q=" + curlEscapeString(iconv_cp1251_to_utf8(query1251));
  std::string answer;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  set_best_cipherset(handle, url.c_str());
  // Setting the fields makes this a POST. libcurl keeps only the pointer, so body must live until
  // the transfer is over.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kSearchAgent);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_slist* headers = nullptr;
  const std::string catalog = serviceAddress(eServiceCatalog);
  // The version line is added only when the request address begins with the catalogue's own https
  // address. Otherwise headers stays null, which curl_slist_free_all() accepts.
  if (startsWith(catalog, "https://") && startsWith(url, catalog)) {
    set_best_cipherset(handle, catalog.c_str());
    headers = curl_slist_append(headers, kVersionLine);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  }
  const CURLcode code = perform_ex_with_sound("Mp3VcRequestSearchPath", handle, "webreq.wav", neverAbort, nullptr);
  if (code != CURLE_OK) {
    fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    // Drops a partly received answer, so that a broken transfer cannot pass for a path.
    answer.clear();
  } else {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    printf("%lu bytes retrieved\n", static_cast<unsigned long>(answer.size()));
  }
  // libcurl does not copy the header list, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  return answer;
}

void Mp3VcParsePage(std::vector<Mp3VcTrack>& list, const std::string& html)
{
  const size_t mark = html.find("var oid = ");
  if (mark == std::string::npos) return;
  // The marker is 10 characters long, so "var oid = 123;" gives "123". This one value is shared by
  // all tracks of the page.
  const size_t digits = mark + 10;
  size_t end = digits;
  while (end < html.size() && std::isdigit(static_cast<unsigned char>(html[end]))) ++end;
  const std::string oid = html.substr(digits, end - digits);

  cHtmlPage page(html);
  if (!page.valid()) return;
  for (xmlNode* item : page.select("//li[contains(@class, 'track')]")) {
    Mp3VcTrack track;
    // A missing element yields empty text and the item is still kept; with both parts missing the
    // name is just " - ".
    const std::string b = trimString(nodeContent(page.first("./h2[@class='playlist-name']/b", item)), kTrim);
    const std::string em = trimString(nodeContent(page.first("./h2[@class='playlist-name']/em", item)), kTrim);
    track.name = b + " - " + em;
    track.duration = trimString(nodeContent(page.first(".//span[@class='playlist-duration']", item)), kTrim);
    track.dataMp3 = nodeAttribute(item, "data-mp3");
    track.oid = oid;
    printf("%s\n", iconv_cp1251_to_cp866(iconv_utf8_to_cp1251(track.name)).c_str());
    list.push_back(std::move(track));
  }
}

void Mp3VcSearch(std::vector<Mp3VcTrack>& list, const std::string& query1251, size_t)
{
  // Clearing first means that each early return below leaves an empty list, not the previous
  // results.
  list.clear();
  std::string path = Mp3VcRequestSearchPath(query1251);
  printf("%s\n", path.c_str());
  path = trimString(path, kTrim);
  // The path follows the site's origin; anything but an absolute path could name another host.
  if (path.empty() || path[0] != '/') return;
  std::string body;
  long status = 0;
  GetWebPageDefault(body, Mp3VcGetSiteAddress() + path, status, "");
  printf("OK\n");
  // The body of a 404 answer is parsed too; a page without the oid marker still adds nothing.
  if (status != 200 && status != 404) return;
  printf("HttpStatusCode == 200\n");
  Mp3VcParsePage(list, body);
}

std::string Mp3VcResolveTrackLink(const std::string& oid, const std::string& dataMp3)
{
  std::string body;
  long status = 0;
  // dataMp3 is escaped because it becomes a query value; oid, as Mp3VcParsePage() reads it, holds
  // digits only.
  GetWebPageDefault(body, serviceAddress(eServiceCatalog) + "/music/dvc/?oid=" + oid + "&eurl=" + curlEscapeString(dataMp3),
                    status, "");
  return status == 200 ? body : std::string();
}
