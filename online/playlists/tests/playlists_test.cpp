// The imported playlists and the playlist node: what a list of each kind makes of its content,
// the deletion of a stored playlist through the navigator, and the import walk over the card.
#include "online/playlists/ImportedM3uNodes.h"
#include "online/playlists/PlaylistNode.h"

#include "app/settings/cSettingsRuntime.h"
#include "internet/menu/VoiceMenuController.h"
#include "internet/menu/tests/node_test_support.h"
#include "online/install/online_install.h"
#include "online/news/NewsListNode.h"
#include "online/playlists/inet_store.h"
#include "online/podcasts/PodcastItemNode.h"
#include "online/podcasts/PodcastNodes.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace playlists_test {

namespace {

using node_test::cp1251;
using webhelpers_test::Ids;

// Free text is heard as an item with a "text:" prefix, so the announcement has to carry it too
// before it can be compared.
const std::string kCreationText = std::string("text:") + kRssListCreationText;

// A feed of `count` items: the first with an enclosure of unknown length, the second of a
// known one, the third without an enclosure; the rest of a known length.
std::string feed(int count)
{
  // The feed is UTF-8 while nodes hold their titles and descriptions in Windows-1251, which is why
  // the tests compare them through cp1251().
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>Лента</title>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    xml += "<item><title>Выпуск " + n + "</title><link>http://127.0.0.1:9/page" + n + "</link>";
    xml += "<description>Описание " + n + "</description>";
    // `i` counts from 0 and the names from 1, so the item left without an enclosure is number 3:
    // feed(20) has ep1, ep2 and ep4 to ep20, and the third item can only lead to page3.
    if (i != 2) {
      const std::string length = i == 0 ? "-1" : i == 1 ? "1234" : "100";
      xml += "<enclosure url=\"http://127.0.0.1:9/ep" + n + ".mp3\" length=\"" + length + "\" type=\"audio/mpeg\"/>";
    }
    xml += "</item>";
  }
  return xml + "</channel></rss>";
}

// An empty `outlines` gives a well-formed list without a single feed; the import test relies on
// that for its empty.OPML.
std::string opml(const std::string& outlines)
{
  return "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>Подкасты</title></head><body>" + outlines +
         "</body></opml>";
}

