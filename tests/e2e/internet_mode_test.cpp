// The internet mode through the real program: Wi-Fi joins a stored network, the catalogue's
// OPDS tree on the fake HTTPS catalogue is walked by keys with each entry's place in its list,
// the online libraries are kept in the settings and offered again when the catalogue cannot be
// reached; without Wi-Fi the mode ends at once. Faults of the catalogue's answer are said as
// what they are: an address that redirects to itself ends at the redirect limit with the
// redirect error, and a compressed answer that does not unpack is a transfer error, not an
// empty catalogue. A catalogue page and an OPML list on the card that begin with a blank line
// and a byte-order mark are read as any other.
#include "sound/bassio/curl_safe.h"
#include "tests/e2e/internet_mode_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace internet_steps;

const char kFuncLeft[] = "function+left";

const char kSubCatalog[] = "application/atom+xml;profile=opds-catalog;kind=acquisition";
const char kFb2[] = "application/fb2+zip";
const char kLibrariesOpml[] = "application/vnd.quorvane.kvra.libraries_opml";

// Serves the catalogue's feeds and libraries and starts the program in the internet mode.
void startWithCatalogue(cVocamorProcess& vocamor, sCatalogue& catalogue)
{
  cFakeCatalogService& service = catalogue.service;
  const std::string base = service.catalogBase();
  service.serveOpdsFeed("/opds/", {{
                                       {"Новинки", {}, {{kSubCatalog, "new/", ""}}},
                                       {"Онлайн библиотеки", {}, {{kLibrariesOpml, "/libraries.opml", ""}}},
                                       {"Классика", {}, {{kSubCatalog, "classic/", ""}}},
                                   }});
  service.serveOpdsFeed("/opds/new/", {{{"Сад", {"Чехов"}, {{kFb2, "/b/1.fb2.zip", ""}}}}});
  service.serveOpdsFeed("/opds/classic/", {{{"Война и мир", {"Толстой"}, {{kFb2, "/b/2.fb2.zip", ""}}},
                                            {"Нос", {"Гоголь"}, {{kFb2, "/b/3.fb2.zip", ""}}}}});
  service.serveLibraries("/libraries.opml", {{"Городская", base + "/city/opds/", "OPDS"},
                                             {"Говорящая", "https://talking.example/daisy", "DaisyOnline"}});
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
}

}  // namespace

TEST(InternetMode, WalksTheCatalogueKeepsTheLibrariesAndOffersThemWithoutTheCatalogue)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  auto catalogue = std::make_unique<sCatalogue>(vocamor);
  ASSERT_NO_FATAL_FAILURE(startWithCatalogue(vocamor, *catalogue));
  cFakeCatalogService& service = catalogue->service;

  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONNECT_TO_SRV"));
  ASSERT_TRUE(says(vocamor, "text Новинки элемент 1 из 4"));
  // The libraries were read and stored while the top level was built.
  const std::optional<std::string> stored =
      vocamor.query("SELECT val FROM [settings] WHERE param = 'Онлайн библиотеки';");
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("libraries.opml"), std::string::npos) << *stored;
  EXPECT_NE(stored->find("city"), std::string::npos) << *stored;

  EXPECT_TRUE(keyThenSays(vocamor, "up", "Импортированные плей листы элемент 4 из 4"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Новинки элемент 1 из 4"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Онлайн библиотеки элемент 2 из 4"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Классика элемент 3 из 4"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Толстой. Война и мир элемент 1 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Гоголь. Нос элемент 2 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Толстой. Война и мир элемент 1 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "left", "Классика элемент 3 из 4"));
  // The sub-catalogue is fetched again when it is opened again.
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Толстой. Война и мир элемент 1 из 2"));
  EXPECT_EQ(service.pageRequests("/opds/classic/"), 2u);
  EXPECT_TRUE(keyThenSays(vocamor, kFuncLeft, "Новинки элемент 1 из 4"));
  // Only the OPDS library makes an entry.
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Онлайн библиотеки элемент 2 из 4"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Городская элемент 1 из 1"));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));

  // The next run finds the catalogue gone: its failure is said, the stored libraries come back.
  catalogue.reset();
  ASSERT_TRUE(vocamor.restartBySwitchOff());
  ASSERT_NO_FATAL_FAILURE(showWifi(vocamor));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONNECT_TO_SRV"));
  ASSERT_TRUE(says(vocamor, "MSGID_COULDNOT_CONNECT_SIVRACAT"));
  ASSERT_TRUE(says(vocamor, "text Онлайн библиотеки элемент 1 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Импортированные плей листы элемент 2 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Онлайн библиотеки элемент 1 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Городская элемент 1 из 1"));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));

  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));
  const std::string log = vocamor.logText();
  EXPECT_NE(log.find("nav_inet: SivracatalogApi initialized, sn=00001"), std::string::npos);
}

