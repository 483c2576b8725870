// The TV archive: the channel list and guide answers, the channels offered by name, the
// programmes listed newest first without the one on air, and the download of a programme's
// sound track from its segments into a file on the card.
#include "online/limehd/LimeHDArchNodes.h"
#include "online/limehd/limehd_archive.h"
#include "online/music/tests/online_fixture.h"
#include "testsupport/cFakeTvArchiveServer.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

using namespace online_test;

namespace {

using Channel = cFakeTvArchiveServer::Channel;
using Programme = cFakeTvArchiveServer::Programme;

// Pins down the matching rule, including its looseness: "В" and "Канал" pass as endings of longer
// entries, while "Первый" fails because its entries go on after it. The line feed count of 63
// equals the number of built-in names, so adding or removing a name means changing it.
TEST(LimeHDChannels, NamesAreListedWhenNameAndLineFeedOccurInTheList)
{
  for (const char* name : {"Первый канал", "НТВ", "ТВ", "В", "2x2", "ACB TV (Черкесск)", "Канал"})
    EXPECT_TRUE(limeHdChannelListed(cp1251(name))) << name;
  for (const char* name : {"Первый", "Unknown", "Россия"})
    EXPECT_FALSE(limeHdChannelListed(cp1251(name))) << name;
  EXPECT_EQ(std::count(limeHdChannelWhitelist().begin(), limeHdChannelWhitelist().end(), '\n'), 63);
}

TEST(LimeHDChannels, ListAnswerGivesIdGuideAndName)
{
  std::vector<LimeHDChannel> list;
  LimeHDParseChannels(list, cFakeTvArchiveServer::channelsJson({{1, "НТВ", true, 11}, {2, "ТВ", false, 0}}) );
  // Only the element with id 5 survives: the first has its id as a string, the second has no name,
  // and the bare 7 is not an object. Together with the two channels parsed before, that makes
  // three, which also shows that parsing appends.
  LimeHDParseChannels(list, R"({"channels":[{"id":"3","name_ru":"x"},{"id":4},{"id":5,"name_ru":"Y","hasEpg":1,"epg_id":9},7]})");
  LimeHDParseChannels(list, R"({"other":[]})");
  LimeHDParseChannels(list, "not json");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, 1);
  EXPECT_EQ(list[0].guideId, 11);
  EXPECT_EQ(list[0].name, cp1251("НТВ"));
  EXPECT_EQ(list[1].guideId, 0);
  EXPECT_EQ(list[2].id, 5);
  EXPECT_EQ(list[2].guideId, 0) << "hasEpg must be the value true";
}

TEST(LimeHDGuide, ArchivedProgrammesNewestFirstWithoutTheOneOnAir)
{
  // The query after "index.m3u8" checks that everything from "index" onwards is cut; the next
  // programme has no "index", so its address must come through whole.
  Programme first{"Новости", "09:00", "Описание", "https://arch.example/ch/1/index.m3u8?x=1", 1000, 1600, false};
  Programme noIndex{"Фильм", "10:00", "", "https://arch.example/ch/2/", 2000, 5600, false};
  Programme onAir{"Сейчас", "11:00", "", "https://arch.example/ch/3/index.m3u8", 6000, 7000, true};
  Programme noUrl{"Без ссылки", "12:00", "", "", 7000, 8000, false};
  const std::string answer = cFakeTvArchiveServer::epgJson({{"Понедельник", {first, noIndex}}, {"Вторник", {onAir, noUrl}}});
  std::vector<LimeHDTelecast> list;
  LimeHDParseEpg(list, answer);
  // The programme on air and the one without an address drop out. The remaining two come back in
  // reverse, so the 10:00 film precedes the 09:00 news.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, cp1251("Понедельник 10:00 Фильм"));
  EXPECT_EQ(list[0].archiveBase, "https://arch.example/ch/2/");
  EXPECT_EQ(list[1].title, cp1251("Понедельник 09:00 Новости"));
  EXPECT_EQ(list[1].description, cp1251("Описание"));
  EXPECT_EQ(list[1].archiveBase, "https://arch.example/ch/1/");
  EXPECT_EQ(list[1].begin, 1000);
  EXPECT_EQ(list[1].end, 1600);

  // Needed because the parser adds to whatever the list already holds.
  list.clear();
  // The first item fails because its begin is a string. The second stays, since the string "true"
  // is not the JSON value true. A "data" that is a number and a day that is a bare 3 are passed
  // over without ending the parse.
  LimeHDParseEpg(list, R"([{"title":"D","data":[{"url":"u","begin":"1","end":2},{"url":"v","begin":1,"end":2,"current":"true"}]},{"data":7},3])");
  ASSERT_EQ(list.size(), 1u) << "a begin that is no integer gives no programme; only true is on air";
  EXPECT_EQ(list[0].archiveBase, "v");
  // A guide must be an array at the top level; an object adds nothing, so the count stays at one.
  LimeHDParseEpg(list, R"({"title":"x"})");
  EXPECT_EQ(list.size(), 1u);
}

