// Reading a document sentence by sentence: where reading starts, what ends it, the keys that
// are handled while reading, hold-to-skim and a database that fails between sentences.
#include "sound/docread/tests/docread_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/keyboard/tests/key_fakes.h"
#include "sound/player/PlayResult.h"
#include "sound/player/player_hooks.h"

#include <sqlite3.h>

#include <utility>

using namespace docread_test;
using spoken_test::Ids;

namespace {

// Lengths in UTF-16 units: 20, 26 and 7.
const std::vector<Sentence> kReadDocument = {
    {"Первое предложение. "}, {"Второе предложение здесь. "}, {"Третье."}};
// The blank closing a sentence counts in its length, so the second starts at 20, the third at 20 +
// 26 = 46, and the text ends at 46 + 7 = 53.
constexpr int32_t kSecond = 20;
constexpr int32_t kThird = 46;
constexpr int32_t kEnd = 53;

// The transcript shows a sentence without its closing blank, so these are not plain copies of the
// document's texts.
const std::string kFirstText = "text:Первое предложение.";
const std::string kSecondText = "text:Второе предложение здесь.";
const std::string kThirdText = "text:Третье.";

class cReadingTest : public cDocReadTest {
protected:
  cReadingTest() { writeDocument(kReadDocument); }

  // Only the synthesised sentences among what was heard.
  Ids sentencesHeard()
  {
    Ids out;
    // Messages and signals are heard too and carry no "text:" prefix. Searching backwards from
    // position 0 can match only there, which makes this a starts-with test.
    for (const std::string& item : heard())
      if (item.rfind("text:", 0) == 0) out.push_back(item);
    return out;
  }
};

struct sReadProgress {
  std::vector<std::pair<int, int32_t>> calls;
  // Static, so that it fits a plain function pointer; the object to fill comes back through self.
  static void record(int kind, int32_t offset, void* self, int)
  {
    static_cast<sReadProgress*>(self)->calls.emplace_back(kind, offset);
  }
};

}  // namespace

TEST_F(cReadingTest, ReadingStartsWhereAskedAndEndsWithTheDocument)
{
  // An offset inside a sentence falls back to its start: 23 lies between 20 and 46, so reading
  // begins at 20 with the whole sentence. An offset past the text, here 58, reads nothing and
  // leaves the position at 0.
  const struct {
    const char* name;
    int32_t start;
    Ids sentences;
    std::vector<int32_t> starts;  // of the sentences read, told as each begins
    int32_t offset;
  } cases[] = {
      {"from the start", 0, {kFirstText, kSecondText, kThirdText}, {0, kSecond, kThird}, kThird},
      {"inside the second sentence", kSecond + 3, {kSecondText, kThirdText}, {kSecond, kThird}, kThird},
      {"at the last sentence", cSynthFileDb::kLastSentence, {kThirdText}, {kThird}, kThird},
      {"continuing after the end", cSynthFileDb::kContinueFromEnd, {}, {}, 0},
      {"past the end of the text", kEnd + 5, {}, {}, 0},
  };
  for (const auto& c : cases) {
    cSynthFileDb reader;
    sReadProgress progress;
    reader.setProgressCallback(&sReadProgress::record, &progress);
    EXPECT_EQ(reader.play(kDbPath, c.start, 7), ePlayFragmentCompleted) << c.name;
    EXPECT_EQ(sentencesHeard(), c.sentences) << c.name;
    // After the last sentence the position stays at that sentence's start, 46, and does not move
    // on to the end of the text at 53.
    EXPECT_EQ(reader.offset(), c.offset) << c.name;
    EXPECT_FALSE(reader.readFailed()) << c.name;
    // The cases that read nothing leave their progress calls unchecked.
    if (!c.sentences.empty()) {
      std::vector<std::pair<int, int32_t>> told;
      for (const int32_t start : c.starts) told.emplace_back(eSynthProgressMoved, start);
      // Reading from the start thus tells moved 0, moved 20, moved 46 and then ended 46.
      told.emplace_back(eSynthProgressEnded, c.offset);
      EXPECT_EQ(progress.calls, told) << c.name;
    }
  }
}

