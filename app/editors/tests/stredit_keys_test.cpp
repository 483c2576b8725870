// The text editor driven by keys: walking the grids with wrap-round, the buffer's limits,
// capitals, the alphabet keys in number mode, deleting and reading back, and what leaving
// restores.
#include "app/editors/stredit.h"
#include "app/editors/tests/editor_fixture.h"
#include "app/hooks/help_context.h"
#include "app/keyboard/cPlayerEvents.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

class StreditKeys : public cEditorTest {
protected:
  // Starts the editor on `text` and waits until it has named its alphabet (and so has dropped
  // the key that opened it).
  std::unique_ptr<cEditorThread<int>> start(wchar_t* text, size_t capacity, int alphabet, bool numberMode = false)
  {
    // The lambda copies the pointer, not the text, so the buffer has to outlive the editor. The
    // tests declare the buffer first, which makes the editor's destructor run, and its thread end,
    // before the buffer goes.
    auto editor = std::make_unique<cEditorThread<int>>(
        m_keys, [=] { return stredit(text, capacity, alphabet, numberMode); });
    // Cuts the six characters of "MSGID_", which heard() puts in front again. The alphabet must be
    // a valid one, as its name would otherwise be null.
    EXPECT_TRUE(heard(std::string(stredit_alphabet_name(alphabet)).substr(6)));
    return editor;
  }

  // Leaves the editor with Stop and checks that it returned 1.
  void stop(cEditorThread<int>& editor)
  {
    key(kStop);
    // A failure here leaves this helper before result(), which would block on an editor that is
    // still running. The editor's destructor then goes on pressing Stop.
    ASSERT_TRUE(editor.returned());
    EXPECT_EQ(editor.result(), 1);
  }
};

}  // namespace

// Latin has 27 used cells in 6 columns, so the first column is cells 0, 6, 12, 18 and 24. Another
// step down would be 30, beyond the last cell, and goes to 0.
TEST_F(StreditKeys, JoystickWrapsToTheFirstCellAndBackToTheLast)
{
  wchar_t text[65] = {};
  auto editor = start(text, 65, eAlphabetLatin);
  ASSERT_TRUE(heard("EN_A"));
  // Down walks the first column; below the last row it goes to cell 0, not to the same column.
  for (const char* cell : {"EN_G", "EN_M", "EN_S", "EN_Y", "EN_A"}) {
    key(kDown);
    ASSERT_TRUE(heard(cell)) << cell;
  }
  // Left of cell 0 is cell 26, the space, and right of that is cell 0 again.
  key(kLeft);
  ASSERT_TRUE(heard("SPACE"));
  key(kRight);
  ASSERT_TRUE(heard("EN_A"));
  key(kUp);
  ASSERT_TRUE(heard("SPACE")) << "above row 0 is the last cell";
  stop(*editor);
  EXPECT_EQ(spoken(), (Ids{"LATIN", "EN_A", "EN_G", "EN_M", "EN_S", "EN_Y", "EN_A", "SPACE", "EN_A", "SPACE"}));
  EXPECT_STREQ(text, L"");
}

// The capacity of 65 counts characters, with the terminator among them. Play stops at 63, two
// below the capacity, while the space key may fill the 64th place and leaves the 65th for the
// terminator.
TEST_F(StreditKeys, A130ByteBufferTakes63CharactersByPlayAndA64thOnlyAsASpace)
{
  wchar_t text[66];
  // The array is one character longer than the capacity given to the editor, and the filler in
  // that last element shows whether anything was written past the end.
  std::fill(std::begin(text), std::end(text), L'#');
  text[0] = 0;
  auto editor = start(text, 65, eAlphabetLatin);
  for (int i = 0; i < 63; ++i) key(kPlay);
  key(kPlay);
  ASSERT_TRUE(heardSignal()) << "the 64th Play";
  key(kFunction | kPlay);
  ASSERT_TRUE(heardSignal()) << "the 64th FuncPlay";
  key(kSetBookmark);
  ASSERT_TRUE(heard("SPACE"));
  // The buffer is full now. This press gives neither a spoken space nor a signal, so there is
  // nothing to wait for, and the last three ids checked below prove the silence.
  key(kSetBookmark);
  stop(*editor);
  const Ids heardAll = spoken();
  EXPECT_EQ(Ids(heardAll.end() - 3, heardAll.end()), (Ids{"signal 4", "signal 4", "SPACE"}))
      << "the space at the limit is silent";
  EXPECT_EQ(std::wstring(text), std::wstring(63, L'a') + L" ");
  EXPECT_EQ(text[65], L'#') << "nothing written past the buffer";
}

