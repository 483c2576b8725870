// The podcast lists, feeds and searches against a fake web server: the OPML list in its three
// source forms, a feed's items as episodes (with the progress loop only for large feeds), the
// catalogue's link rows, the extension table, and the save of an episode's original file.
#include "online/podcasts/PodcastNodes.h"
#include "online/podcasts/PodcastItemNode.h"

#include "app/win32any/plain_files.h"
#include "internet/menu/tests/node_test_support.h"
#include "online/install/online_install.h"
#include "online/podcasts/podcast_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace podcast_nodes_test {

namespace {

using node_test::cp1251;
using webhelpers_test::Ids;

// Items are numbered from 1, so item n becomes child n - 1. With 20 items, numbers 5, 10, 15 and
// 20 come without an enclosure, which is why the test below looks at child 4.
std::string feedOf(int items)
{
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Лента</title>";
  for (int i = 1; i <= items; ++i) {
    const std::string n = std::to_string(i);
    feed += "<item><title>Выпуск " + n + "</title><description>О выпуске " + n + "</description>";
    // Every fifth item has no enclosure; it still becomes an episode.
    if (i % 5 != 0)
      feed += "<enclosure url=\"http://h/ep" + n + ".mp3\" length=\"1234\" type=\"audio/mpeg\"/>";
    feed += "</item>";
  }
  return feed + "</channel></rss>";
}

class cPodcastNodesTest : public node_test::cNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  // The Podcasts folder exists and the card claims 8 GiB free (1 << 33 bytes), so a save passes
  // the space check unless a test lowers the figure.
  cPodcastNodesTest()
  {
    known({"DONE", "LOW_MEDIA_SPACE", "SERVER_ERROR", "ERROR", "NO_EXTERNAL_CARD", "404"});
    m_root.makeDir("/External Card/Podcasts");
    external_card_free_bytes_override(uint64_t{1} << 33);
  }
  // The override is set through a free function and not held by the fixture, so it has to be taken
  // back here or it would outlast the test.
  ~cPodcastNodesTest() override { external_card_free_bytes_override(std::nullopt); }

  // Only GET counts: asking for a file's length goes out as HEAD, and counting it would make a
  // refused save look like a transfer.
  size_t requestsTo(const std::string& path) const
  {
    size_t count = 0;
    for (const auto& request : m_web.requests())
      if (request.path == path && request.method == "GET") ++count;
    return count;
  }

  cFakeHttpServer m_web;
};

