// Exploring a document by word, by character and by character name: the unit spoken, the
// steps of JoystickLeft and JoystickRight, the document's edges and the names of blanks.
#include "sound/docread/tests/docread_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"

using namespace docread_test;
using spoken_test::Ids;

namespace {

struct sProgress {
  std::vector<std::pair<int, int32_t>> calls;
  static void record(int kind, int32_t offset, void* self, int)
  {
    static_cast<sProgress*>(self)->calls.emplace_back(kind, offset);
  }
};

class cExploringTest : public cDocReadTest {
protected:
  // Explores from `start` in `mode`: once the transcript shows each expected line, the
  // matching key is pressed. The play result.
  int explore(cSynthFileDb& reader, int32_t start, int mode,
              const std::vector<std::pair<std::string, uint16_t>>& script)
  {
    int result = -1;
    {
      cKeyScript keys([this, &script] {
        cTranscriptReader transcript = transcriptReader();
        for (const auto& [line, word] : script) {
          if (!transcript.waitForLine(line)) {
            ADD_FAILURE() << "never heard " << line;
            tapWord(KBD_BIT_STOP);
            return;
          }
          tapWord(word);
        }
      });
      result = reader.play(kDbPath, start, mode);
    }
    return result;
  }
};

}  // namespace

TEST_F(cExploringTest, WordsAreSpokenOneByOneAndTheKeysMove)
{
  writeDocument({{"Один два. "}, {"Три."}});
  cSynthFileDb reader;
  sProgress progress;
  reader.setProgressCallback(&sProgress::record, &progress);
  const int result = explore(reader, 5, cSynthFileDb::kModeWord,
                             {{"text два", KBD_BIT_JOYSTICK_RIGHT},
                              {"text Три", KBD_BIT_JOYSTICK_LEFT},
                              {"text два", KBD_BIT_STOP}});
  EXPECT_EQ(result, ePlayStop);
  EXPECT_EQ(heard(), (Ids{"text:два.", "text:Три.", "text:два."}));
  EXPECT_EQ(reader.offset(), 5);
  EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int32_t>>{{3, 0}, {3, 10}, {3, 5}, {4, 5}}));
}

TEST_F(cExploringTest, AtTheEdgesTheReaderSaysSoAndStays)
{
  writeDocument({{"Да."}});
  const struct {
    const char* name;
    int mode;
    int32_t start;
    uint16_t key;
    int scheme;
    const char* said;  // null: nothing is said
  } cases[] = {
      {"first character", cSynthFileDb::kModeChar, 0, KBD_BIT_JOYSTICK_LEFT, 0, "FIRST_CHARACTER"},
      {"last character", cSynthFileDb::kModeChar, 2, KBD_BIT_JOYSTICK_RIGHT, 0, "LAST_CHARACTER"},
      {"first word", cSynthFileDb::kModeWord, 0, KBD_BIT_JOYSTICK_LEFT, 0, "FIRST_WORD"},
      {"last word", cSynthFileDb::kModeWord, 0, KBD_BIT_JOYSTICK_RIGHT, 1, "LAST_WORD"},
      {"first character, abbreviated", cSynthFileDb::kModeChar, 0, KBD_BIT_JOYSTICK_LEFT, 2, "signal 4"},
      {"last word, no voicing", cSynthFileDb::kModeWord, 0, KBD_BIT_JOYSTICK_RIGHT, 3, "signal 4"},
  };
  for (const auto& c : cases) {
    g_aloud_scheme = c.scheme;
    restartTranscript();
    cSynthFileDb reader;
    const int result = explore(reader, c.start, c.mode, {{"text ", c.key}, {c.said, KBD_BIT_STOP}});
    EXPECT_EQ(result, ePlayStop) << c.name;
    EXPECT_EQ(reader.offset(), c.start) << c.name;
    // The press may cut the unit short; then it is spoken again after the answer.
    const Ids items = heard();
    ASSERT_GE(items.size(), 2u) << c.name;
    EXPECT_LE(items.size(), 3u) << c.name;
    EXPECT_EQ(items[1].substr(0, std::string(c.said).size()), c.said) << c.name;
    if (items.size() == 3) {
      EXPECT_EQ(items[2], items[0]) << c.name;
    }
  }
  g_aloud_scheme = 0;
}

