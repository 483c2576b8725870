// The music services' searches and address resolution against fake sites: Yandex's paged JSON
// and its three-step address, Vritme's and Mp3Vc's scraped pages, and the values from those
// services that are escaped or checked before they go into a request.
#include "online/music/mp3vc_music.h"
#include "online/music/music_track.h"
#include "online/music/tests/online_fixture.h"
#include "online/music/vritme_music.h"
#include "online/music/yandex_music.h"
#include "testsupport/cFakeMusicServer.h"

#include <gtest/gtest.h>

using namespace online_test;

namespace {

std::string ids(const std::vector<YandexTrack>& tracks)
{
  std::string out;
  for (const YandexTrack& t : tracks) out += t.id + "|" + t.title + "|" + t.artistName + "|" + t.albumId + ";";
  return out;
}

TEST(YandexMusicAnswer, PagerAndItemsAreReadOrTheAnswerRefused)
{
  const struct {
    const char* name;
    std::string answer;
    bool parsed;
    int pages;
    std::string tracks;
  } cases[] = {
      {"two items", cFakeMusicServer::yandexAnswer({{"1", "One", "Artist", "10"}, {"2", "Two", "", "20"}}, 45, 20),
       true, 3, "1|One|Artist|10;2|Two||20;"},
      {"exact pages", cFakeMusicServer::yandexAnswer({}, 40, 20), true, 2, ""},
      {"perPage 0 is one page", cFakeMusicServer::yandexAnswer({{"1", "A", "B", "C"}}, 30, 0), true, 1, "1|A|B|C;"},
      {"numbers as text", R"({"pager":{"total":1,"perPage":1},"tracks":{"items":[{"id":123,"title":"T",
          "albums":[{"id":456}],"artists":[{"name":"N"}]}]}})",
       true, 1, "123|T|N|456;"},
      {"members missing in an item",
       R"({"pager":{"total":1,"perPage":1},"tracks":{"items":[{"title":"T","albums":[],"artists":"x"}, 7]}})", true,
       1, "|T||;"},
      {"no pager", R"({"tracks":{"items":[{"id":"1"}]}})", false, -1, ""},
      {"pager without total", R"({"pager":{"perPage":20},"tracks":{"items":[{"id":"1"}]}})", false, -1, ""},
      {"pager total as text", R"({"pager":{"total":"20","perPage":20},"tracks":{"items":[]}})", false, -1, ""},
      {"no items", R"({"pager":{"total":1,"perPage":1},"tracks":{}})", false, -1, ""},
      {"root array", "[1,2]", false, -1, ""},
      {"not JSON", "<html>", false, -1, ""},
      {"empty", "", false, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<YandexTrack> list;
    int pages = -1;
    EXPECT_EQ(YandexMusicParseSearchAnswer(list, c.answer, pages), c.parsed);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(ids(list), c.tracks);
  }
}

TEST(MusicResultTitle, ArtistBlankTitleInWindows1251)
{
  EXPECT_EQ(musicResultTitle("Кино", "Группа крови"), cp1251("Кино Группа крови"));
  EXPECT_EQ(musicResultTitle("", "Song"), " Song");
}

TEST(Mp3VcOrigin, OnlySchemeHostAndPort)
{
  for (const char* good : {"https://mp3.example", "http://127.0.0.1:8080", "HTTPS://a-b.example.org"})
    EXPECT_TRUE(isHttpOrigin(good)) << good;
  for (const char* bad : {"", "https://", "ftp://a.example", "https://a.example/", "https://a.example/path",
                          "https://user@a.example", "https://a.example?x", "https://a.example:", "https://a.example:80x",
                          "https://a.example:123456", "//a.example", "a.example", "https://a.example#f",
                          "https://a.example\n"})
    EXPECT_FALSE(isHttpOrigin(bad)) << bad;
}