// The editor opens on cell 0, so no cursor move is needed. Digits and symbols have one form and
// give the same character twice.
TEST_F(StreditKeys, FuncPlayInsertsTheCapitalPlayTheSmallLetter)
{
  const struct {
    int alphabet;
    const wchar_t* text;  // FuncPlay, then Play, on cell 0
  } cases[] = {
      {eAlphabetLatin, L"Aa"}, {eAlphabetCyrillic, L"Аа"}, {eAlphabetKazakh, L"Аа"},
      {eAlphabetDigits, L"11"}, {eAlphabetSymbols, L".."},
  };
  for (const auto& c : cases) {
    wchar_t text[20] = {};
    auto editor = start(text, 20, c.alphabet);
    key(kFunction | kPlay);
    key(kPlay);
    stop(*editor);
    EXPECT_STREQ(text, c.text) << c.alphabet;
  }
}

TEST_F(StreditKeys, NumberModeKeepsTheDigitsAndRefusesTheAlphabetAndSpaceKeys)
{
  std::mutex lock;
  std::vector<std::string> contexts;
  // The hook holds references to the lock and the list and may be called on the editor's thread,
  // so it takes the lock for each entry.
  help_context_hooks().install({[&](const char* context, const char*) {
                                  std::lock_guard<std::mutex> guard(lock);
                                  contexts.push_back(context);
                                },
                                {}});
  wchar_t text[20] = {};
  {
    auto editor = start(text, 20, eAlphabetDigits, true);
    // In number mode these three keys have to give the signal and leave both the alphabet and the
    // text as they were.
    for (uint16_t word : {uint16_t(kFunction | kUp), uint16_t(kFunction | kDown), kSetBookmark}) {
      key(word);
      ASSERT_TRUE(heardSignal()) << word;
    }
    key(kPlay);
    ASSERT_TRUE(heard("INSERTING"));
    stop(*editor);
  }
  EXPECT_STREQ(text, L"1");
  const Ids numberMode = spoken();
  for (const char* name : {"CYRILLIC", "LATIN", "SYMBOLS", "KAZAKH_ALPHABET"}) {
    EXPECT_EQ(std::count(numberMode.begin(), numberMode.end(), name), 0) << name;
  }

  // Without number mode the digits change to the next and previous alphabets; a space is
  // still refused there.
  {
    // The text still holds the 1 from the first editor. Up from the digits leads to the symbols,
    // down leads back and then on to Latin.
    auto editor = start(text, 20, eAlphabetDigits, false);
    key(kSetBookmark);
    ASSERT_TRUE(heardSignal());
    key(kFunction | kUp);
    ASSERT_TRUE(heard("SYMBOLS"));
    key(kFunction | kDown);
    ASSERT_TRUE(heard("DIGITS"));
    key(kFunction | kDown);
    ASSERT_TRUE(heard("LATIN"));
    stop(*editor);
  }
  // Takes the hook out before the locals it refers to go out of scope. Both editors have returned
  // by now, so the list can be read without the lock.
  help_context_hooks().install({});
  EXPECT_EQ(contexts, (std::vector<std::string>{"CTXID_NUMEDITOR", "CTXID_TEXTEDITOR"}));
}

// Down from Cyrillic, the first alphabet, wraps to Kazakh, the last, and up wraps back. The cursor
// moved to the second Cyrillic letter must survive the visit, which the inserted letter confirms.
TEST_F(StreditKeys, AlphabetKeysCycleThroughAllFiveEachWithItsOwnCursor)
{
  wchar_t text[20] = {};
  auto editor = start(text, 20, eAlphabetCyrillic);
  key(kRight);
  ASSERT_TRUE(heard("RU_Be"));
  key(kFunction | kDown);
  ASSERT_TRUE(heard("KAZAKH_ALPHABET"));
  key(kFunction | kUp);
  ASSERT_TRUE(heard("CYRILLIC"));
  ASSERT_TRUE(heard("RU_Be")) << "the Cyrillic cursor was kept";
  key(kPlay);
  ASSERT_TRUE(heard("INSERTING"));
  stop(*editor);
  EXPECT_STREQ(text, L"б");
}

// The chord is pressed and held, not sent through key(), which would let go as soon as it was
// taken. The first deletion removes the c, and holding on then clears the remaining "ab".
TEST_F(StreditKeys, FunctionJoystickLeftHeldThreeSecondsClearsTheLine)
{
  wchar_t text[20] = L"abc";
  auto editor = start(text, 20, eAlphabetLatin);
  m_keys.press(kFunction | kLeft);
  ASSERT_TRUE(heard("REMOVE_CHAR"));
  ASSERT_TRUE(heard("EN_C"));
  // The hold is measured from the tick marked at the deletion. Ticks sent before that mark would
  // not count towards it, so the test waits for the log line first.
  ASSERT_TRUE(scripted_wait_until([this] { return m_log.contains("stredit: deletion at tick"); }));
  m_keys.ticks(30);
  ASSERT_TRUE(heard("LINE_DELETING"));
  m_keys.release();
  stop(*editor);
  EXPECT_STREQ(text, L"");
}

