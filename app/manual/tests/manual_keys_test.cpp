// The spoken manual's go-to-start key, keys pressed while a sentence is spoken, the two
// narrators and a database that is not there.
#include "app/manual/tests/manual_fixture.h"

#include "platform/clock/clock.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <algorithm>
#include <filesystem>

using namespace manual_test;

TEST_F(cManualTest, GoToStartWalksBackToChapterSectionAndManualWithinFiveSeconds)
{
  makeHelpDb();
  g_help_position = 3;
  cTranscriptReader reader(m_transcript);
  auto done = std::async(std::launch::async, [] { PlayLoudHelp(nullptr); });
  // Each press waits until the previous one was answered, so all three fall within 5 s.
  for (const char* answer : {"text Начало главы", "text Начало раздела", "MSGID_HELP_BEGIN"}) {
    kbd_replace_pending_key(eScanFuncJoystickLeft);
    ASSERT_TRUE(reader.waitForLine(answer)) << answer;
  }
  // A press more than 5 s after the last one starts again with the chapter.
  const uint32_t begin = GetTickCount();
  ASSERT_TRUE(scripted_wait_until([begin] { return GetTickCount() - begin > 5100; }, std::chrono::seconds(30)));
  kbd_replace_pending_key(eScanFuncJoystickLeft);
  ASSERT_TRUE(reader.waitForLine("text Начало главы"));
  kbd_replace_pending_key(eScanStop);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const Ids heard = this->heard();
  const Ids walk = Ids{"LOUD_HELP"} + words(3, 4) + Ids{"Начало главы"} + words(3, 4) + Ids{"Начало раздела"} +
                   words(1, 2) + Ids{"HELP_BEGIN"} + words(1, 2);
  ASSERT_GE(heard.size(), walk.size());
  EXPECT_EQ(Ids(heard.begin(), heard.begin() + walk.size()), walk);
  // After the last press: the chapter's first sentence, neither the section nor the manual.
  const Ids rest(heard.begin() + walk.size(), heard.end());
  const auto chapter = std::find(rest.begin(), rest.end(), "Начало главы");
  ASSERT_NE(chapter, rest.end());
  ASSERT_NE(chapter + 1, rest.end());
  const Ids firsts{word(1), word(3), word(5), word(7)};
  EXPECT_NE(std::find(firsts.begin(), firsts.end(), *(chapter + 1)), firsts.end()) << *(chapter + 1);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "HELP_BEGIN"), 0);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "Начало раздела"), 0);
  EXPECT_EQ(rest.back(), "LOUD_HELP_EXIT");
}

// A key pressed while a sentence is spoken acts in the manual as it does in the pause after
// it; none is left for the caller, so none acts in standby afterwards.
TEST_F(cManualTest, KeyDuringASentenceActsInTheManual)
{
  std::string longSentence;
  for (int i = 0; i < 40; ++i) longSentence += "длинное предложение ";
  const Ids untilLong{"LOUD_HELP", word(3), "длинное"};
  struct Case {
    uint16_t key;
    bool stopAfterRepeat;  // the long sentence comes again and Stop ends it
    Ids after;             // heard after the cut sentence
    int position;
  } const cases[] = {
      // Right steps to the next chapter and reads on to the end.
      {KBD_BIT_JOYSTICK_RIGHT, false, {word(5), word(6), word(7), word(8), "LOUD_HELP_EXIT"}, 0},
      // Down changes the step and says the sentence again; Stop keeps the place.
      {KBD_BIT_JOYSTICK_DOWN, true, {"PASS_BY_SENTENCE", "длинное", "LOUD_HELP_EXIT"}, 4},
      {KBD_BIT_JOYSTICK_UP, true, {"PASS_BY_SECTIONS", "длинное", "LOUD_HELP_EXIT"}, 4},
      // A key that means nothing here gives the cut sentence again.
      {KBD_BIT_PLAY, true, {"длинное", "LOUD_HELP_EXIT"}, 4},
  };
  makeHelpDb();
  setSentence(4, longSentence, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_help_position = 3;
    newLines();
    cTranscriptReader reader(m_transcript);
    for (size_t i = reader.allLines().size(); i > 0; --i) reader.waitForLine("", std::chrono::milliseconds(0));
    auto done = std::async(std::launch::async, [] { PlayLoudHelp(nullptr); });
    ASSERT_TRUE(reader.waitForLine("text длинное"));
    m_keys.press(c.key);
    m_keys.release();
    if (c.stopAfterRepeat) {
      ASSERT_TRUE(reader.waitForLine("text длинное"));
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);

    Ids heard = this->heard();
    for (std::string& item : heard)
      if (item.rfind("длинное", 0) == 0) item = "длинное";
    EXPECT_EQ(heard, untilLong + c.after);
    EXPECT_EQ(g_help_position, c.position);
    EXPECT_EQ(kbd_pending_key(), eScanNone);
  }
}

TEST_F(cManualTest, NarratorZeroSynthesisesTheTextOnePlaysTheClipsShowingTheirText)
{
  makeHelpDb();
  const std::string clip = phrase_make_mp3_clip(m_root.hostPath("/"), 300, false);
  ASSERT_FALSE(clip.empty());
  setSentence(1, word(1), clip);
  setSentence(3, word(3), clip);
  setSentence(4, word(4), clip);
  exec("UPDATE sentences SET voicing = NULL WHERE sentence_id = 4");
  const std::string noClip = "Отсутствует звуковые данные в таблице сэнтенсис столбец ваф яндекс базы данных хэлп "
                             "подчёркивание ка вэ эр а 302. Идентификатор номер ";
  const std::string noText = "Отсутствует текст фразы в таблице сэнтенсис столбец войсинг базы данных хэлп "
                             "подчёркивание ка вэ эр а 302. Идентификатор номер ";
  for (const int narrator : {0, 1}) {
    phrase_set_narrator_select(narrator);
    // A damaged row is followed by its number, as the phrase builder says it.
    cComplexPhrase number(0);
    number.appendNumber(narrator == 0 ? 4 : 2, 0);
    const Ids expected = narrator == 0 ? Ids{word(1), word(2), word(3), noText} + shortForm(number)
                                       : Ids{"clip " + word(1), noClip} + shortForm(number) +
                                             Ids{"clip " + word(3), "clip"};
    number.clear();
    EXPECT_EQ(read("HLPID_A"), Ids{"CONTEXT_HELP"} + expected + Ids{"LOUD_HELP_EXIT"}) << narrator;
  }
}

TEST_F(cManualTest, MissingDatabaseIsReportedAndNotCreated)
{
  for (const char* helpId : {static_cast<const char*>(nullptr), "HLPID_A"}) {
    EXPECT_EQ(read(helpId), (Ids{helpId ? "CONTEXT_HELP" : "LOUD_HELP", "DB_HELP_ERROR", "LOUD_HELP_EXIT"}));
    EXPECT_FALSE(std::filesystem::exists(helpDbHost()));
  }
  cHelpPlayer player;
  EXPECT_EQ(player.openDb(nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(helpDbHost()));
}