// Runs the archive code against a local fake server. The segments and the audio expected from them
// are made once for the whole suite and shared through static strings, while each test gets its
// own server objects.
class cTvArchiveTest : public cOnlineTest {
protected:
  static constexpr int kSegments = 6;

  // Redirects the service's base address to the fake server before a test body runs; without it
  // the load functions would use the configured address.
  cTvArchiveTest() { webhelpers_test::setServiceBase(eServiceLimeHd, m_tv.base()); }

  static void SetUpTestSuite()
  {
    // The process id keeps test processes running at the same time from sharing a folder, which
    // the teardown deletes.
    folder() = std::filesystem::temp_directory_path() / ("tv_segments_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(cFakeTvArchiveServer::makeSegments(folder(), kSegments, 2));
    // The audio each segment carries, as ffmpeg copies it out.
    std::string audio;
    // The audio is extracted segment by segment and joined, just as download_telecast() does it,
    // so the two results can be compared byte for byte. ADTS frames carry their own headers, which
    // is why plain joining gives a playable stream.
    for (int i = 0; i < kSegments; ++i) {
      const std::string out = folder() + "/a" + std::to_string(i) + ".aac";
      ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                              folder() + "/seg" + std::to_string(i) + ".ts", "-map", "0:a", "-c", "copy", "-f", "adts",
                              out}));
      audio += readHostFile(out);
    }
    expectedAudio() = audio;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }

  // A function-local static gives the suite's setup and its tests one shared string without a
  // separate definition outside the class.
  static std::string& folder()
  {
    static std::string path;
    return path;
  }
  static std::string& expectedAudio()
  {
    static std::string audio;
    return audio;
  }
  static std::vector<std::string> segments()
  {
    std::vector<std::string> out;
    for (int i = 0; i < kSegments; ++i) out.push_back(folder() + "/seg" + std::to_string(i) + ".ts");
    return out;
  }

  // Counts the entries left in the folder for segment files. The iterator throws if the folder
  // does not exist, so this is called after a download has created it.
  size_t tmpFiles() const
  {
    const std::string tmp = m_root.hostPath("/Internal Card/RUNTIME/TMP");
    return std::distance(std::filesystem::directory_iterator(tmp), std::filesystem::directory_iterator());
  }

  // Must be declared before m_tv, which takes it in its initializer; members are constructed in
  // declaration order and destroyed in reverse.
  cFakeHttpServer m_server{m_ca.certFile(), m_ca.keyFile()};
  cFakeTvArchiveServer m_tv{m_server};
};

