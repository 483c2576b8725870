// The news nodes against fake web servers and the fake catalogue: what Play on an item does
// with audio, with a text page that refuses HEAD and with an article the catalogue extracts;
// the article save; the feed and OPML lists; and the link rows that make the nodes.
#include "online/news/NewsListNode.h"

#include "internet/menu/tests/node_test_support.h"
#include "internet/nodes/opds_link_types.h"
#include "online/install/online_install.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

namespace {

using node_test::cp1251;
using webhelpers_test::Ids;

// One second of MP3 made by ffmpeg once per test program; empty when ffmpeg failed.
const std::string& shortMp3()
{
  // A static initialised by a lambda: ffmpeg runs on the first call, and later calls return the
  // same bytes.
  static const std::string bytes = [] {
    // The process id keeps test programs running at the same time from writing to one file.
    const std::string path = std::filesystem::temp_directory_path() / ("news-clip-" + std::to_string(::getpid()) + ".mp3");
    std::string made;
    if (runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=1", "-ac", "1", "-ar", "44100", "-f", "mp3", path})) {
      std::ifstream in(path, std::ios::binary);
      made.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The bytes are already in memory. When ffmpeg left no file this is no error either, as remove
    // then just returns false.
    std::filesystem::remove(path);
    return made;
  }();
  return bytes;
}

// Joins the node, catalogue and web helper fixtures, and adds a bounded Play and a count of
// extraction requests.
class cNewsNodesTest : public node_test::cCatalogNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cNewsNodesTest()
  {
    // The bare numbers are the pieces a spoken 404 is made of: 400, then 4.
    known({"CONNECT_ERROR", "SERVER_ERROR", "PAGE_NOT_FOUND", "STOP", "DONE", "NO_EXTERNAL_CARD", "LOW_MEDIA_SPACE",
           "ERROR", "LINK_UNAVAILABLE", "SAVE_TEXTFILE_TO_SD", "EQ_SETTINGS", "400", "4"});
    // Sends the extraction requests to the fake catalogue; it has to be set before a node asks for
    // anything.
    webhelpers_test::setServiceBase(eServiceCatalog, m_catalog->catalogBase());
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
  }

  // Runs the item's Play on a thread of its own; Stop is pressed until it has returned.
  void play(NewsItemNode& node)
  {
    // The thread uses the caller's node by reference, which holds because this method does not
    // return before Play has.
    auto done = std::async(std::launch::async, [&node] { node.execute(); });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Records the failure without leaving the method, since the thread still has to be ended.
      // The future of std::async waits in its destructor, so a Play that hangs would otherwise
      // block the test there. Stop is therefore pressed about every 50 ms until it returns.
      ADD_FAILURE() << "Play did not return";
      while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) pressStop(true);
    }
  }

  size_t extractions() const
  {
    size_t count = 0;
    for (const auto& request : m_secure.requests())
      if (request.path == "/extract/") ++count;
    return count;
  }
};

TEST_F(cNewsNodesTest, AnAudioLinkPlaysWhateverItsContentType)
{
  ASSERT_FALSE(shortMp3().empty()) << "ffmpeg made no MP3";
  m_plain.serve("/news/clip.mp3", shortMp3(), "text/plain");
  // The served type is text/plain and the query follows the extension, so only the search for
  // ".mp3" anywhere in the address can make this item audio.
  NewsItemNode node(cp1251("Выпуск"), m_plain.url("/news/clip.mp3") + "?x=1", "");
  EXPECT_EQ(node.nodeKind(), eNodeLeaf);
  play(node);
  // The title, the audio as the player's file line, then the stop prompt.
  EXPECT_EQ(heardTill("STOP"), (Ids{"text:Выпуск", "file", "STOP"}));
  size_t gets = 0;
  // Only GET counts, because the content type check begins with HEAD and would prove nothing about
  // the player. The number is left open: one fetch or several are both right.
  for (const auto& request : m_plain.requests())
    if (request.path == "/news/clip.mp3" && request.method == "GET") ++gets;
  EXPECT_GT(gets, 0u) << "the player fetched the audio";
  // Audio must be recognised before the catalogue is asked.
  EXPECT_EQ(extractions(), 0u);

  // By content type alone, without an audio extension.
  EXPECT_TRUE(isNewsAudio("audio/mpeg", "http://h/a"));
  // The address carries no audio extension, so the type alone decides.
  EXPECT_TRUE(isNewsAudio("binary/octet-stream", "http://h/a"));
  EXPECT_FALSE(isNewsAudio("audio/mpeg; charset=x", "http://h/a")) << "the type must match exactly";
  EXPECT_FALSE(isNewsAudio("text/html", "http://h/news.html"));
}

