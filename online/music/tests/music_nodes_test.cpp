// The music entries: search entries made from catalogue links, a typed search that lists the
// tracks found, Play with the player's keys, Vritme's stream that any key stops, and the save
// of a track to the card with its free-space check.
#include "internet/nodes/opds_link_types.h"
#include "online/install/online_install.h"
#include "online/music/MusicNodes.h"
#include "online/music/tests/online_fixture.h"
#include "testsupport/cFakeMusicServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace online_test;

namespace {

class cMusicNodesTest : public cOnlineTest {
protected:
  cMusicNodesTest()
  {
    for (eService service : {eServiceYandexMusic, eServiceVritme, eServiceMp3VcDefault})
      webhelpers_test::setServiceBase(service, m_music.siteBase());
  }

  // Presses `word`, waits until it has been taken, and lets go.
  void key(uint16_t word)
  {
    m_keys.press(word);
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; })) << "key not taken: " << word;
    m_keys.release();
  }

  std::string savedHostPath(const std::string& nameUtf8) const
  {
    return m_root.hostPath("/External Card/Музыка/" + nameUtf8 + ".mp3");
  }

  cFakeMusicServer m_music{m_site, m_catalog};
};

TEST_F(cMusicNodesTest, CatalogueLinksMakeAVoiceAndATypedSearchOrTheArchive)
{
  onlineInstallServices();
  OpdsEntry entry;
  entry.title = "Музыка";
  const struct {
    const char* type;
    size_t count;
  } cases[] = {{"application/vnd.quorvane.kvra.yandex_music_search", 2},
               {"application/vnd.quorvane.kvra.vritme_music_search", 2},
               {"application/vnd.quorvane.kvra.mp3vk_music_search", 2},
               {"application/vnd.quorvane.kvra.tv_arch", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    OpdsLink link{c.type, "/x", "", true, true, false};
    std::vector<VoiceMenuNode*> made = makeOpdsLinkNodes(entry, link, "https://cat.example/");
    std::vector<std::unique_ptr<VoiceMenuNode>> owned(made.begin(), made.end());
    ASSERT_EQ(owned.size(), c.count);
    if (c.count == 2) {
      EXPECT_EQ(owned[0]->title(), cp1251("Голосовой Музыка"));
      EXPECT_EQ(owned[1]->title(), cp1251("Текстовый Музыка"));
    } else {
      EXPECT_EQ(owned[0]->title(), cp1251("Музыка"));
    }
  }
  const std::vector<VoiceMenuNode*> pair =
      makeOpdsLinkNodes(entry, {cases[0].type, "/x", "", true, true, false}, "https://cat.example/");
  std::vector<std::unique_ptr<VoiceMenuNode>> owned(pair.begin(), pair.end());
  ASSERT_EQ(owned.size(), 2u);
  auto* voice = dynamic_cast<YandexMusicSearchNode*>(owned[0].get());
  auto* typed = dynamic_cast<YandexMusicSearchNode*>(owned[1].get());
  ASSERT_TRUE(voice != nullptr && typed != nullptr);
  EXPECT_FALSE(voice->keyboard());
  EXPECT_TRUE(typed->keyboard());
}

TEST_F(cMusicNodesTest, ATypedSearchListsTheTracksOrSaysNothingWasFound)
{
  m_music.mp3VcSearch("/r", cFakeMusicServer::mp3VcPage("5", {{"Artist", "Song", "d1"}, {"Two", "Other", "d2"}}));
  Mp3VcMusicSearchNode node("search", true);
  {
    cRun run(*this, [&] { node.createChildren(); });
    EXPECT_EQ(heardTill("RU_A"), (Ids{"ENTER_SEARCH_TEXT", "CYRILLIC", "RU_A"}));
    key(KBD_BIT_PLAY);
    heardTill("INSERTING");
    key(KBD_BIT_STOP);
    ASSERT_TRUE(run.returned());
  }
  EXPECT_EQ(heard(), (Ids{"SEARCH", "text:а"}));
  ASSERT_EQ(node.childCount(), 2);
  EXPECT_EQ(node.child(0)->title(), " Artist - Song");
  auto* track = dynamic_cast<Mp3VcMusicTrackNode*>(node.child(1));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->dataMp3(), "d2");
  EXPECT_EQ(track->oid(), "5");
  EXPECT_EQ(m_music.mp3VcPosts().back(), "q=%D0%B0");
  node.removeChildren();
  EXPECT_EQ(node.childCount(), 0);

  // The Vritme site has no page for the query.
  VritmeMusicSearchNode empty("search", true);
  cRun run(*this, [&] { empty.createChildren(); });
  heardTill("RU_A");
  key(KBD_BIT_PLAY);
  heardTill("INSERTING");
  key(KBD_BIT_STOP);
  ASSERT_TRUE(run.returned());
  EXPECT_EQ(heard(), (Ids{"SEARCH", "text:а", "text:Ничего не найдено."}));
  EXPECT_EQ(empty.childCount(), 0);
}