class cPlaylistsTest : public node_test::cNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cPlaylistsTest()
  {
    known({"CONFIRM_PLEASE", "DONE", "ERROR", "CANCELLED_1", "WILLBE", "DELETE_PLAYLIST", "CONTEXT_MENU", "EXIT_MENU",
           "CARD_ERROR", "FILES_NOT_FOUND", "NEW_FILES_NOT_FOUND", "PL_ALREADY_IMPORTED", "NO_HTTP", "LIST_EMPTY"});
    // A database that cannot be had is reported here, before the cleanup below turns to the stored
    // playlists.
    EXPECT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);
    // The store outlives a test's device root; each test begins without playlists.
    std::vector<M3uPlaylist> left;
    cSettingsRuntime::getInstance(true)->m3u_load_playlists(left, false);
    for (const M3uPlaylist& playlist : left) inetStoreDeletePlaylist(playlist.guid);
    // Podcast nodes place their temporary files in this folder, see kTempFolder in
    // PodcastItemNode.cpp.
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
  }

  // Stores a playlist as the import would, and gives back its guid.
  std::string store(const std::string& guid, const std::string& type, const std::string& content)
  {
    M3uPlaylist playlist;
    playlist.guid = guid;
    playlist.type = type;
    // The name takes the first two characters of the guid, so guid "3333..." is stored as "Список
    // 33", the text the deletion test expects in the question.
    playlist.name = "Список " + guid.substr(0, 2);
    playlist.original_file = "list." + type;
    playlist.raw_content = content;
    std::string error;
    // 1 means newly stored. A guid that is already there would give 0 and fail the test, so each
    // call within a test needs a guid of its own.
    EXPECT_EQ(inetStoreSavePlaylist(playlist, error), 1) << error;
    return guid;
  }

  // The titles come back as the nodes hold them, in Windows-1251, so expected values need
  // cp1251().
  static std::vector<std::string> titles(VoiceMenuNode& list)
  {
    std::vector<std::string> out;
    for (int i = 0; i < list.childCount(); ++i) out.push_back(list.child(i)->title());
    return out;
  }

  // Runs the import and answers its offers until it returns: each offer's phrase names its
  // file, and `accept` says whether Play or Stop answers it. The files offered, in order; with
  // `last`, what was heard up to that prompt lands in `all`.
  std::vector<std::string> answerOffers(ImportedM3uAddNewNode& node, const std::function<bool(const std::string&)>& accept,
                                        const std::string& last = std::string(), Ids* all = nullptr)
  {
    std::vector<std::string> offered;
    // execute() blocks while it waits for an answer, so it runs on a second thread and this one
    // plays the user. The lambda holds `node` by reference, so the node must outlive the run.
    auto done = std::async(std::launch::async, [&node] { node.execute(); });
    Ids said;
    Ids collected;
    for (;;) {
      bool finished = false;
      // Looks only at what was heard since the last answer, because `said` is emptied after each
      // one; an answered prompt therefore cannot count as a new question.
      const auto asked = [&] { return std::find(said.begin(), said.end(), "CONFIRM_PLEASE") != said.end(); };
      scripted_wait_until(
          [&] {
            // Silence is dropped because the file name is looked for directly after the offer's
            // phrase; an item between the two would be taken for the name.
            for (const std::string& item : heard())
              if (item != "silence") said.push_back(item);
            // A wait of zero seconds only polls the future. Speech is read before this check, so a
            // message that arrives just before the import returns can still be missed here; the
            // wait for `last` at the end makes up for it.
            finished = done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            return finished || asked();
          },
          std::chrono::seconds(30));
      collected.insert(collected.end(), said.begin(), said.end());
      if (all) all->insert(all->end(), said.begin(), said.end());
      if (asked()) {
        // The item after the phrase is the file: "text:empty.PLS" loses its 5-character prefix and
        // gives "empty.PLS". If the phrase or the item after it is absent, "?" goes into the
        // result and shows up in the caller's comparison.
        const auto offer = std::find(said.begin(), said.end(), "text:Будет выполнен импорт файла");
        const std::string file = offer != said.end() && offer + 1 != said.end() ? (offer + 1)->substr(5) : "?";
        offered.push_back(file);
        // Emptied before the key is sent, so that whatever the answer brings up belongs to the
        // next round.
        said.clear();
        tap(accept(file) ? KBD_BIT_PLAY : KBD_BIT_STOP);
        continue;
      }
      if (finished) break;
      // Reached when 30 seconds pass with neither a prompt nor a return. Stop is then tapped every
      // 50 ms until the import ends, since the future must be finished before the node it uses
      // goes away.
      ADD_FAILURE() << "the import neither asked nor returned";
      while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) tap(KBD_BIT_STOP);
      break;
    }
    // The last message may still be on its way when execute() returns. It is waited for only if it
    // was not collected already, as a second wait for a message heard once would find nothing.
    if (!last.empty() && std::find(collected.begin(), collected.end(), last) == collected.end()) {
      const Ids rest = heardTill(last);
      if (all) all->insert(all->end(), rest.begin(), rest.end());
    }
    return offered;
  }

  cFakeHttpServer m_http;
};

TEST_F(cPlaylistsTest, AnOpmlListMakesOneFeedPerLowerCaseRssOutlineWithoutAContextMenu)
{
  // The three outlines differ in the case of their type: "rss" is taken and "RSS" is passed over,
  // so the first and the third remain.
  const std::string list = opml("<outline type=\"rss\" text=\"Первый\" title=\"Первый\" xmlUrl=\"http://127.0.0.1:9/a\"/>"
                                "<outline type=\"RSS\" text=\"Второй\" title=\"Второй\" xmlUrl=\"http://127.0.0.1:9/b\"/>"
                                "<outline type=\"rss\" text=\"Третий\" title=\"Третий\" xmlUrl=\"http://127.0.0.1:9/c\"/>");
  m_http.serve("/list.opml", list, "text/xml");
  // With both guid and content empty, the node can get its list only from the address, which makes
  // the request count below meaningful.
  PlaylistNode node("Подкасты", "", "", "opml", m_http.url("/list.opml"));
  EXPECT_EQ(node.nodeKind(), eNodeList);
  node.createChildren();
  ASSERT_EQ(titles(node), (std::vector<std::string>{cp1251("Первый"), cp1251("Третий")}));
  // Child 1 is the third outline, because the second made no child.
  auto* outline = dynamic_cast<PlaylistNode*>(node.child(1));
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->type(), "rss");
  EXPECT_EQ(outline->source(), "http://127.0.0.1:9/c");
  EXPECT_TRUE(outline->guid().empty());

  // Throws away what was heard so far, so that said() below covers the context menu alone.
  heard();
  outline->contextMenu();
  EXPECT_FALSE(outline->isRemoved());
  EXPECT_EQ(said(), Ids{}) << "a list without a guid offers nothing";

  // The fetched text stays: opening again asks the server nothing.
  node.removeChildren();
  // removeChildren() drops the entries but not the content, so the two feeds are built again from
  // memory and the server's count stays at 1.
  node.createChildren();
  EXPECT_EQ(node.childCount(), 2);
  EXPECT_EQ(m_http.requestCount(), 1u);
}