TEST_F(cNewsNodesTest, APageThatRefusesHeadHasItsBodySpoken)
{
  m_plain.handle("/page", [](const cFakeHttpServer::Request& request) {
    cFakeHttpServer::Answer answer;
    answer.contentType = "text/html; charset=utf-8";
    if (request.method == "HEAD") {
      // The refusal has no body, so the text heard below can only come from the retry with GET.
      answer.status = 405;
    } else {
      answer.body = "Страница сайта";
    }
    return answer;
  });
  NewsItemNode node(cp1251("Статья"), m_plain.url("/page"), "");
  play(node);
  // The whole of what is heard: neither the title nor the refused 405 is spoken.
  EXPECT_EQ(heard(), Ids{"text:Страница сайта"});
  EXPECT_EQ(extractions(), 0u);
}

TEST_F(cNewsNodesTest, AnExtractedArticleIsReadAsADocumentAndAMissingOneIsNamed)
{
  m_plain.serve("/article.html", "<html><body>page</body></html>", "text/html");
  // Both pages answer the content type check alike. Only the first is known to the catalogue, so
  // the different outcomes come from the extraction.
  m_plain.serve("/gone.html", "<html><body>page</body></html>", "text/html");
  const std::string article = m_plain.url("/article.html");
  m_catalog->serveArticle(article, "Первое предложение статьи. Второе предложение статьи.");

  NewsItemNode found(cp1251("Статья"), article, "");
  play(found);
  const Ids read = heardTill("STOP");
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back(), "STOP");
  std::string text;
  // Joined into one text, so that the checks do not depend on which spoken item holds which
  // sentence.
  for (const std::string& item : read) text += item + "|";
  EXPECT_NE(text.find("Первое предложение статьи"), std::string::npos) << text;
  EXPECT_NE(text.find("Второе предложение статьи"), std::string::npos) << text;
  // Checked before the second item is played, which sends an extraction request of its own.
  EXPECT_EQ(extractions(), 1u);

  NewsItemNode missing(cp1251("Пропавшая"), m_plain.url("/gone.html"), "");
  play(missing);
  // A 404 from the extraction has its own message, so no status number is heard, and no stop
  // prompt because the reader never starts.
  EXPECT_EQ(heardTill("PAGE_NOT_FOUND"), Ids{"PAGE_NOT_FOUND"});
}

TEST_F(cNewsNodesTest, NoAnswerIsAConnectError)
{
  // Nothing accepts connections on this port, so no content type arrives and Play ends at its
  // first check.
  NewsItemNode node(cp1251("Статья"), "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/a",
                    "");
  play(node);
  EXPECT_EQ(heardTill("CONNECT_ERROR"), Ids{"CONNECT_ERROR"});
}