TEST_F(cTvArchiveTest, ArchiveListsOfferedChannelsAndTheirProgrammes)
{
  // Channel 2 has a name outside the built-in list and must vanish, which leaves channels 1 and 3
  // as children 0 and 1.
  m_tv.channels({{1, "ТВ", true, 11}, {2, "Неизвестный", false, 0}, {3, "НТВ", true, 33}});
  Programme old{"Старое", "08:00", "", m_server.url("/arch/3/index.m3u8"), 100, 200, false};
  Programme recent{"Новое", "09:00", "Описание", m_server.url("/arch/4/index.m3u8"), 300, 400, false};
  Programme now{"Сейчас", "10:00", "", m_server.url("/arch/5/index.m3u8"), 500, 600, true};
  // The guide is stored under the channel's id 3, not its guide number 33, so the test passes only
  // if the request uses the id.
  m_tv.epg(3, {{"Сегодня", {old, recent, now}}});

  LimeHDArchNode archive(cp1251("ТВ архив"));
  archive.createChildren();
  ASSERT_EQ(archive.childCount(), 2);
  EXPECT_EQ(archive.child(0)->title(), cp1251("ТВ"));
  auto* channel = dynamic_cast<LimeHDArchChannelNode*>(archive.child(1));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->channelId(), 3);
  channel->createChildren();
  ASSERT_EQ(channel->childCount(), 2);
  EXPECT_EQ(channel->child(0)->title(), cp1251("Сегодня 09:00 Новое"));
  auto* telecast = dynamic_cast<LimeHDArchTelecastNode*>(channel->child(0));
  ASSERT_NE(telecast, nullptr);
  EXPECT_EQ(telecast->archiveBase, m_server.url("/arch/4/"));
  EXPECT_EQ(telecast->description, cp1251("Описание"));
  EXPECT_EQ(channel->child(1)->title(), cp1251("Сегодня 08:00 Старое"));

  // Both requests carried the service's Android agent in place of the browser's.
  for (const std::string& agent : m_tv.agentsSeen())
    EXPECT_EQ(agent, "{\"platform\":\"android\",\"app\":\"com.infolink.limeiptv\"}");
  // One request for the channels and one for channel 3's guide. This is checked before the channel
  // with id 99 makes another.
  EXPECT_EQ(m_tv.agentsSeen().size(), 2u);

  // A channel without a guide lists nothing.
  LimeHDArchChannelNode empty("x", 99);
  empty.createChildren();
  EXPECT_EQ(empty.childCount(), 0);
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cTvArchiveTest, DownloadAppendsEverySegmentsAudioAndReportsPercentOfAllLines)
{
  // Ten lines, four of them comments: the six segments finish at 50, 60 ... 100 per cent.
  const std::string base = m_tv.archive("/arch/1/", 1000, 12, segments(), 4);
  const std::string out = "/External Card/out.aac";
  // The percentages are read from the console output because speech is limited to one report in
  // five seconds and would miss most of them.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(download_telecast(base, 1000, 1012, out));
  const std::string console = testing::internal::GetCapturedStdout();
  std::string percents;
  // For each "% done", takes the text between the preceding line feed and the percent sign, which
  // is the number alone.
  for (size_t at = console.find("% done"); at != std::string::npos; at = console.find("% done", at + 1))
    percents += console.substr(console.rfind('\n', at) + 1, at - console.rfind('\n', at) - 1) + " ";
  EXPECT_EQ(percents, "50 60 70 80 90 100 ");
  EXPECT_EQ(readHostFile(m_root.hostPath(out)), expectedAudio());
  EXPECT_EQ(tmpFiles(), 0u) << "each segment file is deleted after use";
  // The first report is spoken at once; the next only after five seconds.
  EXPECT_EQ(said().at(0), "50");

  // A segment that fails ends the download.
  m_tv.failSegment("/arch/1/", "seg3.ts", 404);
  // Three segments succeed before seg3.ts fails, so this covers cleanup after a partly finished
  // download as well as the false result.
  EXPECT_FALSE(download_telecast(base, 1000, 1012, out));
  EXPECT_EQ(tmpFiles(), 0u);
  // No playlist for that range: no file is made.
  EXPECT_FALSE(download_telecast(base, 1000, 2000, "/External Card/none.aac"));
  EXPECT_FALSE(std::filesystem::exists(m_root.hostPath("/External Card/none.aac")));
}

TEST_F(cTvArchiveTest, SaveWritesTheProgrammesAudioToPodcastsWhenTheCardHasRoom)
{
  const std::string base = m_tv.archive("/arch/2/", 5000, 12, segments(), 1);
  LimeHDArchTelecastNode node(cp1251("Сегодня 09:00 Новости: «Итоги»"));
  node.archiveBase = base;
  node.begin = 5000;
  node.end = 5012;
  // The expected name shows the file name conversion: the colons and the opening quotation mark
  // become underscores, and the closing mark at the end leaves nothing.
  const std::string saved = m_root.hostPath("/External Card/Podcasts/Сегодня 09_00 Новости_ _Итоги.aac");

  // Twelve seconds ask for 12 * 15360 = 184320 bytes. Exactly that much free space is refused; one
  // byte more is accepted below.
  external_card_free_bytes_override(12 * 15360);
  EXPECT_FALSE(LimeHDArchTelecastNode::saveTelecast(0, &node));
  EXPECT_EQ(said(), Ids{"LOW_MEDIA_SPACE"});

  external_card_free_bytes_override(12 * 15360 + 1);
  // The handler returns false on success too, because that closes the menu. The outcome therefore
  // has to be judged by the spoken message and the file.
  EXPECT_FALSE(LimeHDArchTelecastNode::saveTelecast(0, &node));
  EXPECT_EQ(said().back(), "DONE");
  EXPECT_EQ(readHostFile(saved), expectedAudio());

  // A failed download keeps the earlier save.
  m_tv.failSegment("/arch/2/", "seg5.ts", 500);
  EXPECT_FALSE(LimeHDArchTelecastNode::saveTelecast(0, &node));
  EXPECT_EQ(said().back(), "ERROR");
  EXPECT_EQ(readHostFile(saved), expectedAudio());
  // A single entry means the failed attempt left no temporary file beside the earlier save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root.hostPath("/External Card/Podcasts")),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(tmpFiles(), 0u);

  std::filesystem::remove_all(m_root.hostPath("/External Card"));
  EXPECT_FALSE(LimeHDArchTelecastNode::saveTelecast(0, &node));
  // The comparison expects this one message alone, although others were spoken earlier in the
  // test, so it relies on said() giving only what was spoken since it was last read.
  EXPECT_EQ(said(), Ids{"NO_EXTERNAL_CARD"});
}

}  // namespace