TEST_F(cPlaylistsTest, FeedItemsBecomeEpisodesOrNewsAndLongFeedsAnnounceTheList)
{
  struct Case {
    int items;
    bool announced;
  };
  // The two counts lie on either side of the limit: 20 items are built without the announcement,
  // 21 with it.
  for (const Case& c : {Case{20, false}, Case{21, true}}) {
    SCOPED_TRACE(c.items);
    const std::string path = "/feed" + std::to_string(c.items);
    m_http.serve(path, feed(c.items), "application/rss+xml");
    // The node has neither content nor guid, so createChildren() has to fetch the feed from the
    // test server first.
    PlaylistNode node("Лента", "", "", "rss", m_http.url(path));
    heard();
    node.createChildren();
    const Ids items = heard();
    // Equality of the two booleans checks both cases in one line: the text must be present for 21
    // items and absent for 20.
    EXPECT_EQ(std::find(items.begin(), items.end(), kCreationText) != items.end(), c.announced);
    ASSERT_EQ(node.childCount(), c.items);

    // The children keep the feed's order, so children 0, 1 and 2 are the three special items of
    // feed(): unknown length, known length and no enclosure.
    auto* unknownLength = dynamic_cast<PodcastItemNode*>(node.child(0));
    ASSERT_NE(unknownLength, nullptr) << "length -1 plays through the file-form player";
    EXPECT_EQ(unknownLength->url(), "http://127.0.0.1:9/ep1.mp3");
    EXPECT_EQ(unknownLength->lengthText(), "-1");
    auto* known = dynamic_cast<PodcastItemNode2*>(node.child(1));
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->index(), 2) << "numbered by its place in the feed";
    EXPECT_EQ(known->lengthText(), "1234");
    EXPECT_EQ(known->description(), cp1251("Описание 2"));
    EXPECT_EQ(known->title(), cp1251("Выпуск 2"));
    auto* news = dynamic_cast<NewsItemNode*>(node.child(2));
    ASSERT_NE(news, nullptr) << "an item without an enclosure is news";
    EXPECT_EQ(news->address(), "http://127.0.0.1:9/page3");
    auto* last = dynamic_cast<PodcastItemNode2*>(node.child(c.items - 1));
    ASSERT_NE(last, nullptr);
    // The index counts each item of the feed, the news one included: with 20 items the last child,
    // number 19, has index 20, not 19.
    EXPECT_EQ(last->index(), c.items);
  }
}

TEST_F(cPlaylistsTest, AFailedFetchBuildsNothingAndSaysWhy)
{
  // A 404 must leave the node without children and without content, so the text of an error answer
  // is not kept as if it were a feed.
  m_http.fail("/gone", 404);
  PlaylistNode gone("Лента", "", "", "rss", m_http.url("/gone"));
  heard();
  gone.createChildren();
  EXPECT_EQ(gone.childCount(), 0);
  EXPECT_TRUE(gone.content().empty());

  // This port refuses the connection, so there is no HTTP answer at all, unlike the 404 above.
  PlaylistNode refused("Лента", "", "", "rss", "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/f");
  refused.createChildren();
  EXPECT_EQ(refused.childCount(), 0);
  const Ids items = heardTill("NO_HTTP");
  EXPECT_NE(std::find(items.begin(), items.end(), "NO_HTTP"), items.end());
}