TEST_F(cNewsNodesTest, SaveWritesTheArticleInWindows1251ToTheNewsFolder)
{
  const std::string article = m_plain.url("/article.html");
  // The guillemets and the dash have codes in Windows-1251, so the text converts without loss and
  // the file can be compared byte for byte.
  const std::string text = "Текст статьи: «цитата» — итог.";
  m_catalog->serveArticle(article, text);
  NewsItemNode node(cp1251("Новости: 5/7 «Итоги»?"), article, "");
  // The name traced: the colon, the slash, the opening guillemet and the question mark each become
  // "_", while the closing guillemet is dropped.
  const std::string saved = "/External Card/Сохраненные новости и статьи/Новости_ 5_7 _Итоги_.txt";

  // No card: nothing is written there.
  m_root.remove("/External Card");
  EXPECT_FALSE(NewsItemNode::saveText(0, &node));
  EXPECT_EQ(heardTill("NO_EXTERNAL_CARD"), Ids{"NO_EXTERNAL_CARD"});
  // The save must stop at the missing card and not create its folder along with the news folder.
  EXPECT_FALSE(m_root.exists("/External Card"));

  m_root.makeDir("/External Card");
  m_root.makeDir("/External Card/Сохраненные новости и статьи");
  // An older file under the same name, which the save has to replace.
  m_root.writeFile(saved, "earlier");
  EXPECT_FALSE(NewsItemNode::saveText(0, &node)) << "the menu closes after a save";
  EXPECT_EQ(heardTill("DONE"), Ids{"DONE"});
  EXPECT_EQ(m_root.readFile(saved), cp1251(text));
  // The runtime copy stays after the save and holds the same bytes as the card file.
  EXPECT_EQ(m_root.readFile("/Internal Card/RUNTIME/news.txt"), cp1251(text));

  // An article the service cannot give keeps the saved file.
  NewsItemNode missing(cp1251("Новости: 5/7 «Итоги»?"), m_plain.url("/gone.html"), "");
  EXPECT_FALSE(NewsItemNode::saveText(0, &missing));
  // Saving speaks a 404 as the general server error with its number, unlike Play, so the last
  // piece to wait for is 4.
  const Ids said = heardTill("4");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), "SERVER_ERROR");
  EXPECT_EQ(m_root.readFile(saved), cp1251(text));
}

