// The texts of news items: the file name a saved item gets, the plain text of HTML
// descriptions, and the save to the card that never costs an earlier file of the same name.
#include "online/news/card_save.h"
#include "online/news/news_text.h"

#include "app/text/IconvConverter.h"
#include "app/win32any/tests/sync_recorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace news_text_test {

namespace {

// Test literals are UTF-8 while makeSafeFileName takes and returns Windows-1251, so its cases pass
// through this helper and utf8() on the way in and out.
std::string cp1251(const std::string& utf8)
{
  return iconv_utf8_to_cp1251(utf8);
}

std::string utf8(const std::string& text1251)
{
  return iconv_cp1251_to_utf8(text1251);
}

TEST(MakeSafeFileName, KeepsTheSetAndMakesSeparatorsUnderscores)
{
  // The set decides between two outcomes for a sign that cannot stay: separators and the like
  // become "_", others vanish. In the first case ":", "/", "«" and "?" each give an underscore but
  // "»" gives nothing, so "«Итоги»?" ends as "_Итоги_". The bytes C2 A0 are a no-break space in
  // UTF-8, which is replaced too.
  const struct {
    const char* name;
    std::string title;  // UTF-8
    std::string expected;
  } cases[] = {
      {"guillemets and signs", "Новости: 5/7 «Итоги»?", "Новости_ 5_7 _Итоги_"},
      {"only characters outside the set", "»№…—", ""},
      {"empty", "", ""},
      {"letters digits and kept signs", "Ёлка ёж AZaz09 !.,+-=@&%$(){}[];_~", "Ёлка ёж AZaz09 !.,+-=@&%$(){}[];_~"},
      {"replaced signs", "a|b*c\"d\\e\tf\ng\xC2\xA0h", "a_b_c_d_e_f_g_h"},
      {"carriage return and apostrophe dropped", "it's\r ok", "its ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8(makeSafeFileName(cp1251(c.title))), c.expected);
  }
}

TEST(MakeSafeFileName, ALongNameIsCutAtAWholeCharacterWithinTheNameLimit)
{
  const struct {
    const char* name;
    std::string title;  // Windows-1251
    // Characters expected in the result. Byte C6 is "Ж", two bytes in UTF-8, so only half as many
    // fit as of "x"; byte B9 is "№", which is dropped and uses up none of the limit.
    size_t characters;
  } cases[] = {
      {"Latin", std::string(300, 'x'), kSafeFileNameMaxUtf8},
      {"Cyrillic", std::string(300, '\xC6'), kSafeFileNameMaxUtf8 / 2},
      // 1 + 99 x 2 = 199 bytes; the next letter would need 201.
      {"odd start", "x" + std::string(300, '\xC6'), 100},
      {"dropped characters do not count", std::string(300, '\xB9') + "ab", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = makeSafeFileName(c.title);
    // Windows-1251 has one byte per character, so size() counts characters here; the limit itself
    // is on the UTF-8 length, checked next.
    EXPECT_EQ(name.size(), c.characters);
    EXPECT_LE(utf8(name).size(), kSafeFileNameMaxUtf8);
  }
}

TEST(HtmlToText, JoinsElementTextsWithOneBlank)
{
  // The joining blank is added to whatever blanks the texts already have: "Сегодня " and "важные"
  // meet with two. A line break is turned into blanks byte by byte, so "\r\n" gives two as well.
  const struct {
    const char* name;
    std::string html;
    std::string expected;
  } cases[] = {
      {"two paragraphs", "<p>One</p><p>Two</p>", "One Two"},
      {"inline markup", "<p>Сегодня <b>важные</b> новости</p>", "Сегодня  важные  новости"},
      {"line breaks become blanks", "<div>a\nb\r\nc</div>", "a b  c"},
      {"comments give nothing", "<p>A<!-- hidden --></p><p>B</p>", "A B"},
      {"entities", "<p>Tom &amp; Jerry &laquo;x&raquo;</p>", "Tom & Jerry «x»"},
      {"empty elements add no blank", "<p>A</p><p></p><br/><p>B</p>", "A B"},
      {"plain text", "just text", "just text"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(htmlToText(c.html), c.expected);
  }
}

TEST(HtmlToText, NestedTextsAndLineBreaks)
{
  std::string html;
  // The 200 elements are never closed: deep nesting and missing end tags together must not lose
  // the text inside.
  for (int i = 0; i < 200; ++i) html += "<div>";
  html += "deep";
  EXPECT_NE(htmlToText(html).find("deep"), std::string::npos);
  EXPECT_EQ(replaceLineBreaks("a\nb\rc\r\n"), "a b c  ");
}

class CardSave : public ::testing::Test {
protected:
  // The target folder has to exist beforehand, because a save into a missing folder gets no
  // temporary file.
  void SetUp() override { m_root.makeDir("/External Card/Podcasts"); }

  // The names in the folder, so that a left-over temporary file shows.
  std::vector<std::string> names()
  {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath("/External Card/Podcasts")))
      found.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes the comparison with a fixed list
    // reliable.
    std::sort(found.begin(), found.end());
    return found;
  }

  cTempDeviceRoot m_root;
};

TEST_F(CardSave, ACommittedSaveReplacesTheTargetAndLeavesNothingElse)
{
  m_root.writeFile("/External Card/Podcasts/show.aac", "old");
  cCardSave save("/External Card/Podcasts/show.aac");
  ASSERT_FALSE(save.tempPath().empty());
  // The save only hands out the temporary path; its user writes the bytes there and then calls
  // commit().
  m_root.writeFile(save.tempPath(), "new bytes");
  EXPECT_EQ(m_root.readFile("/External Card/Podcasts/show.aac"), "old") << "replaced only on commit";
  cSyncRecorder syncs;
  // The path is noted before the commit, while the temporary file still goes by that name, to be
  // compared with the recorded syncs.
  const std::string temporary = m_root.hostPath(save.tempPath());
  ASSERT_TRUE(save.commit());
  EXPECT_EQ(m_root.readFile("/External Card/Podcasts/show.aac"), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"show.aac"});
  // The bytes, then the name, are on the card by the time the save is said to be done.
  const auto synced = syncs.syncs();
  // Only the first and last syncs are fixed, so further ones between them are allowed.
  ASSERT_GE(synced.size(), 2u);
  EXPECT_EQ(synced.front().hostPath, temporary);
  // "new bytes" is 9 bytes long: the file was already complete when it was synced, not synced
  // empty and filled later.
  EXPECT_EQ(synced.front().size, 9);
  EXPECT_EQ(synced.back().hostPath, m_root.hostPath("/External Card/Podcasts"));
  EXPECT_TRUE(synced.back().folder);
}

TEST_F(CardSave, AFailedSaveDeletesOnlyItsTemporaryFile)
{
  m_root.writeFile("/External Card/Podcasts/show.aac", "earlier save");
  {
    // Leaving this block destroys the save without a commit, which must remove the half-written
    // temporary file and leave the target alone.
    cCardSave abandoned("/External Card/Podcasts/show.aac");
    m_root.writeFile(abandoned.tempPath(), "half");
  }
  // The source does not exist, so the copy fails; the checks below cover both this failure and the
  // abandoned save above.
  EXPECT_FALSE(saveCopyToCard("/Internal Card/RUNTIME/missing.aac", "/External Card/Podcasts/show.aac"));
  EXPECT_EQ(m_root.readFile("/External Card/Podcasts/show.aac"), "earlier save");
  EXPECT_EQ(names(), std::vector<std::string>{"show.aac"});

  // A target in a folder that does not exist gets no temporary file and fails.
  cCardSave nowhere("/External Card/Missing/show.aac");
  EXPECT_TRUE(nowhere.tempPath().empty());
  EXPECT_FALSE(nowhere.commit());
}

TEST_F(CardSave, ACopyReachesTheTarget)
{
  m_root.writeFile("/Internal Card/RUNTIME/TMP/a.aac", "audio");
  ASSERT_TRUE(saveCopyToCard("/Internal Card/RUNTIME/TMP/a.aac", "/External Card/Podcasts/A.aac"));
  EXPECT_EQ(m_root.readFile("/External Card/Podcasts/A.aac"), "audio");
  // The exact list also shows that the copy left no temporary file beside its target.
  EXPECT_EQ(names(), std::vector<std::string>{"A.aac"});
}

}  // namespace

}  // namespace news_text_test