TEST_F(cReadingTest, ADocumentThatCannotBeOpenedSaysErrorAndReadsNothing)
{
  cSynthFileDb reader;
  EXPECT_EQ(reader.play("/Internal Card/RUNTIME/CONVERTED/missing.db", 0, 7), ePlayError);
  EXPECT_EQ(heard(), Ids{"ERROR"});
  // SQLite creates a missing database when it is opened with the default flags, so a failed play
  // must also leave no new file behind.
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/CONVERTED/missing.db"));
}

TEST_F(cReadingTest, AKeyEndsReadingAfterTheSentenceWithItsResult)
{
  const struct {
    int key;
    int result;
  } cases[] = {
      {eScanJoystickLeft, ePlayKeyPrevious},    {eScanJoystickRight, ePlayKeyNext},
      {eScanSetBookmark, ePlayKeySetBookmark},  {eScanJoystickUp, ePlayKeyUp},
      {eScanJoystickDown, ePlayKeyDown},        {eScanJumpCancel, ePlayKeyJumpCancel},
      {eScanJumpRepeat, ePlayKeyJumpRepeat},    {eScanStop, ePlayStop},
      {eScanForceStop, ePlayStop},              {eScanPlay, ePlayKeyPlay},
      {eScanFuncSleep, ePlayKeySleep},          {eScanContextMenu, ePlayKeyMenu},
      {eScanFuncJoystickLeft, ePlayKeyGoBegin}, {eScanContextHelp, ePlayKeyHelp},
      {eScanKbdHelp, cSynthFileDb::kKbdHelp},
  };
  for (const auto& c : cases) {
    kbd_init();
    // The key is already waiting when play() starts, so no second thread is needed, and the
    // sentence is still spoken once before the key takes effect.
    kbd_replace_pending_key(c.key);
    cSynthFileDb reader;
    EXPECT_EQ(reader.play(kDbPath, kSecond, 7), c.result) << kbd_key_name(c.key);
    // The position stays on the sentence just read, not on the one after it, so the caller can act
    // on the place the listener heard.
    EXPECT_EQ(reader.offset(), kSecond) << kbd_key_name(c.key);
    // Reading takes the key off the queue; otherwise the caller would meet it a second time after
    // already getting its result.
    EXPECT_EQ(kbd_pending_key(), eScanNone) << kbd_key_name(c.key);
    EXPECT_EQ(sentencesHeard(), Ids{kSecondText}) << kbd_key_name(c.key);
  }
}

TEST_F(cReadingTest, IgnoredAndUnknownKeysLetReadingGoOn)
{
  // eScanAny in the ignore list covers every key, so even Stop lets reading run to the end. A key
  // that is neither ignored nor tied to a result costs a repeat of the sentence: the second is
  // heard twice, then the third.
  const struct {
    const char* name;
    std::vector<int> ignore;
    int key;
    Ids sentences;
  } cases[] = {
      {"an ignored key", {eScanPlay}, eScanPlay, {kSecondText, kThirdText}},
      {"any key ignored", {eScanAny}, eScanStop, {kSecondText, kThirdText}},
      {"a key without a result reads the sentence again", {}, eScanForward,
       {kSecondText, kSecondText, kThirdText}},
  };
  for (const auto& c : cases) {
    kbd_init();
    kbd_replace_pending_key(c.key);
    cSynthFileDb reader;
    // ignoreKeys() gives access to the reader's own list, which has to be filled before play().
    reader.ignoreKeys() = c.ignore;
    EXPECT_EQ(reader.play(kDbPath, kSecond, 7), ePlayFragmentCompleted) << c.name;
    EXPECT_EQ(sentencesHeard(), c.sentences) << c.name;
  }
}