TEST(Mp3VcPage, TracksCarryTheOidAndTrimmedHeadings)
{
  std::vector<Mp3VcTrack> list;
  Mp3VcParsePage(list, cFakeMusicServer::mp3VcPage("4711;", {{"Artist", "Song", "mp3/a b&c.mp3"},
                                                             {std::nullopt, "Only title", "x"},
                                                             {"Only artist", std::nullopt, std::nullopt}}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Artist - Song");
  EXPECT_EQ(list[0].dataMp3, "mp3/a b&c.mp3");
  EXPECT_EQ(list[0].duration, "3:00");
  EXPECT_EQ(list[0].oid, "4711");
  EXPECT_EQ(list[0].artist, "");
  EXPECT_EQ(list[1].name, " - Only title");
  EXPECT_EQ(list[2].name, "Only artist - ");
  EXPECT_EQ(list[2].dataMp3, "");

  // "var oid = " followed by no digit gives an empty oid; without it the page has no tracks.
  list.clear();
  Mp3VcParsePage(list, cFakeMusicServer::mp3VcPage("'x'", {{"A", "B", "c"}}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].oid, "");
  list.clear();
  Mp3VcParsePage(list, "<ul><li class=\"track\"><h2 class=\"playlist-name\"><b>A</b></h2></li></ul>");
  EXPECT_TRUE(list.empty());
}

class cMusicSearchTest : public cOnlineTest {
protected:
  cMusicSearchTest()
  {
    for (eService service : {eServiceYandexMusic, eServiceVritme, eServiceMp3VcDefault})
      webhelpers_test::setServiceBase(service, m_music.siteBase());
  }

  static std::vector<cFakeMusicServer::YandexItem> items(int count)
  {
    std::vector<cFakeMusicServer::YandexItem> out;
    for (int i = 0; i < count; ++i)
      out.push_back({std::to_string(i), "Title " + std::to_string(i), "Artist", "a" + std::to_string(i)});
    return out;
  }

  cFakeMusicServer m_music{m_site, m_catalog};
};

TEST_F(cMusicSearchTest, YandexPagesUntilTheLimitOrTheLastPage)
{
  const struct {
    const char* name;
    int available;
    int perPage;
    int total;
    std::vector<int> pages;
    size_t tracks;
  } cases[] = {
      {"one page of 100", 100, 100, 1000, {0}, 100},
      {"pages of 20", 200, 20, 200, {0, 1, 2, 3, 4}, 100},
      {"30 tracks at 20 a page", 30, 20, 30, {0, 1}, 30},
      {"perPage 0 is one page", 50, 0, 50, {0}, 0},
      {"a promised page that brings nothing ends", 20, 20, 1000000, {0, 1}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_music.yandexSearch(items(c.available), c.perPage, c.total);
    std::vector<YandexTrack> list;
    YandexMusicSearch(list, cp1251("Кино & co"), 100);
    EXPECT_EQ(m_music.yandexPagesAsked(), c.pages);
    EXPECT_EQ(list.size(), c.tracks);
    EXPECT_EQ(m_music.yandexLastText(), "Кино & co");
  }
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cMusicSearchTest, YandexAddressTakesThreeRequestsAndAnEscapedSign)
{
  // The answer's path holds characters that would end or split the catalogue's query value.
  m_music.yandexTrack("77", "88", "mp3 body", "x&z=1 y#");
  const std::string address = YandexMusicGetDownloadLink("77", "88");
  EXPECT_EQ(address, m_site.url("/get-mp3/sign77/0005/music/77x&z=1 y#.mp3?track-id=77&play=false"));
  EXPECT_EQ(m_music.signedValues(), std::vector<std::string>{"/music/77x&z=1 y#.mp3s77"});
  // The fake's HTTP library hands header values over percent-decoded.
  EXPECT_EQ(m_music.retpaths(), std::vector<std::string>{"https://127.0.0.1/"});

  // An unknown track or an answer without a member of the address gives no address.
  EXPECT_EQ(YandexMusicGetDownloadLink("78", "88"), "");
  m_site.handle("/info/9", [](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.body = R"({"s":"a","path":"/p","ts":"1"})";
    return answer;
  });
  m_site.handle("/api/v2.1/handlers/track/9:1/web-feed-promotion-playlist-saved/download/m",
                [this](const cFakeHttpServer::Request&) {
                  cFakeHttpServer::Answer answer;
                  answer.body = "{\"src\":\"" + m_site.url("/info/9?q=1") + "\"}";
                  return answer;
                });
  EXPECT_EQ(YandexMusicGetDownloadLink("9", "1"), "");
  EXPECT_EQ(m_music.signedValues().size(), 1u);
}

TEST_F(cMusicSearchTest, VritmeScrapesEveryBlockAndEscapesThePlayValue)
{
  m_music.vritmeSearch(cFakeMusicServer::vritmePage({{"Song", "Artist", "id=1&x=2"},
                                                     {"No artist", std::nullopt, "p2"},
                                                     {"No play", "A", std::nullopt}}));
  std::vector<VritmeTrack> list;
  VritmeSearch(list, cp1251("Ария"), 100);
  EXPECT_EQ(m_music.vritmeLastQuery(), "Ария");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].title, "Song");
  EXPECT_EQ(list[0].artist, "Artist");
  EXPECT_EQ(list[0].duration, "3:15");
  EXPECT_EQ(list[0].address, m_music.siteBase() + "/audio.php?play=id%3D1%26x%3D2");
  EXPECT_EQ(list[1].artist, "");
  EXPECT_EQ(musicResultTitle(list[1].artist, list[1].title), " No artist");
  EXPECT_EQ(list[2].address, m_music.siteBase() + "/audio.php?play=");

  // A page the site does not give leaves no tracks.
  m_music.vritmeSearch("");
  VritmeSearch(list, "x", 100);
  EXPECT_TRUE(list.empty());
}

TEST_F(cMusicSearchTest, Mp3VcAsksTheCatalogueForTheSiteAndChecksWhatItGets)
{
  const std::string page = cFakeMusicServer::mp3VcPage("12", {{"A", "B", "d1"}});
  m_music.mp3VcSearch("/search/r1?page=1", page, 404);
  const struct {
    const char* name;
    std::string site;
    int status;
  } cases[] = {
      {"the catalogue's origin", m_music.siteBase() + "\r\n", 200},
      {"a path falls back", "https://elsewhere.invalid/x", 200},
      {"user information falls back", "https://u@elsewhere.invalid", 200},
      {"an error falls back", m_music.siteBase(), 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_music.mp3VcSite(c.site, c.status);
    EXPECT_EQ(Mp3VcGetSiteAddress(), m_music.siteBase());
    std::vector<Mp3VcTrack> list;
    Mp3VcSearch(list, cp1251("Поиск"), 100);
    ASSERT_EQ(list.size(), 1u) << "a 404 result page is still read";
    EXPECT_EQ(list[0].oid, "12");
    EXPECT_EQ(m_music.mp3VcPosts().back(), "q=%D0%9F%D0%BE%D0%B8%D1%81%D0%BA");
  }
  // The default site for the test is the fake itself; a catalogue naming another host is not
  // followed, so the checks above ran against it.
  webhelpers_test::setServiceBase(eServiceMp3VcDefault, "https://127.0.0.1:1");
  m_music.mp3VcSite("https://elsewhere.invalid/");
  EXPECT_EQ(Mp3VcGetSiteAddress(), "https://127.0.0.1:1");
  webhelpers_test::setServiceBase(eServiceMp3VcDefault, m_music.siteBase());

  // A result path that does not begin with "/" could join the origin into another host.
  for (const char* path : {"@elsewhere.invalid/r", "", "r1"}) {
    SCOPED_TRACE(path);
    m_music.mp3VcSearch(path, page);
    const size_t before = m_site.requestCount();
    std::vector<Mp3VcTrack> list;
    Mp3VcSearch(list, "x", 100);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_site.requestCount(), before + 1) << "only the posted search";
  }
}

TEST_F(cMusicSearchTest, Mp3VcTrackAddressComesFromTheCatalogueWithTheValueEscaped)
{
  m_music.mp3VcTrack("12", "mp3/a b&c=d.mp3", "body");
  EXPECT_EQ(Mp3VcResolveTrackLink("12", "mp3/a b&c=d.mp3"), m_site.url("/mp3vc/1.mp3"));
  EXPECT_EQ(Mp3VcResolveTrackLink("", ""), "");
  const auto asked = m_music.mp3VcResolves();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (std::pair<std::string, std::string>{"12", "mp3/a b&c=d.mp3"}));
  EXPECT_EQ(asked[1], (std::pair<std::string, std::string>{"", ""}));
}

}  // namespace