// Feeds of 20 and 21 items stand on the two sides of the limit: 20 items are listed without the
// progress loop, 21 run it. The remaining checks pin what an episode takes from its feed item and
// what a bad feed leaves behind.
TEST_F(cPodcastNodesTest, AFeedMakesOneEpisodePerItemAndOnlyALargeOneRunsTheProgressLoop)
{
  m_web.serve("/twenty.rss", feedOf(20), "application/rss+xml");
  m_web.serve("/many.rss", feedOf(21), "application/rss+xml");
  PodcastNode2 twenty(cp1251("Двадцать"), m_web.url("/twenty.rss"), false, false);
  EXPECT_EQ(twenty.nodeKind(), eNodeList);
  twenty.createChildren();
  ASSERT_EQ(twenty.childCount(), 20);
  EXPECT_FALSE(twenty.progressLoopRan());
  // Children are counted from 0 but an episode's index() from 1, so child 0 has index 1 and child
  // 4 has index 5.
  auto* first = dynamic_cast<PodcastItemNode2*>(twenty.child(0));
  auto* fifth = dynamic_cast<PodcastItemNode2*>(twenty.child(4));
  ASSERT_TRUE(first && fifth);
  EXPECT_EQ(first->title(), cp1251("Выпуск 1"));
  EXPECT_EQ(first->description(), "") << "the lean reader keeps no descriptions";
  EXPECT_EQ(first->url(), "http://h/ep1.mp3");
  EXPECT_EQ(first->mimeType(), "audio/mpeg");
  // The feed states length="1234", yet the episode reports -1, the same value the save functions
  // treat as an unknown length.
  EXPECT_EQ(first->lengthText(), "-1") << "a feed's length is not taken";
  EXPECT_EQ(first->index(), 1);
  EXPECT_EQ(first->nodeKind(), eNodeLeaf);
  EXPECT_EQ(fifth->url(), "") << "an item without an enclosure";
  EXPECT_EQ(fifth->index(), 5);
  twenty.removeChildren();
  EXPECT_EQ(twenty.childCount(), 0);

  PodcastNode2 many(cp1251("Много"), m_web.url("/many.rss"), false, false);
  many.createChildren();
  EXPECT_EQ(many.childCount(), 21);
  EXPECT_TRUE(many.progressLoopRan());
  EXPECT_EQ(dynamic_cast<PodcastItemNode2*>(many.child(20))->index(), 21);

  // A failed or unreadable feed is an empty list.
  m_web.fail("/gone.rss", 404);
  PodcastNode2 gone(cp1251("Нет"), m_web.url("/gone.rss"), false, false);
  gone.createChildren();
  EXPECT_EQ(gone.childCount(), 0);
  // This feed is answered with status 200, so the empty list comes from the failed parse and not
  // from the status, as it does for the 404 above.
  m_web.serve("/junk.rss", "no <xml", "text/plain");
  PodcastNode2 junk(cp1251("Мусор"), m_web.url("/junk.rss"), false, false);
  junk.createChildren();
  EXPECT_EQ(junk.childCount(), 0);
}

// The same outlines are read from each kind of source and must give the same two nodes. The flag
// tells how the source string is taken: true for a web address or a file path, false for the OPML
// text itself.
TEST_F(cPodcastNodesTest, AListReadsItsOutlinesFromAnAddressAFileOrItsOwnText)
{
  // The nested outline sits inside the first one. Were it listed too, there would be three
  // children and not two, and it would take the place of the second outline.
  const std::string opml = "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>"
                           "<outline title=\"Наука\" xmlUrl=\"http://h/science.rss\" type=\"rss\">"
                           "<outline title=\"Вложенная\" xmlUrl=\"http://h/nested\"/></outline>"
                           "<outline title=\"История\" xmlUrl=\"http://h/history.rss\"/></body></opml>";
  m_web.serve("/podcasts.opml", opml, "text/x-opml");
  // What some servers put before the declaration.
  m_web.serve("/lead.opml", "\xEF\xBB\xBF\r\n" + opml, "text/x-opml");
  m_root.writeFile("/Internal Card/podcasts.opml", opml);
  struct sCase {
    const char* label;
    std::string source;
    bool address;
  };
  for (const sCase& c : {sCase{"address", m_web.url("/podcasts.opml"), true},
                         sCase{"file", "/Internal Card/podcasts.opml", true}, sCase{"text", opml, false},
                         sCase{"address after a byte-order mark and a blank line", m_web.url("/lead.opml"), true},
                         sCase{"text after a blank line", "\n" + opml, false}}) {
    PodcastListNode list(cp1251("Подкасты"), c.source, c.address);
    EXPECT_EQ(list.nodeKind(), eNodeList) << c.label;
    list.createChildren();
    // ASSERT leaves the test at once on a wrong count, so child(0) and outlines()[1] below are not
    // reached on a shorter list.
    ASSERT_EQ(list.childCount(), 2) << c.label << ": top-level outlines only";
    auto* science = dynamic_cast<PodcastNode2*>(list.child(0));
    ASSERT_NE(science, nullptr) << c.label;
    EXPECT_EQ(science->title(), cp1251("Наука")) << c.label;
    EXPECT_EQ(science->feedUrl(), "http://h/science.rss") << c.label;
    EXPECT_FALSE(science->search() || science->keyboard()) << c.label;
    // The kept outlines hold UTF-8 as the document does, while the title of a node made from them
    // is cp1251; the two checks therefore compare with differently encoded text.
    EXPECT_EQ(list.outlines()[1], (TextTriple{"История", "http://h/history.rss", ""})) << c.label;
    list.removeChildren();
    EXPECT_EQ(list.childCount(), 0);
    // Removing the children has to drop the outlines as well, so that the list holds nothing from
    // the earlier reading.
    EXPECT_TRUE(list.outlines().empty());
  }
  // Text given as an address is a file that does not exist; broken text has no outlines.
  PodcastListNode misread(cp1251("Подкасты"), opml, true);
  misread.createChildren();
  EXPECT_EQ(misread.childCount(), 0);
  // The body and opml elements are left open, so the text is cut short and not merely without
  // outlines.
  PodcastListNode broken(cp1251("Подкасты"), "<opml><body>", false);
  broken.createChildren();
  EXPECT_EQ(broken.childCount(), 0);
}

