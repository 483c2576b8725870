#include "online/music/vritme_music.h"

#include "app/text/IconvConverter.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "online/music/html_scrape.h"

#include <cstdio>

namespace {

std::string firstText(cHtmlPage& page, const char* expression, xmlNode* context)
{
  return nodeContent(page.first(expression, context));
}

}  // namespace

void VritmeParsePage(std::vector<VritmeTrack>& list, const std::string& html, const std::string& siteBase)
{
  cHtmlPage page(html);
  if (!page.valid()) return;
  for (xmlNode* info : page.select("//div[contains(@class, 'audio')]/div[contains(@class, 'info')]")) {
    VritmeTrack track;
    track.title = firstText(page, "div[@class='title']/text()", info);
    track.artist = firstText(page, "div[@class='artist']/text()", info);
    track.duration = firstText(page, "div[@class='duration']/text()", info);
    const std::string data = nodeAttribute(page.first("../div[@class='cover']/div[@class='play']", info), "data");
    printf("%s - %s\n", iconv_utf8_to_cp866(track.artist).c_str(), iconv_utf8_to_cp866(track.title).c_str());
    track.address = siteBase + "/audio.php?play=" + curlEscapeString(data);
    list.push_back(std::move(track));
  }
}

void VritmeSearch(std::vector<VritmeTrack>& list, const std::string& query1251, size_t)
{
  list.clear();
  const std::string base = serviceAddress(eServiceVritme);
  std::string body;
  long status = 0;
  GetWebPageDefault(body, base + "/?q=" + curlEscapeString(iconv_cp1251_to_utf8(query1251)), status, "");
  if (status != 200) return;
  printf("HttpStatusCode == 200\n");
  VritmeParsePage(list, body, base);
}