TEST_F(cMusicNodesTest, ASaveNeedsMoreFreeBytesThanTheTrackAndKeepsAnEarlierFileOnFailure)
{
  const std::string body = cFakeMusicServer::mp3(2);
  ASSERT_FALSE(body.empty());
  m_music.yandexTrack("5", "6", body);
  YandexMusicTrackNode node(cp1251("Кино Звезда: по имени/Солнце"), "5", "6", "dir");
  const std::string saved = savedHostPath("Кино Звезда_ по имени_Солнце");

  external_card_free_bytes_override(body.size());
  EXPECT_FALSE(YandexMusicTrackNode::saveTrack(0, &node));
  EXPECT_EQ(said(), Ids{"LOW_MEDIA_SPACE"});
  EXPECT_FALSE(std::filesystem::exists(saved));

  external_card_free_bytes_override(body.size() + 1);
  EXPECT_FALSE(YandexMusicTrackNode::saveTrack(0, &node));
  EXPECT_EQ(said().back(), "DONE");
  EXPECT_EQ(readHostFile(saved), body);

  // A track that can no longer be fetched leaves the earlier save as it was.
  m_site.fail("/get-mp3/sign5/0005/music/5.mp3", 500);
  EXPECT_FALSE(YandexMusicTrackNode::saveTrack(0, &node));
  EXPECT_EQ(said(), Ids{"LINK_UNAVAILABLE"});
  EXPECT_EQ(readHostFile(saved), body);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root.hostPath("/External Card/Музыка")),
                          std::filesystem::directory_iterator()),
            1);

  std::filesystem::remove_all(m_root.hostPath("/External Card"));
  EXPECT_FALSE(YandexMusicTrackNode::saveTrack(0, &node));
  EXPECT_EQ(said(), Ids{"NO_EXTERNAL_CARD"});
}

TEST_F(cMusicNodesTest, PlaySpeaksPositionAndTotalAndPlaybackGoesOn)
{
  const std::string body = cFakeMusicServer::mp3(20);
  ASSERT_FALSE(body.empty());
  m_music.mp3VcTrack("1", "d", body);
  Mp3VcMusicTrackNode node(" A - B", "d", "1");
  cRun run(*this, [&] { node.execute(); });
  // The player reports the track as a "file" line once it sounds.
  EXPECT_EQ(heardTill("file"), Ids{"file"});
  tap(KBD_BIT_PLAY);
  // The position (whole seconds, so 0 or more) and the 20 s of the track; then it plays on to
  // its end (the test clock runs fast), which stops it.
  const Ids report = heardTill("STOP");
  const auto total = std::find(report.begin(), report.end(), "COMMON_TIME");
  ASSERT_NE(total, report.end());
  ASSERT_GE(report.end() - total, 5);
  EXPECT_EQ((Ids{total[1], total[2], total[3], total[4]}), (Ids{"20", "SEC_3", "file", "STOP"}));
  ASSERT_TRUE(run.returned());
}

TEST_F(cMusicNodesTest, TheContextMenuDuringPlaybackOffersTheSaveAndPlaybackGoesOn)
{
  const std::string body = cFakeMusicServer::mp3(120);
  ASSERT_FALSE(body.empty());
  m_music.yandexTrack("3", "4", body);
  YandexMusicTrackNode node(cp1251("Кино Кукушка"), "3", "4", "");
  uint16_t menuWord = 0;
  for (int bit = 0; bit < 15 && menuWord == 0; ++bit)
    if (kbd_word_to_key(static_cast<uint16_t>((1u << bit) | KBD_BIT_FUNCTION)) == eScanContextMenu)
      menuWord = static_cast<uint16_t>((1u << bit) | KBD_BIT_FUNCTION);
  ASSERT_NE(menuWord, 0);

  cRun run(*this, [&] { node.execute(); });
  EXPECT_EQ(heardTill("file"), Ids{"file"});
  tap(menuWord);
  const Ids menu = heardTill("SAVE_TRACK");
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back(), "SAVE_TRACK");
  tap(KBD_BIT_STOP);
  // Leaving the menu says the title again, and the track plays on.
  const Ids after = heardTill("file");
  EXPECT_NE(std::find(after.begin(), after.end(), "text:Кино Кукушка"), after.end());
  EXPECT_EQ(after.back(), "file");
  tap(KBD_BIT_STOP);
  EXPECT_EQ(heardTill("STOP").back(), "STOP");
  ASSERT_TRUE(run.returned());
  EXPECT_FALSE(std::filesystem::exists(m_root.hostPath("/External Card/Музыка")));
}

TEST_F(cMusicNodesTest, VritmeStreamsUntilAnyKey)
{
  const std::string body = cFakeMusicServer::mp3(20);
  m_music.vritmeTrack("id=1&x=2", body);
  VritmeMusicTrackNode node("t", m_music.siteBase() + "/audio.php?play=id%3D1%26x%3D2");
  for (const uint16_t stopKey : {uint16_t(KBD_BIT_JOYSTICK_DOWN), uint16_t(KBD_BIT_PLAY)}) {
    SCOPED_TRACE(stopKey);
    const size_t before = m_music.vritmePlaysAsked().size();
    cRun run(*this, [&] { node.execute(); });
    EXPECT_EQ(heardTill("SHELVE_PRE"), Ids{"SHELVE_PRE"});
    ASSERT_TRUE(scripted_wait_until([&] { return m_music.vritmePlaysAsked().size() > before; }));
    tap(stopKey);
    ASSERT_TRUE(run.returned());
    EXPECT_EQ(m_music.vritmePlaysAsked().back(), "id=1&x=2");
  }
  // A stream that cannot be opened is only logged.
  VritmeMusicTrackNode missing("t", m_music.siteBase() + "/audio.php?play=none");
  missing.execute();
  EXPECT_EQ(said(), Ids{});
}

}  // namespace
