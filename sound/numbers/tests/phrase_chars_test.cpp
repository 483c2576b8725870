// Spelling inside a phrase: class announcements only where the alphabet or case changes,
// unknown characters by their code, file names, media and record folders.
#include "sound/messages/CharNameMap.h"
#include "sound/numbers/tests/numbers_fixture.h"

#include "testsupport/cLogCapture.h"

#include <map>

using namespace numbers_test;

namespace {

// The class counts add up to the map size: 33+26+26+33+33+10+9+9 = 179. An entry added or moved to
// another class therefore has to be reflected in both expectations.
TEST(CharNameMap, HoldsEveryNamedCharacterWithItsClass)
{
  const CharNameMap& map = char_name_map();
  EXPECT_EQ(map.size(), 179u);
  std::map<int, int> perClass;
  for (const auto& entry : map) ++perClass[entry.second.cls];
  EXPECT_EQ(perClass, (std::map<int, int>{{0, 33}, {1, 26}, {2, 26}, {3, 33}, {4, 33}, {5, 10}, {6, 9}, {7, 9}}));

  // Capital and small letters share a message id, so only the class tells them apart: U+0401 and
  // U+0451 both give MSGID_RU_Yo, with classes 4 and 3.
  const struct {
    wchar_t c;
    int cls;
    const char* msgid;
  } cases[] = {{L'\u0401', 4, "MSGID_RU_Yo"},        {L'\u0451', 3, "MSGID_RU_Yo"}, {L'\u0416', 4, "MSGID_RU_Zhe"},
               {L'\u0439', 3, "MSGID_RU_Iy"},        {L'\u042B', 4, "MSGID_RU_FuckingLetter"},
               {L'\u044F', 3, "MSGID_RU_Ya"},        {L'z', 1, "MSGID_EN_Z"},   {L'Q', 2, "MSGID_EN_Q"},
               {L'%', 0, "MSGID_PERCENT1"},          {L'2', 5, "MSGID_2_1"},    {L'\u0456', 6, "MSGID_CYR_BYELORUSSIAN_UKRAINIAN_I"},
               {L'\u04BA', 7, "MSGID_CYR_SHHA"}};
  for (const auto& c : cases) {
    const CharName* name = char_name_find(c.c);
    ASSERT_NE(name, nullptr) << int(c.c);
    EXPECT_EQ(name->cls, c.cls) << int(c.c);
    EXPECT_STREQ(name->msgid, c.msgid) << int(c.c);
  }
  // Characters without an entry yield null. For the euro sign this is the case in which spelling
  // falls back to the character code.
  EXPECT_EQ(char_name_find(L'\u20AC'), nullptr);
  EXPECT_EQ(char_name_find(L'\t'), nullptr);
}

// The euro sign U+20AC is 8364 in decimal, hence "8", "1000_3", "300", "60", "4" after
// UNKNOWN_CHAR. Digits, blank and minus are named without a class announcement.
TEST_F(cPhraseIdsTest, SpellingAnnouncesOnlyChangesOfAlphabetOrCase)
{
  const struct {
    const char* utf8;
    Ids expected;
  } cases[] = {
      {"\xd0\xaf\xd1\x8f", {"RUS_CHAR_CAP", "RU_Ya", "RUS_CHAR", "RU_Ya"}},
      {"Ab1 \xd0\xae-x\xe2\x82\xac",
       {"CAPITAL", "EN_A", "NOTCAPITAL", "EN_B", "1_1", "SPACE", "RUS_CHAR_CAP", "RU_Yu", "MINUS", "NOTCAPITAL",
        "EN_X", "UNKNOWN_CHAR", "8", "1000_3", "300", "60", "4"}},
      // Kazakh letters are named without a class announcement.
      {"\xd3\x98\xd3\x99", {"CYR_SCHWA", "CYR_SCHWA"}},
  };
  // Each case needs its own phrase, because the last announced class is kept per phrase and would
  // carry over to the next row.
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    phrase.appendSpellingUtf8(c.utf8);
    EXPECT_EQ(ids(phrase), c.expected) << c.utf8;
  }
}