TEST_F(StreditKeys, ReleasingAfterADeletionKeepsTheRestOfTheLine)
{
  wchar_t text[20] = L"abc";
  auto editor = start(text, 20, eAlphabetLatin);
  key(kFunction | kLeft);
  ASSERT_TRUE(heard("EN_C"));
  // Waits until the editor has noticed the release. Ticks sent earlier could pass for a key still
  // held and clear the line.
  ASSERT_TRUE(scripted_wait_until([this] { return m_log.contains("stredit: line deletion cancelled"); }));
  m_keys.ticks(30);
  // Hearing B now shows that the 30 ticks left "ab" in place.
  key(kFunction | kLeft);
  ASSERT_TRUE(heard("EN_B"));
  key(kFunction | kLeft);
  ASSERT_TRUE(heard("EN_A"));
  key(kFunction | kLeft);
  ASSERT_TRUE(heardSignal()) << "nothing left to delete";
  stop(*editor);
  EXPECT_STREQ(text, L"");
  const Ids heardAll = spoken();
  EXPECT_EQ(std::count(heardAll.begin(), heardAll.end(), "LINE_DELETING"), 0);
}

TEST_F(StreditKeys, LockReadsTheTextBackThenNamesAlphabetAndCellAgain)
{
  wchar_t empty[20] = {};
  {
    auto editor = start(empty, 20, eAlphabetLatin);
    key(kLock);
    ASSERT_TRUE(heard("EMPTY_INPUT"));
    stop(*editor);
  }
  // Drops the ids of the first editor, so that the comparison at the end sees the second one
  // alone.
  spoken();
  wchar_t text[20] = L"ab";
  auto editor = start(text, 20, eAlphabetLatin);
  // The cell under the cursor is also an A. It has to be waited for before Lock, or it would be
  // taken for the first letter read back.
  ASSERT_TRUE(heard("EN_A"));
  key(kLock);
  ASSERT_TRUE(heard("EN_A"));
  ASSERT_TRUE(heard("EN_B"));
  ASSERT_TRUE(heard("LATIN"));
  ASSERT_TRUE(heard("EN_A"));
  stop(*editor);
  EXPECT_EQ(spoken(), (Ids{"LATIN", "EN_A", "EN_A", "EN_B", "LATIN", "EN_A"}));
  EXPECT_STREQ(text, L"ab");
}

// Leaving sets the flag by the board and does not put back the earlier value: it is true before
// both rounds, yet ends false for board 100 and true for 320.
TEST_F(StreditKeys, LeavingSetsTheBluetoothKeyByBoardKind)
{
  for (short board : {short(100), short(320)}) {
    scriptedBoardNumber() = board;
    // Takes the board control down and brings it up again as the fixture does, so that the round
    // runs with the number just set.
    cBoardCtl::getInstance(false);
    cBoardCtl::resetForTest();
    cBoardCtl::getInstance(true);
    g_bt_off_key_enabled = true;
    wchar_t text[20] = {};
    auto editor = start(text, 20, eAlphabetLatin);
    EXPECT_FALSE(g_bt_off_key_enabled.load()) << "FuncJoystickDown changes the alphabet while editing";
    stop(*editor);
    EXPECT_EQ(g_bt_off_key_enabled.load(), board == 320) << board;
  }
}

TEST_F(StreditKeys, APlayerEventEndsTheEditorKeepingTheText)
{
  wchar_t text[20] = {};
  auto editor = start(text, 20, eAlphabetLatin);
  key(kPlay);
  ASSERT_TRUE(heard("INSERTING"));
  // No Stop is pressed. The event alone has to end the editor, with the same result of 1 and the
  // inserted letter kept.
  cPlayerEvents::getInstance().triggerAlarm();
  ASSERT_TRUE(editor->returned());
  EXPECT_EQ(editor->result(), 1);
  EXPECT_STREQ(text, L"a");
}

TEST_F(StreditKeys, OtherKeysGiveTheErrorSignalAndBadArgumentsDoNotEdit)
{
  wchar_t text[20] = {};
  {
    auto editor = start(text, 20, eAlphabetLatin);
    for (uint16_t word : {KBD_BIT_SLEEP, KBD_BIT_FORWARD, KBD_BIT_JUMP_CANCEL}) {
      key(word);
      ASSERT_TRUE(heardSignal()) << word;
    }
    stop(*editor);
  }
  // These calls run on the test's own thread without keys, so they have to return 0 before any
  // input is awaited.
  EXPECT_EQ(stredit(nullptr, 20, eAlphabetLatin, false), 0);
  EXPECT_EQ(stredit(text, 0, eAlphabetLatin, false), 0);
  EXPECT_EQ(stredit(text, 20, 5, false), 0);
  EXPECT_EQ(stredit(text, 20, -1, false), 0);
}

// The fourth character gives way to the terminator, leaving "xyz". For a capacity of 4 Play stops
// at 2 characters, so 3 are already too many for it.
TEST_F(StreditKeys, AnUnterminatedBufferIsCutToItsCapacity)
{
  wchar_t text[4] = {L'x', L'y', L'z', L'w'};
  auto editor = start(text, 4, eAlphabetLatin);
  key(kPlay);
  ASSERT_TRUE(heardSignal()) << "already at the insert limit";
  stop(*editor);
  EXPECT_STREQ(text, L"xyz");
}
