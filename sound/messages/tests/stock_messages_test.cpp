// Stock reports, quantities and the signal substitution of the abbreviated voicing scheme, as
// the transcript shows them spoken.
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/tests/spoken_fixture.h"

#include "testsupport/cLogCapture.h"

#include <functional>

using namespace spoken_test;

namespace {

// Needs no fixture: signal_for_message reads just its constant table, not the scheme, the settings
// or BASS. "MSGID_NEXT_BOOK2" and "MSGID_PLA" are one character longer and shorter than listed
// ids, and prove that whole ids are compared.
TEST(SignalSubstitution, TheTableNamesTheSignalOfEachReplacedPrompt)
{
  const struct {
    const char* msgid;
    int signal;
  } cases[] = {
      {"MSGID_PLAY", 5},         {"MSGID_LOW_BAT", 2},       {"MSGID_NEXT_FILE", 3},    {"MSGID_NEXT_FOLDER", 3},
      {"MSGID_NEXT_SENTENCE", 3}, {"MSGID_NEXT_BOOK", 3},     {"MSGID_NEXT", 3},         {"MSGID_NEXT_HEADING", 3},
      {"MSGID_NEXT_PAGE", 3},    {"MSGID_NEXT_PHRASE", 3},   {"MSGID_NEXT_GROUP", 3},   {"MSGID_PREV_FILE", 6},
      {"MSGID_PREV_FOLDER", 3},  {"MSGID_PREV_SENTENCE", 6}, {"MSGID_PREV_BOOK", 6},    {"MSGID_FIRST_FILE", 6},
      {"MSGID_FILE_BEGIN", 6},   {"MSGID_FRAGMENT_START", 6}, {"MSGID_BOOK_START", 6},  {"MSGID_FIRST_BOOK", 6},
      {"MSGID_PREV_HEADING", 6}, {"MSGID_PREV_PAGE", 6},     {"MSGID_PREV_PHRASE", 6},  {"MSGID_PREV_GROUP", 6},
      {"MSGID_JUMP_CANCEL", 11}, {"MSGID_JUMP_REPEAT", 7},   {"MSGID_STOP", 8},         {"MSGID_DONE", 0},
      {"MSGID_NEXT_BOOK2", 0},   {"MSGID_PLA", 0},           {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(signal_for_message(c.msgid), c.signal) << (c.msgid ? c.msgid : "null");
}

TEST_F(cSpokenTest, OnlyTheAbbreviatedSchemeReplacesPromptsBySounds)
{
  known({"NEXT_BOOK", "LOW_BAT", "PLAY", "DONE"});
  // The result is 0 when the signal took the prompt's place and 1 when the prompt went to speech.
  // Scheme 3 still speaks here, because IsReplacedBySignal tests for scheme 2 alone; a caller that
  // wants silence under scheme 3 has to check for it itself.
  const struct {
    int scheme;
    const char* msgid;
    int result;
    Ids spoken;
  } cases[] = {
      {2, "MSGID_NEXT_BOOK", 0, {"signal 3"}},
      {2, "MSGID_PREV_FOLDER", 0, {"signal 3"}},
      {2, "MSGID_PLAY", 0, {"signal 5"}},
      {2, "MSGID_JUMP_CANCEL", 0, {"signal 11"}},
      {2, "MSGID_LOW_BAT", 1, {"LOW_BAT"}},  // its signal has no sound
      {2, "MSGID_DONE", 1, {"DONE"}},
      {0, "MSGID_NEXT_BOOK", 1, {"NEXT_BOOK"}},
      {1, "MSGID_PLAY", 1, {"PLAY"}},
      {3, "MSGID_NEXT_BOOK", 1, {"NEXT_BOOK"}},
  };
  for (const auto& c : cases) {
    g_aloud_scheme = c.scheme;
    EXPECT_EQ(SayMessageOrSignal(c.msgid, true), c.result) << c.scheme << " " << c.msgid;
    // Reading the transcript here also uses up its lines, so the next case starts from an empty
    // list.
    EXPECT_EQ(spoken(), c.spoken) << c.scheme << " " << c.msgid;
  }
}

// One report with the scheme to set before it and the items it should leave in the transcript. The
// call is wrapped in a lambda so that reports with different parameters fit one table, and so that
// a case can check the return value as well.
struct sReportCase {
  const char* name;
  int scheme;
  std::function<void()> report;
  Ids spoken;
};

TEST_F(cSpokenTest, StockReportsFollowTheVoicingScheme)
{
  known({"PLAY", "STOP", "DONE", "KEYBOARD_BLOCKED", "KEYBOARD_UNLOCKED", "WILLBE", "ERROR", "CANCELLED_1",
         "NO_CONNECTION", "PAGE_NOT_FOUND", "INTERNAL_SERVER_ERROR"});
  // AloudPlay(true) keeps silent under scheme 3, while AloudPlay(false) speaks even there; under
  // scheme 2 both give signal 5. The keyboard and "done" prompts have no row in the signal table,
  // so scheme 2 leaves them spoken.
  const sReportCase cases[] = {
      {"keyboard blocked under 2", 2, [] { AloudKeyboardBlocked(); }, {"KEYBOARD_BLOCKED"}},
      {"keyboard unlocked under 3", 3, [] { AloudKeyboardUnlocked(); }, {"KEYBOARD_UNLOCKED"}},
      {"done under 2", 2, [] { AloudDone(); }, {"DONE"}},
      {"play(true) under 2", 2, [] { AloudPlay(true); }, {"signal 5"}},
      {"play(true) under 3", 3, [] { AloudPlay(true); }, {}},
      {"play(true) under 0", 0, [] { AloudPlay(true); }, {"PLAY"}},
      {"play(false) under 3", 3, [] { AloudPlay(false); }, {"PLAY"}},
      {"play(false) under 2", 2, [] { AloudPlay(false); }, {"signal 5"}},
      {"stop(true) under 2", 2, [] { EXPECT_EQ(AloudStop(true), 0); }, {"signal 8"}},
      {"stop(true) under 1", 1, [] { EXPECT_EQ(AloudStop(true), 0); }, {"STOP"}},
      {"stop(false) under 3", 3, [] { EXPECT_EQ(AloudStop(false), 0); }, {"STOP"}},
      {"will be", 0, [] { AloudWillBe("MSGID_DONE"); }, {"WILLBE", "silence", "DONE"}},
      {"error", 0, [] { AloudError(); }, {"ERROR"}},
      {"cancelled", 0, [] { AloudCancelled(); }, {"CANCELLED_1"}},
      {"no connection", 2, [] { AloudNoConnection(); }, {"NO_CONNECTION"}},
      {"http 404", 0, [] { EXPECT_EQ(AloudHttpError(404), 0); }, {"PAGE_NOT_FOUND"}},
      {"http 500", 0, [] { EXPECT_EQ(AloudHttpError(500), 0); }, {"INTERNAL_SERVER_ERROR"}},
      {"message", 0, [] { EXPECT_EQ(AloudMessage("MSGID_DONE"), 1); }, {"DONE"}},
  };
  for (const sReportCase& c : cases) {
    g_aloud_scheme = c.scheme;
    c.report();
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

TEST_F(cSpokenTest, HttpErrorsWithoutAPromptAreSpokenAsText)
{
  // 418 has no prompt of its own and gets a general text ending in the code, while 403 below has a
  // fixed text without a number. newLines() is used because spoken() would reduce both to "text".
  AloudHttpError(418);
  // "text Ошибка сервера номер 418"
  EXPECT_EQ(newLines(), (std::vector<std::string>{"text \xd0\x9e\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0 "
                                                  "\xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80\xd0\xb0 "
                                                  "\xd0\xbd\xd0\xbe\xd0\xbc\xd0\xb5\xd1\x80 418"}));
  AloudHttpError(403);
  // "text Доступ запрещён"
  EXPECT_EQ(newLines(), (std::vector<std::string>{"text \xd0\x94\xd0\xbe\xd1\x81\xd1\x82\xd1\x83\xd0\xbf "
                                                  "\xd0\xb7\xd0\xb0\xd0\xbf\xd1\x80\xd0\xb5\xd1\x89\xd1\x91\xd0\xbd"}));
}

TEST_F(cSpokenTest, ErrorReportsWithNumbersTraceUnexpectedCodes)
{
  known({"INTERNAL_F", "ERROR", "BAD_BOOK_FORMAT", "CARD_ERROR", "5", "3", "7", "20", "1_1", "1_2"});
  {
    // Each block has its own capture, so the assertion logged for code 5 is not mistaken for one
    // from code 3. The spoken words have the same form for both codes; the log alone tells them
    // apart.
    cLogCapture log;
    AloudInternalError(5);
    EXPECT_EQ(spoken(), (Ids{"INTERNAL_F", "ERROR", "5"}));
    EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at"));
  }
  {
    cLogCapture log;
    AloudInternalError(3);
    EXPECT_EQ(spoken(), (Ids{"INTERNAL_F", "ERROR", "3"}));
    EXPECT_FALSE(log.contains("SDLOG_ASSERT failed at"));
  }
  {
    cLogCapture log;
    AloudCardError();
    EXPECT_EQ(spoken(), (Ids{"CARD_ERROR"}));
    EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at"));
  }
  // The internal error ends in "1_2" for 21, while the book format report below ends in "1_1" for
  // the same number, so the two reports ask for different forms of the number.
  AloudInternalError(21);
  EXPECT_EQ(spoken(), (Ids{"INTERNAL_F", "ERROR", "20", "1_2"}));
  // A second number of 0 is left out of the report; 21 is spoken after the first.
  AloudBadBookFormat(7, 0);
  EXPECT_EQ(spoken(), (Ids{"BAD_BOOK_FORMAT", "7"}));
  AloudBadBookFormat(7, 21);
  EXPECT_EQ(spoken(), (Ids{"BAD_BOOK_FORMAT", "7", "20", "1_1"}));
}

TEST_F(cSpokenTest, QuantitiesAreSpokenWithTheirUnits)
{
  // A zero total gives 0 percent instead of a division by zero, and 300 of 100 is held at 100. The
  // 64-bit case would overflow if the part were first multiplied by 100; 75 is expected. Sizes are
  // split at 1024 KB, with the megabyte as the largest unit: 5 << 30 KB is 5242880 MB and 0 KB.
  // The unit's form follows the number, not just its last digit: 22 takes "MEGABYTE2", but 12
  // takes "MEGABYTE1".
  const sReportCase cases[] = {
      {"percent 5/0", 0, [] { AloudPercent(5, 0); }, {"0", "PERCENT3"}},
      {"percent 300/100", 0, [] { AloudPercent(300, 100); }, {"100", "PERCENT3"}},
      {"percent 1/3", 0, [] { AloudPercent(1, 3); }, {"30", "3", "PERCENT2"}},
      {"percent of 64-bit sizes", 0, [] { AloudPercent(3ull << 60, 4ull << 60); }, {"70", "5", "PERCENT3"}},
      {"size 1023", 0, [] { AloudSizeKb(1023); }, {"1000_1", "20", "3", "KYLOBYTE2"}},
      {"size 1024", 0, [] { AloudSizeKb(1024); }, {"1_1", "MEGABYTE1", "0", "KYLOBYTE1"}},
      {"size 12 MB", 0, [] { AloudSizeKb(12 * 1024); }, {"12", "MEGABYTE1", "0", "KYLOBYTE1"}},
      {"size 22 MB", 0, [] { AloudSizeKb(22 * 1024); }, {"20", "2_1", "MEGABYTE2", "0", "KYLOBYTE1"}},
      {"size 5 TB", 0, [] { AloudSizeKb(5ull << 30); },
       {"5", "1000000_3", "200", "40", "2_2", "1000_2", "800", "80", "MEGABYTE1", "0", "KYLOBYTE1"}},
      {"hours 21", 0, [] { EXPECT_EQ(AloudHours(21), 0); }, {"20", "1_1", "HOUR_1"}},
      {"hours 12", 0, [] { AloudHours(12); }, {"12", "HOUR_3"}},
      {"minutes 3", 0, [] { AloudMinutes(3); }, {"3", "MIN_2"}},
      {"minutes 21", 0, [] { AloudMinutes(21); }, {"20", "1_2", "MIN_1"}},
      {"seconds 0", 0, [] { AloudSeconds(0); }, {"0", "SEC_3"}},
      {"number", 0, [] { AloudNumber(2000, 1); }, {"2_2", "1000_2"}},
      {"medium", 0, [] { EXPECT_EQ(AloudMediaName(2), 1); }, {"MEDIA_USB"}},
      {"record folder", 0, [] { EXPECT_EQ(AloudRecFolderName(1), 1); }, {"RECFOLDER_VOICE"}},
      {"record folder 7", 0, [] { EXPECT_EQ(AloudRecFolderName(7), 1); }, {}},
  };
  for (const sReportCase& c : cases) known(c.spoken);
  // The scheme field is not applied in this loop; the rows hold 0, which the fixture has already
  // set.
  for (const sReportCase& c : cases) {
    c.report();
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

TEST_F(cSpokenTest, AnUnknownMediumLogsAnAssertionAndSaysNothing)
{
  cLogCapture log;
  // The result is 1 even for an unknown medium, so a caller cannot learn from it that nothing was
  // said.
  EXPECT_EQ(AloudMediaName(9), 1);
  EXPECT_EQ(spoken(), Ids{});
  // The text is matched with its source name and number, so a change to either in the logged line
  // fails this test.
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at .\\cComplexPhrase(1764): '0'"));
}

TEST_F(cSpokenTest, FreeSpaceNamesTheInternalCardsRoom)
{
  known({"FREE_SPACE"});
  AloudFreeSpace();
  const Ids said = spoken();
  // The shortest report is the heading, one number word and the unit. The check also has to stop
  // the test, since front() and back() are undefined on an empty list.
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(said.front(), "FREE_SPACE");
  // The amount depends on the host's disk, so either form of the kilobyte word is accepted.
  EXPECT_TRUE(said.back() == "KYLOBYTE1" || said.back() == "KYLOBYTE2") << said.back();
}

}  // namespace

// The same word goes in as Windows-1251 bytes and as UTF-8, and both must reach the transcript as
// the same UTF-8 line.
TEST_F(cSpokenTest, TextsOfBothCodePagesAreSpokenAlike)
{
  EXPECT_EQ(SayTextCp1251("\xcf\xf0\xe8\xe2\xe5\xf2"), 1);
  EXPECT_EQ(SayTextUtf8("Привет"), 1);
  EXPECT_EQ(newLines(), (std::vector<std::string>{"text Привет", "text Привет"}));
}

TEST_F(cSpokenTest, AFileNameIsSaidAfterTheWordFileAndAnEmptyOneNotAtAll)
{
  known({"FILE"});
  cLogCapture log;
  // An empty name returns 1 like a spoken one, and not even the word for a file is said.
  EXPECT_EQ(AloudFileName("", 0), 1);
  EXPECT_EQ(newLines(), std::vector<std::string>{});
  EXPECT_EQ(AloudFileName("7.MP3", 1), 1);
  // The row's own text follows the id, and the name arrives with its digit, dot and letters turned
  // into words. Lines are compared exactly, so the double blanks in the text count.
  EXPECT_EQ(newLines(), (std::vector<std::string>{"MSGID_FILE \xd0\xb0", "text  семь точка  эм пи три"}));
  EXPECT_TRUE(log.contains("Aloud file name: '7.MP3'"));
}