// clear() drops the chunks but leaves m_lastCharClass alone, so the "c" after "ab" is still in the
// announced class and gets no NOTCAPITAL.
TEST_F(cPhraseIdsTest, TheLastClassSurvivesEmptyingThePhrase)
{
  cComplexPhrase phrase(0);
  phrase.appendSpelling("ab");
  phrase.clear();
  phrase.appendSpelling("c");
  EXPECT_EQ(ids(phrase), (Ids{"EN_C"}));
  // The two letters have the same name but classes 4 and 3, so each one is preceded by its own
  // announcement.
  phrase.appendSpelling("\xa8\xb8");  // Ё ё in Windows-1251
  EXPECT_EQ(ids(phrase), (Ids{"EN_C", "RUS_CHAR_CAP", "RU_Yo", "RUS_CHAR", "RU_Yo"}));
}

TEST_F(cPhraseIdsTest, NullTextsSpellNothing)
{
  cComplexPhrase phrase(0);
  phrase.appendSpelling(nullptr);
  phrase.appendSpellingUtf8(nullptr);
  EXPECT_TRUE(phrase.chunks().empty());
}

// The name becomes one text chunk instead of spelled characters, and the brace in it is replaced
// by its spoken description.
TEST_F(cPhraseIdsTest, FileNamesAreSpokenAsText)
{
  cComplexPhrase phrase(0);
  phrase.appendFileName("a{b.mp3");
  ASSERT_EQ(ids(phrase), (Ids{"text"}));
  // "открывающая фигурная скобка"
  EXPECT_NE(phrase.getText().find("\xd0\xbe\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd0\xb2\xd0\xb0\xd1\x8e\xd1\x89\xd0\xb0\xd1"
                                  "\x8f \xd1\x84\xd0\xb8\xd0\xb3\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd1\x8f \xd1\x81\xd0\xba"
                                  "\xd0\xbe\xd0\xb1\xd0\xba\xd0\xb0"),
            std::string::npos)
      << phrase.getText();
}

TEST_F(cPhraseIdsTest, MediaAndRecordFoldersHaveNames)
{
  // The kinds count from 1, so kind 1 is checked against element 0.
  const Ids media[] = {{"CHOOSE_CARD_EXT"}, {"MEDIA_USB"}, {"EXTERNAL_CD"}, {"INTERNAL_MEMORY"}, {"MEDIA_OFFBOOKS"}};
  for (int kind = 1; kind <= 5; ++kind) {
    cComplexPhrase phrase(0);
    phrase.appendMediaName(kind);
    EXPECT_EQ(ids(phrase), media[kind - 1]) << kind;
  }
  // Kinds just outside 1..5 append nothing and log an assertion. The log text is matched
  // literally, including the number in it.
  for (int kind : {0, 6}) {
    cLogCapture log;
    cComplexPhrase phrase(0);
    phrase.appendMediaName(kind);
    EXPECT_TRUE(phrase.chunks().empty());
    EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at .\\cComplexPhrase(1764): '0'")) << kind;
  }

  const Ids folders[] = {{"RECFOLDER_MEMO"}, {"RECFOLDER_VOICE"}, {"RECFOLDER_FM"}, {"RECFOLDER_LIN_IN"}};
  for (int kind = 0; kind <= 3; ++kind) {
    // The pause before the name does not show here, because appendPause adds nothing to an empty
    // phrase.
    cComplexPhrase phrase(0);
    phrase.appendRecFolderName(kind);
    EXPECT_EQ(ids(phrase), folders[kind]) << kind;
  }
  // With a text in front the pause appears, since "folder" does not end in punctuation. Kind 4 has
  // no name, yet its pause is still appended.
  for (int kind : {2, 4}) {
    cComplexPhrase afterText(0);
    afterText.appendText("folder");
    afterText.appendRecFolderName(kind);
    EXPECT_EQ(ids(afterText), kind == 2 ? (Ids{"text", "silence", "RECFOLDER_FM"}) : (Ids{"text", "silence"}));
  }
}

}  // namespace