TEST_F(cNewsNodesTest, AFeedListsItsItemsAndAnOpmlItsTopLevelFeeds)
{
  m_plain.serve("/feed.rss",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Лента</title>"
                "<item><title>Первая</title><link>http://h/1</link></item>"
                "<item><title>Вторая &amp; последняя</title><link>http://h/2.mp3</link></item>"
                "</channel></rss>",
                "application/rss+xml");
  NewsNode feed(cp1251("Лента"), m_plain.url("/feed.rss"), false, false);
  EXPECT_EQ(feed.nodeKind(), eNodeList);
  feed.createChildren();
  ASSERT_EQ(feed.childCount(), 2);
  auto* first = dynamic_cast<NewsItemNode*>(feed.child(0));
  auto* second = dynamic_cast<NewsItemNode*>(feed.child(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->title(), cp1251("Первая"));
  EXPECT_EQ(first->address(), "http://h/1");
  // The entity in the feed's title must arrive as a plain ampersand.
  EXPECT_EQ(second->title(), cp1251("Вторая & последняя"));
  feed.removeChildren();
  EXPECT_EQ(feed.childCount(), 0);

  // One outline is nested in the first and one has no address. The nested one must not be listed;
  // the one without an address must be.
  const std::string opml =
      "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>"
      "<outline title=\"Спорт\" xmlUrl=\"" + m_plain.url("/feed.rss") + "\" type=\"rss\">"
      "<outline title=\"Вложенная\" xmlUrl=\"http://h/nested\"/></outline>"
      "<outline title=\"Без адреса\"/></body></opml>";
  m_plain.serve("/news.opml", opml, "text/x-opml");
  NewsListNode list(cp1251("Новости"), m_plain.url("/news.opml"));
  list.createChildren();
  ASSERT_EQ(list.childCount(), 2) << "top-level outlines only";
  auto* sport = dynamic_cast<NewsNode*>(list.child(0));
  ASSERT_NE(sport, nullptr);
  EXPECT_EQ(sport->title(), cp1251("Спорт"));
  EXPECT_EQ(sport->feedUrl(), m_plain.url("/feed.rss"));
  EXPECT_FALSE(sport->search());
  // Entries keep the document's order, and the absent address and type are empty strings.
  EXPECT_EQ(list.outlines()[1], (TextTriple{"Без адреса", "", ""}));

  // A local list, and documents without outlines or without XML.
  m_root.writeFile("/Internal Card/news.opml", opml);
  NewsListNode local(cp1251("Локальные"), "/Internal Card/news.opml");
  // Loading fills the entries directly; createChildren is not called for this node.
  EXPECT_TRUE(NewsListNode::loadOpml(&local, "/Internal Card/news.opml"));
  EXPECT_EQ(local.outlines().size(), 2u);
  // As editors save it: a blank line and a byte-order mark before the declaration.
  m_root.writeFile("/Internal Card/news.opml", "\r\n\xEF\xBB\xBF" + opml);
  // XML allows nothing before its declaration except a byte-order mark at the very start, so the
  // blank line has to be skipped before libxml2 sees the text.
  EXPECT_TRUE(NewsListNode::loadOpml(&local, "/Internal Card/news.opml"));
  EXPECT_EQ(local.outlines().size(), 2u);
  EXPECT_FALSE(NewsListNode::loadOpml(&local, "/Internal Card/missing.opml"));
  m_plain.serve("/empty.opml", "<opml><body></body></opml>", "text/x-opml");
  // Well-formed XML whose outline search finds nothing counts as a failure and empties the
  // entries.
  EXPECT_FALSE(NewsListNode::loadOpml(&local, m_plain.url("/empty.opml")));
  EXPECT_TRUE(local.outlines().empty());
  m_plain.serve("/broken.opml", "not <xml", "text/x-opml");
  // The parse options do not include recovery, so malformed text gives no document at all.
  EXPECT_FALSE(NewsListNode::loadOpml(&local, m_plain.url("/broken.opml")));
  m_plain.fail("/missing.opml", 404);
  // With a status other than 200 the body is not parsed.
  EXPECT_FALSE(NewsListNode::loadOpml(&local, m_plain.url("/missing.opml")));
}

TEST_F(cNewsNodesTest, LinkRowsMakeTheNewsNodes)
{
  onlineInstallServices();
  auto make = [](const std::string& type) {
    return node_test::linkRowNodes("Новости", type, "/feeds/x", "https://catalog.example/opds/");
  };
  auto search = make("application/vnd.quorvane.kvra.search.rss+xml");
  // One search row makes two nodes, the voice form first and the typed form second; the checks
  // below rely on that order.
  ASSERT_EQ(search.size(), 2u);
  auto* voice = dynamic_cast<NewsNode*>(search[0]);
  auto* typed = dynamic_cast<NewsNode*>(search[1]);
  ASSERT_TRUE(voice && typed);
  EXPECT_EQ(voice->title(), cp1251("Голосовой Новости"));
  EXPECT_EQ(typed->title(), cp1251("Текстовый Новости"));
  EXPECT_TRUE(voice->search() && typed->search());
  EXPECT_FALSE(voice->keyboard());
  EXPECT_TRUE(typed->keyboard());
  // The row's link starts with a slash, so it replaces the whole path of the base address and
  // "/opds/" disappears.
  EXPECT_EQ(voice->feedUrl(), "https://catalog.example/feeds/x");

  auto rss = make("application/rss+xml");
  auto text = make("application/vnd.quorvane.kvra.text");
  auto opml = make("application/vnd.quorvane.kvra.news_opml");
  ASSERT_EQ(rss.size(), 1u);
  ASSERT_EQ(text.size(), 1u);
  ASSERT_EQ(opml.size(), 1u);
  EXPECT_NE(dynamic_cast<NewsNode*>(rss[0]), nullptr);
  EXPECT_EQ(dynamic_cast<NewsItemNode*>(text[0])->address(), "https://catalog.example/feeds/x");
  EXPECT_NE(dynamic_cast<NewsListNode*>(opml[0]), nullptr);
  // These nodes were not added to a menu, so the test deletes them itself.
  for (auto* list : {&search, &rss, &text, &opml})
    for (VoiceMenuNode* node : *list) delete node;
}

}  // namespace