// One OPML row gives a single list node, while the feed and search rows give two nodes each: the
// spoken form first, then the typed one. The order matters, as the checks take them by position.
TEST_F(cPodcastNodesTest, LinkRowsMakeThePodcastNodes)
{
  onlineInstallServices();
  // Every row has the same title, path and base address; only the type differs, so the type alone
  // decides which nodes come out.
  auto make = [](const std::string& type) {
    return node_test::linkRowNodes("Подкасты", type, "/p/x", "https://catalog.example/opds/");
  };
  auto opml = make("application/vnd.quorvane.kvra.podcasts_opml");
  ASSERT_EQ(opml.size(), 1u);
  EXPECT_NE(dynamic_cast<PodcastListNode*>(opml[0]), nullptr);

  auto feeds = make("application/vnd.quorvane.kvra.search.rss+xml+podcast");
  ASSERT_EQ(feeds.size(), 2u);
  auto* voiceFeed = dynamic_cast<PodcastNode2*>(feeds[0]);
  auto* typedFeed = dynamic_cast<PodcastNode2*>(feeds[1]);
  ASSERT_TRUE(voiceFeed && typedFeed);
  // Both nodes carry the row's title behind a word for the way of asking, spoken or typed, so the
  // user can tell them apart in the menu.
  EXPECT_EQ(voiceFeed->title(), cp1251("Голосовой Подкасты"));
  EXPECT_EQ(typedFeed->title(), cp1251("Текстовый Подкасты"));
  EXPECT_TRUE(voiceFeed->search() && typedFeed->search());
  EXPECT_FALSE(voiceFeed->keyboard());
  EXPECT_TRUE(typedFeed->keyboard());
  EXPECT_EQ(voiceFeed->feedUrl(), "https://catalog.example/p/x");

  auto searches = make("application/vnd.quorvane.kvra.podcast_search");
  ASSERT_EQ(searches.size(), 2u);
  auto* voiceSearch = dynamic_cast<PodcastSearchNode*>(searches[0]);
  auto* typedSearch = dynamic_cast<PodcastSearchNode*>(searches[1]);
  ASSERT_TRUE(voiceSearch && typedSearch);
  EXPECT_FALSE(voiceSearch->keyboard());
  EXPECT_TRUE(typedSearch->keyboard());
  EXPECT_EQ(typedSearch->title(), cp1251("Текстовый Подкасты"));
  EXPECT_EQ(typedSearch->address(), "https://catalog.example/p/x");
  EXPECT_EQ(typedSearch->nodeKind(), eNodePlain);
  // The rows come back as raw pointers that belong to the test, so all five nodes are deleted
  // here.
  for (auto* list : {&opml, &feeds, &searches})
    for (VoiceMenuNode* node : *list) delete node;
}