TEST_F(cPlaylistsTest, AnM3uListKeepsNetworkStreamsAndHlsStationsOnly)
{
  // One entry of each sort: a path on the card, a plain network stream and an HLS station
  // introduced by its own tag. Only the last two become children, of different node types.
  const std::string m3u = "#EXTM3U\n"
                          "#EXTINF:-1,Локальный\n/External Card/music/a.mp3\n"
                          "#EXTINF:-1,Сетевой\nhttp://127.0.0.1:9/live.mp3\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=64000\nhttp://127.0.0.1:9/hls/live.m3u8\n";
  // Nothing is stored under this guid, as the fixture has emptied the store, so the children can
  // come only from the content given here.
  PlaylistNode node("Станции", "0123456789abcdef0123456789abcdef", m3u, "m3u", "list.m3u");
  node.createChildren();
  ASSERT_EQ(node.childCount(), 2) << "the local file is not read";
  auto* stream = dynamic_cast<PodcastItemNode*>(node.child(0));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->title(), cp1251("Сетевой"));
  EXPECT_EQ(stream->url(), "http://127.0.0.1:9/live.mp3");
  EXPECT_TRUE(stream->isStream());
  auto* station = dynamic_cast<ImportedM3uStationNode*>(node.child(1));
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->entry().type, "hls");
  EXPECT_EQ(station->entry().url, "http://127.0.0.1:9/hls/live.m3u8");
  EXPECT_EQ(station->nodeKind(), eNodeLeaf);

  // Text without the #EXTM3U header, though the type says "m3u", yields an empty list.
  PlaylistNode notM3u("Станции", "", "no playlist", "m3u", "list.m3u");
  notM3u.createChildren();
  EXPECT_EQ(notM3u.childCount(), 0);
}

TEST_F(cPlaylistsTest, AStoredPlsListIsLoadedByItsGuid)
{
  // The lengths choose the node type: -1 makes the first entry a PodcastItemNode, and 120 makes
  // the second a PodcastItemNode2.
  const std::string pls = "[playlist]\nFile1=http://127.0.0.1:9/one.mp3\nTitle1=Один\nLength1=-1\n"
                          "File2=http://127.0.0.1:9/two.mp3\nTitle2=Два\nLength2=120\nNumberOfEntries=2\n";
  const std::string guid = store("11111111111111111111111111111111", "pls", pls);
  // The content is left empty on purpose: the guid is then the only way to the list, and content()
  // below shows that the loaded text is kept in the node.
  PlaylistNode node("Список", guid, "", "pls", "list.pls");
  node.createChildren();
  ASSERT_EQ(titles(node), (std::vector<std::string>{cp1251("Один"), cp1251("Два")}));
  EXPECT_NE(dynamic_cast<PodcastItemNode*>(node.child(0)), nullptr);
  auto* second = dynamic_cast<PodcastItemNode2*>(node.child(1));
  ASSERT_NE(second, nullptr);
  // Unlike a feed, where the index is the item's place, the stream before this entry is not
  // counted here: it is the second child but has index 1.
  EXPECT_EQ(second->index(), 1) << "counted among the entries that are not streams";
  EXPECT_EQ(node.content(), pls);

  // No playlist has this guid, so the load fails; the user hears one error and the list stays
  // empty.
  PlaylistNode missing("Список", "22222222222222222222222222222222", "", "pls", "list.pls");
  heard();
  missing.createChildren();
  EXPECT_EQ(missing.childCount(), 0);
  EXPECT_EQ(said(), Ids{"ERROR"});
}