TEST_F(cReadingTest, TheSleepKeyGivesTheStatusReportAndTheSentenceIsReadAgain)
{
  kbd_replace_pending_key(eScanSleep);
  cSynthFileDb reader;
  EXPECT_EQ(reader.play(kDbPath, kThird, 7), ePlayFragmentCompleted);
  const Ids items = heard();
  // At least three items: the sentence, one or more from the report, and the sentence again.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items.front(), kThirdText);
  EXPECT_EQ(items.back(), kThirdText);
  for (size_t i = 1; i + 1 < items.size(); ++i) EXPECT_NE(items[i], kThirdText) << "the report comes between";
}

TEST_F(cReadingTest, HoldingAJoystickKeySkimsTwoWordsASentence)
{
  // Skimming says the first two words of a sentence without its full stop, so the second loses its
  // third word and the one-word third stays whole. Backwards it walks from the last sentence to
  // the first and ends at offset 0.
  const struct {
    const char* name;
    uint16_t word;
    int32_t start;
    Ids sentences;
    int32_t offset;
  } cases[] = {
      {"forward", KBD_BIT_JOYSTICK_RIGHT, 0,
       {"text:Первое предложение", "text:Второе предложение", "text:Третье"}, kThird},
      {"backward", KBD_BIT_JOYSTICK_LEFT, cSynthFileDb::kLastSentence,
       {"text:Третье", "text:Второе предложение", "text:Первое предложение"}, 0},
  };
  for (const auto& c : cases) {
    kbd_init();
    cScriptedKeys keys;
    keys.press(c.word);
    keys.ticks(5);
    // The hold must count as a rewind before play() starts, or the first sentence could be read in
    // full.
    ASSERT_TRUE(scripted_wait_until([] { return kbd_get_rewind_ms() != 0; })) << c.name;
    cSynthFileDb reader;
    // Without this the press itself would end reading with the previous or next result.
    reader.ignoreKeys() = {eScanJoystickLeft, eScanJoystickRight};
    EXPECT_EQ(reader.play(kDbPath, c.start, cSynthFileDb::kModeSkim), ePlayFragmentCompleted) << c.name;
    EXPECT_EQ(sentencesHeard(), c.sentences) << c.name;
    EXPECT_EQ(reader.offset(), c.offset) << c.name;
    // Released only after play() has returned, since the skim lasts only as long as the key is
    // held.
    keys.release();
  }
}

TEST_F(cReadingTest, TheSentenceWhereTheSkimEndedIsSkipped)
{
  cScriptedKeys keys;
  keys.press(KBD_BIT_JOYSTICK_RIGHT);
  keys.ticks(5);
  keys.release();
  keys.ticks(1);
  // The hold is over before reading begins, yet the skim mode still passes over the sentence at
  // the start offset, and the later ones are read in full.
  ASSERT_EQ(kbd_rewind_direction(), 0);
  cSynthFileDb reader;
  reader.ignoreKeys() = {eScanJoystickRight};
  EXPECT_EQ(reader.play(kDbPath, 0, cSynthFileDb::kModeSkim), ePlayFragmentCompleted);
  EXPECT_EQ(sentencesHeard(), (Ids{kSecondText, kThirdText}));

  // Outside the skim mode the hold means nothing to reading.
  keys.press(KBD_BIT_JOYSTICK_RIGHT);
  keys.ticks(5);
  ASSERT_TRUE(scripted_wait_until([] { return kbd_get_rewind_ms() != 0; }));
  cSynthFileDb plain;
  plain.ignoreKeys() = {eScanJoystickRight};
  EXPECT_EQ(plain.play(kDbPath, kThird, 7), ePlayFragmentCompleted);
  // The full stop shows the sentence was read in full; a skim would have given it without one. The
  // key is still down here, and the fixture's destructor releases it.
  EXPECT_EQ(sentencesHeard(), Ids{kThirdText});
}