// A known type wins over the URL: "audio/mp3" with "a.ogg" gives mp3. The type "audio/mp4" is the
// exception, since it fits two extensions: the URL's ".m4a" turns it into m4a, and anything else
// leaves mp4. Types that name no format, such as "application/octet-stream", leave the choice to
// the URL, where a query after the extension does no harm. When neither helps, the result is
// empty.
TEST(PodcastExtension, TypeFirstWithoutRegardToCaseThenTheUrl)
{
  struct sCase {
    const char* type;
    const char* url;
    const char* extension;
  };
  const sCase cases[] = {
      {"audio/MPEG; charset=UTF-8", "http://h/a", "mp3"},
      {"audio/mp3 \t", "http://h/a.ogg", "mp3"},
      {"Audio/AAC", "http://h/a", "aac"},
      {"audio/ogg", "http://h/a", "ogg"},
      {"audio/vorbis", "http://h/a", "ogg"},
      {"audio/x-ms-wma", "http://h/a", "wma"},
      {"audio/x-m4a", "http://h/a.mp3", "m4a"},
      {"audio/mp4", "http://h/EP.M4A", "m4a"},
      {"audio/mp4", "http://h/ep.mp4", "mp4"},
      {"audio/mp4", "http://h/ep", "mp4"},
      {"", "http://h/show.MP3?x=1", "mp3"},
      {"application/octet-stream", "http://h/a.m4a", "m4a"},
      {"video/mp4", "http://h/a.Mp4", "mp4"},
      {"", "http://h/a.aac", "aac"},
      {"", "http://h/a.ogg", "ogg"},
      {"", "http://h/a.wma", "wma"},
      {"application/x-episode", "http://h/episode", ""},
      {"", "", ""},
  };
  for (const sCase& c : cases) EXPECT_EQ(podcastExtension(c.type, c.url), c.extension) << c.type << " " << c.url;
  // The space before the semicolon goes along with the parameter, or the result would not equal
  // the plain type.
  EXPECT_EQ(mimeBaseType("audio/mpeg ; charset=x"), "audio/mpeg");
  EXPECT_TRUE(urlContainsNoCase("http://H/X.M4a", ".m4A"));
  // The whole of ".m4a" has to be present; the ".m4" at the end of this URL is only a part of it.
  EXPECT_FALSE(urlContainsNoCase("http://h/x.m4", ".m4a"));
}

// The four steps share one card and one request log: a good save, a failed one under the same
// name, one refused for lack of space and one of an unknown format. Later steps rely on the file
// and the request count the first one left.
TEST_F(cPodcastNodesTest, TheOriginalFileIsSavedWholeOrNotAtAll)
{
  const std::string audio(40000, '\x5a');
  m_web.serve("/ep.mp3", audio, "audio/mpeg");
  const std::string shown = "/External Card/Podcasts/Выпуск 1.mp3";
  // The type is matched without its case and charset, which gives the ".mp3" of the expected path.
  // The title is passed in cp1251, while the path read back below is written in UTF-8.
  EXPECT_EQ(DownloadPodcastOriginalFile(kPodcastsCardFolder, cp1251("Выпуск 1"), "audio/MPEG; charset=utf-8",
                                        m_web.url("/ep.mp3"), "-1"),
            ePodcastSaved)
      << "a length of -1 saves without the space check";
  const Ids done = heardTill("DONE", true);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), "DONE") << "after the spoken progress";
  EXPECT_EQ(m_root.readFile(shown), audio);

  // A failed download keeps the earlier file and leaves nothing else in the folder.
  m_web.fail("/gone.mp3", 404);
  // The title is the same as before, so the target is the file already saved; writing straight
  // into it would destroy the good copy.
  EXPECT_EQ(DownloadPodcastOriginalFile(kPodcastsCardFolder, cp1251("Выпуск 1"), "audio/mpeg", m_web.url("/gone.mp3"),
                                        ""),
            ePodcastSaveFailed);
  // The status is spoken as a number: "400", "4". On a slow run the transfer's start may be
  // spoken as progress first ("0", "PERCENT3"; "100", ... for the error page).
  Ids failed = heardTill("4", true);
  // If the error was never spoken, this is the end of the list: the loop then checks every item
  // and the comparison after it fails on an empty list.
  const auto error = std::find(failed.begin(), failed.end(), "SERVER_ERROR");
  for (auto it = failed.begin(); it != error; ++it) {
    // The test for emptiness is needed because find_first_not_of also returns npos for an empty
    // string, which would then pass as a number.
    const bool number = !it->empty() && it->find_first_not_of("0123456789") == std::string::npos;
    EXPECT_TRUE(number || it->rfind("PERCENT", 0) == 0) << "only progress before the error: " << *it;
  }
  EXPECT_EQ(Ids(error, failed.end()), (Ids{"SERVER_ERROR", "400", "4"}));
  EXPECT_EQ(m_root.readFile(shown), audio);
  // Every entry of the folder is counted, so a partial file left under another name would make
  // this 2.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath("/External Card/Podcasts"))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);

  // Too little space asks nothing of the server.
  external_card_free_bytes_override(1000);
  // The stated 40000 bytes do not fit into the 1000 free ones, so the length given by the caller
  // is enough for the refusal.
  EXPECT_EQ(DownloadPodcastOriginalFile(kPodcastsCardFolder, cp1251("Большой"), "audio/mpeg", m_web.url("/ep.mp3"),
                                        "40000"),
            ePodcastSaveFailed);
  EXPECT_EQ(heardTill("LOW_MEDIA_SPACE", true), Ids{"LOW_MEDIA_SPACE"});
  // The one GET is that of the first save; the refused one added none.
  EXPECT_EQ(requestsTo("/ep.mp3"), 1u);

  // An unknown format is left to the player: nothing is asked, nothing said.
  EXPECT_EQ(DownloadPodcastOriginalFile(kPodcastsCardFolder, cp1251("Неизвестный"), "application/x-episode",
                                        m_web.url("/episode"), "10"),
            ePodcastSaveUnsupported);
  EXPECT_TRUE(heard().empty());
}