TEST_F(cPlaylistsTest, DeletingAStoredPlaylistAsksThenRemovesItsRowsAndItsEntry)
{
  // Called before the navigator is made, since the checks below expect the imported-playlists list
  // to be the last child of the root.
  onlineInstallServices();
  const std::string m3u = "#EXTM3U\n#EXTINF:-1,Станция\nhttp://127.0.0.1:9/live.mp3\n";
  // Has to be stored before the list is entered, because the entry expected below is read from the
  // store.
  const std::string guid = store("33333333333333333333333333333333", "m3u", m3u);
  VoiceMenuNode root("root");
  VoiceMenuController navigator(&root);
  ASSERT_EQ(navigator.currentList(), &root);
  ASSERT_NE(dynamic_cast<ImportedM3uFilesNode*>(root.child(root.childCount() - 1)), nullptr)
      << "the navigator's entry is the imported-playlists list";
  while (navigator.index() != root.childCount() - 1) navigator.next();
  ASSERT_TRUE(navigator.enter());
  VoiceMenuNode* list = navigator.currentList();
  // The import entry comes first and the stored playlist second, so one next() reaches the
  // playlist.
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_NE(dynamic_cast<ImportedM3uAddNewNode*>(list->child(0)), nullptr);
  ASSERT_TRUE(navigator.next());
  ASSERT_NE(dynamic_cast<PlaylistNode*>(navigator.current()), nullptr);
  heard();

  {
    // Refused: the playlist stays, and Stop leaves the menu.
    cRun run(*this, [&] { navigator.contextMenu(); });
    // contextMenu() waits for keys, so it runs through cRun while this thread listens and taps.
    // Each key is sent only after the prompt it answers has been heard.
    EXPECT_EQ(heardTill("DELETE_PLAYLIST"), (Ids{"CONTEXT_MENU", "DELETE_PLAYLIST"}));
    tap(KBD_BIT_PLAY);
    const Ids asked = heardTill("CONFIRM_PLEASE");
    EXPECT_EQ(asked.front(), "WILLBE");
    EXPECT_NE(std::find(asked.begin(), asked.end(), "text:" + std::string("Список 33")), asked.end());
    tap(KBD_BIT_STOP);
    // The wait keeps the two Stop keys apart: the first refuses the deletion, the second leaves
    // the menu that is still open afterwards.
    heardTill("CANCELLED_1");
    tap(KBD_BIT_STOP);
    EXPECT_TRUE(run.returned());
  }
  M3uPlaylist loaded;
  // A refusal must leave both sides as they were: the stored row can be loaded and the open list
  // still has two entries.
  EXPECT_TRUE(inetStoreLoadPlaylist(guid, loaded));
  EXPECT_EQ(list->childCount(), 2);

  {
    cRun run(*this, [&] { navigator.contextMenu(); });
    heardTill("DELETE_PLAYLIST");
    tap(KBD_BIT_PLAY);
    heardTill("CONFIRM_PLEASE");
    tap(KBD_BIT_PLAY);
    heardTill("DONE");
    // After a deletion the call returns by itself; no further Stop is needed as it was after the
    // refusal.
    EXPECT_TRUE(run.returned());
  }
  // The deletion has to show in both places, in the store and in the list that is open in the
  // navigator, where only the import entry is left.
  EXPECT_FALSE(inetStoreLoadPlaylist(guid, loaded));
  std::vector<M3uPlaylist> rest;
  cSettingsRuntime::getInstance(true)->m3u_load_playlists(rest, false);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(list->childCount(), 1) << "the navigator dropped the entry";
}

TEST_F(cPlaylistsTest, OnlyUpperCaseExtensionsAreTaken)
{
  struct Case {
    const char* path;
    bool taken;
  };
  // The last path has ".M3U" in a folder name, which must not count, since only the end of the
  // path decides. "Pls" shows that mixed case is not enough either.
  const Case cases[] = {{"/External Card/a.M3U", true},  {"/External Card/a.M3U8", true},
                        {"/External Card/a.PLS", true},  {"/External Card/a.OPML", true},
                        {"/External Card/a.m3u", false}, {"/External Card/a.Pls", false},
                        {"/External Card/a.TXT", false}, {"/External Card/x.M3U/list", false}};
  ImportedM3uAddNewNode node("import", 0);
  // One node takes all the paths and its found list only grows, so the expected size rises to 4
  // over the first four cases and stays there.
  size_t expected = 0;
  for (const Case& c : cases) {
    // The result is 1 for a path that is passed over as well, so it does not tell whether the file
    // was taken; foundPaths() does.
    EXPECT_EQ(ImportedM3uAddNewNode::takeFile(&node, "name", c.path), 1);
    if (c.taken) ++expected;
    EXPECT_EQ(node.foundPaths().size(), expected) << c.path;
  }
}