TEST_F(cReadingTest, ADatabaseErrorBetweenSentencesEndsReadingAndKeepsThePosition)
{
  // The third sentence's row raises an error when it is read, as a damaged file does.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(m_root.hostPath(kDbPath).c_str(), &db), SQLITE_OK);
  // A view takes the table's name, so the reader's queries run unchanged. For id 3 it asks for the
  // absolute value of the smallest 64-bit integer, which SQLite refuses as an overflow; the other
  // rows give their stored text.
  ASSERT_EQ(sqlite3_exec(db,
                         "ALTER TABLE sentences RENAME TO stored;"
                         "CREATE VIEW sentences AS SELECT id, CASE WHEN id = 3 THEN "
                         "abs(-9223372036854775807 - 1) ELSE text END AS text, p, section, "
                         "section_depth, offset FROM stored;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  cSynthFileDb reader;
  EXPECT_EQ(reader.play(kDbPath, 0, 7), ePlayFragmentCompleted);
  // The play result is the same as for a normal end, so only readFailed() tells the two apart.
  EXPECT_TRUE(reader.readFailed());
  EXPECT_EQ(reader.offset(), kSecond);
  EXPECT_EQ(sentencesHeard(), (Ids{kFirstText, kSecondText}));
}

TEST_F(cReadingTest, RemoteButtonsOfAHeadsetEndReadingOnTheBluetoothBoard)
{
  cJournal journal;
  cFakeBoard board(journal);
  // eScanAny stands for no button here.
  int pendingButton = eScanAny;
  PlayerHooks hooks;
  // The exchange hands a button out once and answers eScanAny from then on, so one press is not
  // seen twice.
  hooks.remoteButton = [&pendingButton] { return std::exchange(pendingButton, static_cast<int>(eScanAny)); };
  player_hooks().install(hooks);
  // Only board kind 2 listens to the buttons: 'K' ends reading there and is passed over on kind 1.
  // 'A' has no result even on kind 2, so the sentence completes normally.
  const struct {
    int kind;
    int button;
    int result;
  } cases[] = {
      {2, 'D', ePlayKeyPlay},    {2, 'E', ePlayStop},
      {2, 'F', ePlayStop},       {2, 'K', ePlayRemoteKeyK},
      {2, 'L', ePlayRemoteKeyL}, {2, 'A', ePlayFragmentCompleted},
      {1, 'K', ePlayFragmentCompleted},
  };
  for (const auto& c : cases) {
    board.kind = c.kind;
    pendingButton = c.button;
    cSynthFileDb reader;
    EXPECT_EQ(reader.play(kDbPath, kThird, 7), c.result) << static_cast<char>(c.button) << " on kind " << c.kind;
  }
  // The installed hook refers to the local pendingButton, so it must be gone before this function
  // returns.
  player_hooks().install({});
}

TEST_F(cReadingTest, ALockedKeyboardDoesNotStopReading)
{
  g_kbd_locked = true;
  kbd_replace_pending_key(eScanStop);
  cSynthFileDb reader;
  EXPECT_EQ(reader.play(kDbPath, kSecond, 7), ePlayFragmentCompleted);
  // Stop has no result while the keyboard is locked, but it still makes the reader say the
  // sentence again.
  EXPECT_EQ(sentencesHeard(), (Ids{kSecondText, kSecondText, kThirdText}));
  EXPECT_TRUE(g_kbd_locked);
  // The lock is a global that would carry over into later tests. The checks above are EXPECTs, so
  // a failure in them still reaches this line.
  g_kbd_locked = false;
}

TEST_F(cReadingTest, OnlyASentenceWithNothingSayableIsReadAsUnreadable)
{
  // A snowman among words is dropped and the blanks on both sides stay, hence the double blank. A
  // sentence of nothing else is replaced by a spoken notice. The combining accent vanishes inside
  // its word, and U+2217 is read by name.
  writeDocument({{"Знак \u2603 снеговика. "}, {"\u2603\u2603 "}, {"Уда\u0301р \u2217 дальше."}});
  cSynthFileDb reader;
  EXPECT_EQ(reader.play(kDbPath, 0, 7), ePlayFragmentCompleted);
  EXPECT_EQ(sentencesHeard(), (Ids{"text:Знак  снеговика.", "text:Нечитаемые символы в строке",
                                   "text:Удар звездочка дальше."}));
}