TEST_F(cPodcastNodesTest, TheFileFormEpisodeSavesAnUnknownLengthAfterAskingTheServer)
{
  const std::string audio(30000, '\x33');
  m_web.serve("/show/ep", audio, "audio/mpeg");
  // A length of -1 is asked of the server; the type with a charset is no exact match, so the
  // URL decides, and without an extension in it the file is an MP3.
  PodcastItemNode node(cp1251("Эпизод"), m_web.url("/show/ep"), "", "audio/MPEG; charset=utf-8", "-1");
  EXPECT_EQ(node.nodeKind(), eNodeLeaf);
  node.saveAudioFile();
  const Ids done = heardTill("DONE", true);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), "DONE");
  EXPECT_EQ(m_root.readFile("/External Card/Podcasts/Эпизод.mp3"), audio);
  // The length was asked for once, by HEAD, before the transfer itself.
  EXPECT_EQ(m_web.count("HEAD", "/show/ep"), 1u);

  // A length the card cannot take is refused before any transfer.
  external_card_free_bytes_override(1000);
  // Here the length is given, so 30000 is compared with the 1000 free bytes straight away. The
  // type "audio/mp4" is an exact match, hence the ".mp4" name looked for below.
  PodcastItemNode big(cp1251("Большой"), m_web.url("/show/ep"), "", "audio/mp4", "30000");
  big.saveAudioFile();
  EXPECT_EQ(heardTill("LOW_MEDIA_SPACE", true), Ids{"LOW_MEDIA_SPACE"});
  EXPECT_FALSE(m_root.exists("/External Card/Podcasts/Большой.mp4"));
  // The single GET belongs to the first episode, although both share the address.
  EXPECT_EQ(requestsTo("/show/ep"), 1u);

  // No card: the prompt, nothing written.
  m_root.remove("/External Card");
  // Only 1000 bytes are still set as free, yet the missing card is the only thing spoken, so that
  // prompt comes before any word about space.
  node.saveAudioFile();
  EXPECT_EQ(heardTill("NO_EXTERNAL_CARD", true), Ids{"NO_EXTERNAL_CARD"});
}

}  // namespace

}  // namespace podcast_nodes_test
