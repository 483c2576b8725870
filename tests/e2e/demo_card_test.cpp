// The demo card that ./run.sh lays, met as a newcomer meets it: laid by the same script, put in
// once the device is ready, as vocamor-sim --card does. Each mode finds its own content there:
// the first Right while a talking book plays lands on the next talking book, not on the music's
// playlist, and names it; the player starts in the music. A second set-up keeps what the user
// changed and moves the card of an older set-up into today's layout.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/build_paths.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kCard = "/External Card";
const std::string kTalkingBooks = kCard + "/Чтение/Аудиокниги";
const std::string kMusic = kCard + "/Музыка";

// Lays the demo card on the device root with run.sh's own script and the build's maker.
::testing::AssertionResult layDemoCard(const cTempDeviceRoot& root)
{
  const std::string script = build_paths::buildPath("VOCAMOR_SOURCE_DIR") + "/tools/lay-demo-card.sh";
  if (runProgram({script, root.root(), build_paths::buildPath("VOCAMOR_BINARY_DIR") + "/make-demo-books"}))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << script << " failed";
}

// The lines said until `text` (that line included), once it was said.
std::vector<std::string> saidUntil(cVocamorProcess& vocamor, const std::string& text)
{
  const size_t before = vocamor.transcript.consumed().size();
  if (vocamor.spoken(text, kLong).empty()) return {};
  const std::vector<std::string>& lines = vocamor.transcript.consumed();
  return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
}

}  // namespace

TEST(DemoCard, TheFirstRightInTalkingBooksLandsOnTheNextTalkingBook)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(layDemoCard(vocamor.root));
  // The device's own pace: the first book plays for a minute, long past the key.
  vocamor.setTimeScale(1);
  ASSERT_TRUE(vocamor.start());
  ASSERT_FALSE(vocamor.spoken("MSGID_SIVRA_READY", kLong).empty());
  ASSERT_TRUE(vocamor.insertCard());

  // A new device starts in talking books; Play reads the first of them.
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_FALSE(vocamor.spoken("file " + kTalkingBooks + "/Tale/01.mp3 from 0 ms", kLong).empty());
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_BOOK", "MSGID_2_1", "MSGID_FRAGMENT", "MSGID_1_1"}, kLong));
  // The M3U book's fragments play.
  const std::vector<std::string> said = saidUntil(vocamor, "\\Аудиокниги\\Teremok\\01.mp3 from 0 ms");
  ASSERT_FALSE(said.empty()) << "the second talking book did not play";
  for (const std::string& line : said) {
    EXPECT_EQ(line.find("MSGID_BAD_BOOK_FORMAT"), std::string::npos) << line;
    EXPECT_EQ(line.find("MSGID_PATH_NOT_FOUND"), std::string::npos) << line;
    EXPECT_EQ(line.find("MSGID_ERROR"), std::string::npos) << line;
  }
  // The book is named as its list names itself.
  EXPECT_NE(std::find(said.begin(), said.end(), "text Теремок"), said.end());
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& line) { return line.rfind("MSGID_NO_TITLE", 0) == 0; }),
            0);
}

TEST(DemoCard, ThePlayerStartsInTheMusic)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(layDemoCard(vocamor.root));
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_TRUE(vocamor.insertCard());

  walk(vocamor, {{"up", {"MSGID_MODE_PLAYER"}}, {"play", {"MSGID_PLAY"}}});
  // The playlist first (the files of the music's folder come before its folders), then the
  // folders' tones in turn.
  EXPECT_TRUE(vocamor.speaks({"file " + kMusic + "/Ля и Ре.m3u8 from 0 ms", "file " + kMusic + "/Вечер/1 Ре.m4a from 0 ms"},
                             kLong));
}

TEST(DemoCard, ASecondSetUpKeepsTheUsersChangesAndMovesAnOlderCardIntoPlace)
{
  cVocamorProcess vocamor;
  const cTempDeviceRoot& root = vocamor.root;
  // The card of an older set-up: the books beside the music, its playlist named ".m3u".
  const std::string oldList = "#EXTM3U\n#EXTINF:4,Ля\nУтро/1 Ля.mp3\n#EXTINF:3,Ре\nВечер/1 Ре.m4a\n";
  root.writeFile(kCard + "/Аудиокниги/Mine.lgk", "the user's");
  root.writeFile(kCard + "/Книги DAISY/Моя/ncc.html", "the user's");
  root.writeFile(kMusic + "/Ля и Ре.m3u", oldList);
  root.writeFile(kMusic + "/Своя.m3u", "#EXTM3U\nУтро/1 Ля.mp3\n");
  // Its M3U book did not name itself.
  std::string oldBook = "#EXTM3U\r\n";
  for (const char* n : {"1", "2", "3"})
    oldBook += std::string("#EXTINF:20,Теремок, часть ") + n + "\r\nTeremok/0" + n + ".mp3\r\n";
  root.writeFile(kCard + "/Аудиокниги/Teremok.m3u", iconvRecode("UTF-8", "CP1251", oldBook));
  ASSERT_TRUE(layDemoCard(root));

  EXPECT_FALSE(root.exists(kCard + "/Аудиокниги"));
  EXPECT_FALSE(root.exists(kCard + "/Книги DAISY"));
  EXPECT_EQ(root.readFile(kTalkingBooks + "/Mine.lgk"), "the user's");
  EXPECT_EQ(root.readFile(kTalkingBooks + "/Teremok.m3u"),
            iconvRecode("UTF-8", "CP1251", "#EXTM3U\r\n#PLAYLIST:Теремок\r\n" + oldBook.substr(9)));
  EXPECT_EQ(root.readFile(kCard + "/Чтение/Книги DAISY/Моя/ncc.html"), "the user's");
  EXPECT_FALSE(root.exists(kMusic + "/Ля и Ре.m3u"));
  EXPECT_EQ(root.readFile(kMusic + "/Ля и Ре.m3u8"), oldList);
  // A list the user wrote stays what it is.
  EXPECT_EQ(root.readFile(kMusic + "/Своя.m3u"), "#EXTM3U\nУтро/1 Ля.mp3\n");
  // The books the older card lacked are made.
  EXPECT_TRUE(root.exists(kCard + "/Чтение/Книги DAISY/Путешествие по Волге/volga.opf"));
  EXPECT_TRUE(root.exists(kCard + "/Документы/Осенний лес.txt"));

  // Once laid, a set-up again leaves the user's deletions and files alone.
  root.remove(kMusic + "/Ля и Ре.m3u8");
  root.writeFile(kMusic + "/Моя песня.mp3", "mine");
  root.remove(kCard + "/Документы/Осенний лес.txt");
  ASSERT_TRUE(layDemoCard(root));
  EXPECT_FALSE(root.exists(kMusic + "/Ля и Ре.m3u8"));
  EXPECT_EQ(root.readFile(kMusic + "/Моя песня.mp3"), "mine");
  EXPECT_FALSE(root.exists(kCard + "/Документы/Осенний лес.txt"));
  EXPECT_EQ(root.readFile(kTalkingBooks + "/Mine.lgk"), "the user's");
}