TEST_F(cExploringTest, AfterTheLastCharacterTheStepBackGoesToTheOneBefore)
{
  writeDocument({{"Да."}});
  cSynthFileDb reader;
  const int result = explore(reader, 2, cSynthFileDb::kModeChar,
                             {{"text .", KBD_BIT_JOYSTICK_RIGHT},
                              {"LAST_CHARACTER", KBD_BIT_JOYSTICK_LEFT},
                              {"text а", KBD_BIT_STOP}});
  EXPECT_EQ(result, ePlayStop);
  EXPECT_EQ(reader.offset(), 1);
}

TEST_F(cExploringTest, AtTheFirstCharacterTheNameModeSaysNothing)
{
  writeDocument({{"Да."}});
  cSynthFileDb reader;
  // The step is answered by silence, so Stop follows it by time rather than by a line.
  {
    cKeyScript keys([this] {
      cTranscriptReader transcript = transcriptReader();
      ASSERT_TRUE(transcript.waitForLine("text "));
      tapWord(KBD_BIT_JOYSTICK_LEFT);
      ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; }));
      tapWord(KBD_BIT_STOP);
    });
    EXPECT_EQ(reader.play(kDbPath, 0, cSynthFileDb::kModeCharName), ePlayStop);
  }
  // Only the letter's name: once, or twice when the press cut it short.
  const Ids items = heard();
  ASSERT_FALSE(items.empty());
  EXPECT_LE(items.size(), 2u);
  for (const std::string& item : items) EXPECT_EQ(item, items.front());
  EXPECT_EQ(items.front().rfind("text:", 0), 0u);
  EXPECT_EQ(reader.offset(), 0);
}

TEST_F(cExploringTest, BlanksAndLineBreaksAreNamed)
{
  writeDocument({{"Да нет. "}, {" "}, {"\r\n"}, {"\x01"}});
  const struct {
    const char* name;
    int mode;
    int32_t start;
    const char* said;
  } cases[] = {
      {"a blank by character", cSynthFileDb::kModeChar, 2, "пробел"},
      {"a blank by word", cSynthFileDb::kModeWord, 8, "пробел"},
      {"a carriage return", cSynthFileDb::kModeChar, 9, "символ возврата каретки"},
      {"a line feed", cSynthFileDb::kModeChar, 10, "символ новой строки"},
      {"another control character", cSynthFileDb::kModeChar, 11, "непечатный символ"},
  };
  for (const auto& c : cases) {
    restartTranscript();
    cSynthFileDb reader;
    EXPECT_EQ(explore(reader, c.start, c.mode, {{"text ", KBD_BIT_STOP}}), ePlayStop) << c.name;
    EXPECT_EQ(heard(), Ids{std::string("text:") + c.said}) << c.name;
  }
}

TEST_F(cExploringTest, AHeldJoystickKeyStepsOnceASecond)
{
  writeDocument({{"Ах."}});
  cSynthFileDb reader;
  {
    cKeyScript keys([this] {
      cTranscriptReader transcript = transcriptReader();
      ASSERT_TRUE(transcript.waitForLine("text А"));
      // Held past the rewind threshold; the press itself is ignored by the owner's list.
      cScriptedKeys held;
      held.press(KBD_BIT_JOYSTICK_RIGHT);
      held.ticks(5);
      ASSERT_TRUE(transcript.waitForLine("text х"));
      ASSERT_TRUE(transcript.waitForLine("text ."));
      held.release();
      held.ticks(1);
      tapWord(KBD_BIT_STOP);
    });
    reader.ignoreKeys() = {eScanJoystickRight};
    EXPECT_EQ(reader.play(kDbPath, 0, cSynthFileDb::kModeChar), ePlayStop);
  }
  // The press may cut the first letter short (it is said again), and whether the edge was
  // reached before the release depends on the host's pace.
  Ids items = heard();
  if (items.size() > 1 && items[1] == "text:А") items.erase(items.begin());
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(Ids(items.begin(), items.begin() + 3), (Ids{"text:А", "text:х", "text:."}));
  EXPECT_EQ(reader.offset(), 2);
}