TEST(InternetMode, DocumentsWithABlankLineBeforeTheirDeclarationAreListed)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  sCatalogue catalogue(vocamor);
  catalogue.service.serveOpdsPage("/opds/", "\r\n\xEF\xBB\xBF" + cFakeCatalogService::opdsFeed({
                                                {"Новинки", {}, {{kSubCatalog, "new/", ""}}},
                                                {"Классика", {}, {{kSubCatalog, "classic/", ""}}},
                                            }));
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.insertCard());
  vocamor.root.writeFile("/External Card/Подкасты/мои.OPML",
                         "\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Мои</title></head>"
                         "<body><outline type=\"rss\" text=\"Первый\" title=\"Первый\" xmlUrl=\"http://127.0.0.1:9/1.rss\"/>"
                         "<outline type=\"rss\" text=\"Второй\" title=\"Второй\" xmlUrl=\"http://127.0.0.1:9/2.rss\"/></body></opml>\n");

  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "text Новинки элемент 1 из 3"));
  EXPECT_TRUE(keyThenSays(vocamor, "up", "Импортированные плей листы элемент 3 из 3"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Импортировать новый плэй лист с эс ди карты элемент 1 из 1"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "Будет выполнен импорт файла"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONFIRM_PLEASE"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_DONE"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Мои элемент 2 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Первый элемент 1 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "down", "Второй элемент 2 из 2"));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
}

TEST(InternetMode, WithoutWifiTheModeEnds)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 5}}, "MSGID_MODE_INTERNET"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_NO_NETWORKS"));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));
  const std::string log = vocamor.logText();
  EXPECT_NE(log.find("nav_inet-: WiFi connect failed"), std::string::npos);
  EXPECT_EQ(log.find("SivracatalogApi initialized"), std::string::npos);
}

TEST(InternetMode, TenIdleMinutesEndTheMode)
{
  cVocamorProcess vocamor;
  // The board and Wi-Fi come up at the pace of the other cases; the ten minutes then pass at
  // a hundred times the host's pace.
  vocamor.setTimeScale(10);
  sCatalogue catalogue(vocamor);
  ASSERT_NO_FATAL_FAILURE(startWithCatalogue(vocamor, catalogue));
  ASSERT_TRUE(vocamor.changeTimeScale(100));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "text Новинки элемент 1 из 4"));
  // No key: after 600 s of program time the mode leaves by itself with the stop prompt.
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));
  EXPECT_NE(vocamor.logText().find("nav_inet: idle for"), std::string::npos);
}

TEST(InternetMode, ASelfRedirectingAddressEndsAtTheRedirectLimitWithTheRedirectError)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  sCatalogue catalogue(vocamor);
  catalogue.secure.redirect("/opds/", "/opds/");
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONNECT_TO_SRV"));
  ASSERT_TRUE(says(vocamor, "MSGID_COULDNOT_CONNECT_SIVRACAT"));
  ASSERT_TRUE(says(vocamor, "MSGID_CURLE_ERROR_47"));
  // The first request and the redirects allowed; the next one is not made.
  EXPECT_EQ(catalogue.service.pageRequests("/opds/"), static_cast<size_t>(kCurlMaxRedirects) + 1);
}

TEST(InternetMode, ACompressedAnswerThatDoesNotUnpackIsSaidAsATransferError)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  sCatalogue catalogue(vocamor);
  // The gzip signature and header, then bytes that are no deflate data.
  const std::string damaged = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "\xff\xfe not deflate";
  catalogue.secure.handle("/opds/", [damaged](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.headers = {{"Content-Encoding", "gzip"}};
    answer.body = damaged;
    // A type the server would not compress again by itself.
    answer.contentType = "application/octet-stream";
    return answer;
  });
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONNECT_TO_SRV"));
  ASSERT_TRUE(says(vocamor, "MSGID_COULDNOT_CONNECT_SIVRACAT"));
  ASSERT_TRUE(says(vocamor, "MSGID_CURLE_ERROR_61"));
  EXPECT_EQ(catalogue.service.pageRequests("/opds/"), 1u);
}