TEST_F(cPlaylistsTest, TheImportOffersNewPlaylistsAndGoesOnAfterARefusal)
{
  const std::string stations = "#EXTM3U\n#EXTINF:-1,Станция\nhttp://127.0.0.1:9/live.mp3\n";
  // Five files: one with a station, one with a lower-case extension and three without entries. Of
  // the empty ones the M3U is left out, while the PLS and the OPML are still offered.
  m_root.writeFile("/External Card/Radio/stations.M3U", stations);
  m_root.writeFile("/External Card/lower.m3u", "#EXTM3U\n#EXTINF:-1,Другая\nhttp://127.0.0.1:9/other.mp3\n");
  m_root.writeFile("/External Card/empty.M3U", "#EXTM3U\n");
  m_root.writeFile("/External Card/empty.PLS", "[playlist]\nNumberOfEntries=0\n");
  m_root.writeFile("/External Card/empty.OPML", opml(""));

  ImportedM3uFilesNode files(cp1251("Импортированные плей листы"), "");
  files.createChildren();
  // The store is empty at the start, so the list holds nothing but the import entry; the counts
  // below build on this 1.
  ASSERT_EQ(files.childCount(), 1);
  auto* add = dynamic_cast<ImportedM3uAddNewNode*>(files.child(0));
  ASSERT_NE(add, nullptr);

  // The first offer is refused; the others are taken.
  bool first = true;
  const std::vector<std::string> offered = answerOffers(*add, [&](const std::string&) {
    // `first` lives outside the lambda and is cleared by the first question, so Stop answers the
    // first offer and Play the others, whichever file comes first.
    const bool take = !first;
    first = false;
    return take;
  }, "DONE");
  // The order in which the walk meets the files is not assumed, so a sorted copy is compared.
  // `offered` keeps the real order, as its front is the refused file.
  std::vector<std::string> sorted = offered;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"empty.OPML", "empty.PLS", "stations.M3U"}))
      << "the lower-case file is not found and the empty M3U is not offered";
  std::vector<M3uPlaylist> stored;
  cSettingsRuntime::getInstance(true)->m3u_load_playlists(stored, false);
  // Three offers less one refusal give two stored playlists, and with the import entry the open
  // list has three children.
  ASSERT_EQ(stored.size(), 2u) << "the refused one is not stored, the next ones are";
  EXPECT_EQ(files.childCount(), 3) << "each stored playlist joins the open list at once";
  for (const M3uPlaylist& playlist : stored) EXPECT_NE(playlist.original_file, offered.front());

  // Again: only the refused one is new.
  EXPECT_EQ(answerOffers(*add, [](const std::string&) { return true; }, "DONE"),
            std::vector<std::string>{offered.front()});
  EXPECT_EQ(files.childCount(), 4);

  // A copy of the stations under another name is the same playlist: nothing new.
  m_root.writeFile("/External Card/copy.M3U", stations);
  Ids all;
  EXPECT_TRUE(answerOffers(*add, [](const std::string&) { return true; }, "NEW_FILES_NOT_FOUND", &all).empty());
  EXPECT_NE(std::find(all.begin(), all.end(), "NEW_FILES_NOT_FOUND"), all.end());
  EXPECT_EQ(files.childCount(), 4);
}

TEST_F(cPlaylistsTest, TheImportSaysWhenTheCardHasNoPlaylistOrIsMissing)
{
  // Removes the folder that stands for the card, so the import fails on the card itself and not on
  // an empty search.
  std::filesystem::remove_all(m_root.hostPath("/External Card"));
  ImportedM3uAddNewNode add("import", 0);
  Ids all;
  EXPECT_TRUE(answerOffers(add, [](const std::string&) { return true; }, "CARD_ERROR", &all).empty());
  EXPECT_NE(std::find(all.begin(), all.end(), "CARD_ERROR"), all.end()) << "no card folder at all";

  // Writing brings the card folder back. Neither file has an accepted upper-case extension, so the
  // walk runs but finds nothing.
  m_root.writeFile("/External Card/notes.txt", "text");
  m_root.writeFile("/External Card/list.m3u", "#EXTM3U\n");
  // answerOffers() appends to this list, so the messages of the first run must go before the
  // second.
  all.clear();
  EXPECT_TRUE(answerOffers(add, [](const std::string&) { return true; }, "FILES_NOT_FOUND", &all).empty());
  EXPECT_NE(std::find(all.begin(), all.end(), "FILES_NOT_FOUND"), all.end());
}

}  // namespace

}  // namespace playlists_test
