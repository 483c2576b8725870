// The update from the external card: which files on the card count as an upgrade or a
// downgrade for the board, the question before a downgrade and its registry record, and the
// restart through "startup.exe": the exit request, on which the program's shutdown ends the
// process with exit code 1.
#include "app/update/tests/update_fixture.h"

#include "app/hooks/close_request.h"
#include "app/log/sdlog.h"
#include "app/main/startup.h"
#include "app/update/update_actions.h"
#include "app/update/update_card.h"
#include "platform/registry/registry.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace update_test;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// The registry's AllowDowngrade value; -1 when it is not there.
long allowDowngradeValue()
{
  // An absent key, an absent value and a value of another type all give -1, so the tests read -1
  // as "no permission recorded".
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\Update", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  const LONG result = RegQueryValueEx(key, L"AllowDowngrade", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD ? long(value) : -1;
}

// In a death test's child: the log goes to standard error, and at the exit the registry
// value is written there too, so that the parent's matcher sees what the child did.
void reportToStderr()
{
  // Both lambdas capture nothing, which std::atexit requires of its handler, since it takes a
  // plain function pointer. The handler runs on a normal exit, so it reports the registry as the
  // child leaves it.
  sdlog_set_sink([](int, const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); });
  std::atexit([] { std::fprintf(stderr, "registry AllowDowngrade=%ld\n", allowDowngradeValue()); });
}

class CardUpdate : public cUpdateTest {
protected:
  // In this style the child process starts the test program anew and runs the test from its
  // beginning, so the fixture and the card's files are set up again in the child.
  CardUpdate() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  void card(const std::string& name, const std::string& bytes) { m_root.writeFile("/External Card/" + name, bytes); }

  // For tests in which the board's version text can be read; a failed scan is reported here and
  // the result is still returned.
  ExternalUpdateScan scan()
  {
    ExternalUpdateScan result;
    EXPECT_TRUE(ScanExternalUpdateFiles(result));
    return result;
  }
};

// The version on the card equals the current one, 4901, which pins down that equality counts as an
// upgrade and leads to no question.
TEST_F(CardUpdate, APackageOfTheInstalledVersionAsksForTheRestart)
{
  card("ce_u4901.ver", words({4901}));
  EXPECT_EQ(ServiceRenewFirmware(), 0);
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdStartup));
  EXPECT_EQ(spoken(), (Ids{"CHECK_UPDATES", "REBOOT_SCHEDULED"}));
  EXPECT_TRUE(m_log.contains("UpdateExternalVersionScan: CAB candidate 4901 >= current 4901 (/External Card/ce_u4901.ver)"));
  EXPECT_EQ(allowDowngradeValue(), -1) << "an upgrade needs no permission";
}

TEST_F(CardUpdate, TheRequestedRestartEndsTheProgramThroughStartup)
{
  card("ce_u4901.ver", words({4901}));
  // The block runs in the child. If the restart is not requested, or shutdown_and_end returns, the
  // child leaves with 99 and the check for exit code 1 fails. The texts are matched against what
  // the child wrote to standard error.
  EXPECT_EXIT(
      {
        reportToStderr();
        // What the main cycle does once the menu has closed on the exit request.
        if (ServiceRenewFirmware() == 0 && eCloseAppCmd == eCloseAppCmdStartup) shutdown_and_end();
        std::exit(99);
      },
      ::testing::ExitedWithCode(1),
      AllOf(HasSubstr("CAB candidate 4901 >= current 4901"), HasSubstr("restart through startup.exe requested"),
            HasSubstr("registry AllowDowngrade=-1")));
}

// An image file starts with two words, the board and the version. Both versions, 10 and 11, lie
// below the current 12, so the downgrade question is asked, and the log names the higher one as
// best.
TEST_F(CardUpdate, OlderImagesOnlyAskAndYesRecordsThePermissionAndAsksForTheRestart)
{
  card("301i0010.bin", words({301, 10}));
  card("301i0011.bin", words({301, 11}));
  // The Play key answers yes. The result is 0 as for an upgrade, but here the permission must be
  // in the registry as well.
  EXPECT_EQ(answering(KBD_BIT_PLAY, [] { return ServiceRenewFirmware(); }), 0);
  EXPECT_EQ(spoken(), (Ids{"CHECK_UPDATES", "WILLBE", "silence", "UPDATE_FIRWARE_DOWNGRADE", "silence",
                           "CONFIRM_PLEASE", "REBOOT_SCHEDULED"}));
  EXPECT_EQ(allowDowngradeValue(), 1);
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdStartup));
  EXPECT_TRUE(m_log.contains("ServiceRenewFirmware: only downgrade files found, best version=11"));
}

// The Stop key answers no: the result is 1, and neither the registry nor the close command may
// have changed.
TEST_F(CardUpdate, OlderImagesAnsweredNoReturnToTheMenu)
{
  card("301i0011.bin", words({301, 11}));
  EXPECT_EQ(answering(KBD_BIT_STOP, [] { return ServiceRenewFirmware(); }), 1);
  EXPECT_EQ(spoken(), (Ids{"CHECK_UPDATES", "WILLBE", "silence", "UPDATE_FIRWARE_DOWNGRADE", "silence",
                           "CONFIRM_PLEASE", "CANCELLED_1"}));
  EXPECT_EQ(allowDowngradeValue(), -1);
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdNone));
}

TEST_F(CardUpdate, NothingOnTheCardIsSaidAndNothingRestarts)
{
  card("readme.txt", "not an update");
  m_root.makeDir("/External Card/ce_u4902.ver");  // a folder of a package's name is no package
  EXPECT_EQ(ServiceRenewFirmware(), 1);
  EXPECT_EQ(spoken(), (Ids{"CHECK_UPDATES", "UPDATE_NOT_FOUND"}));
  EXPECT_TRUE(m_log.contains("ServiceRenewFirmware: no suitable update files found on external card"));
}

TEST_F(CardUpdate, AnUnreadableVersionTextIsAnUnknownError)
{
  // The texts after the first have too few fields or a field beyond 16 bits: 70000 in the first
  // place, 65536, one more than fits, in the third.
  for (const char* version : {"", "301.12", "70000.12.4901.1", "301.12.65536.1"}) {
    SCOPED_TRACE(version);
    setBoard(version, 301);
    // A newer package lies on the card, so only the version text can be the reason for the error.
    card("ce_u4902.ver", words({4902}));
    EXPECT_EQ(ServiceRenewFirmware(), 1);
    EXPECT_EQ(spoken(), (Ids{"UNKNOWN_ERROR"}));
  }
  EXPECT_TRUE(m_log.contains("ScanExternalUpdateFiles: userGetver() failed"));
  EXPECT_TRUE(m_log.contains("ScanExternalUpdateFiles: bad userGetver() string '70000.12.4901.1'"));
}

// The name and the first word inside are checked separately. Version 13 passes both; version 14
// has a fitting name but holds board 300, so it is skipped with a log line; version 15 is passed
// over by its name and leaves no trace in the log.
TEST_F(CardUpdate, ABoard320TakesImagesNamedForBoard301AndSkipsOtherBoardWords)
{
  setBoard("320.12.4901.1234567890123", 320);
  card("301i0013.bin", words({301, 13}));
  card("301i0014.bin", words({300, 14}));
  card("320i0015.bin", words({320, 15}));  // not the name a 320 board looks for
  const ExternalUpdateScan result = scan();
  EXPECT_EQ(result.currentBoard, 320);
  EXPECT_EQ(result.imageFileBoard, 301);
  EXPECT_TRUE(result.upgradeFound);
  EXPECT_FALSE(result.downgradeFound);
  EXPECT_TRUE(m_log.contains("current hard=320 image_file_hard=301 image=12 cab=4901"));
  EXPECT_TRUE(m_log.contains("image candidate 13 >= current 12 (/External Card/301i0013.bin)"));
  EXPECT_TRUE(m_log.contains("ScanExternalUpdateFiles: skip image for hard 300, expected image hard 301, current "
                             "hard 320 (/External Card/301i0014.bin)"));
  EXPECT_FALSE(m_log.contains("320i0015"));
}

TEST_F(CardUpdate, ImageFileBoardsOfEachBoard)
{
  // The last row holds boards that map to themselves. Each lies next to a number that maps to 301,
  // such as 303 beside 302, so a condition that is too wide shows up here.
  const struct {
    uint16_t board;
    uint16_t fileBoard;
  } cases[] = {{300, 301}, {301, 301}, {302, 301}, {320, 301}, {1302, 301}, {3102, 301},
               {303, 303}, {299, 299}, {321, 321}, {1303, 1303}};
  for (const auto& c : cases) EXPECT_EQ(update_image_file_board(c.board), c.fileBoard) << c.board;
}

TEST_F(CardUpdate, SbImagesAreReadFromWellFormedNamesOnly)
{
  // The files are empty, so the version can come only from the four digits after the "i": "0013"
  // is 13, above the current 12. The extension is accepted in either case, the "i" only in lower
  // case.
  const struct {
    const char* name;
    bool upgrade;
    bool downgrade;
  } cases[] = {
      {"301i0013.sb", true, false}, {"301i0012.SB", true, false}, {"301i0011.sb", false, true},
      {"301i00a3.sb", false, false},   // a letter among the version digits
      {"301i00133.sb", false, false},  // 12 characters
      {"301I0013.sb", false, false},   // the "i" is part of the form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's file, which would otherwise be found by this scan too.
    m_root.remove("/External Card");
    card(c.name, "");
    const ExternalUpdateScan result = scan();
    EXPECT_EQ(result.upgradeFound, c.upgrade);
    EXPECT_EQ(result.downgradeFound, c.downgrade);
  }
  EXPECT_TRUE(m_log.contains("UpdateExternalVersionScan: image-sb downgrade candidate 11 < current 12 "
                             "(/External Card/301i0011.sb)"));
}

// The version is read from a package's content and not from its name: ce_u0002.ver holds 4900.
// Packages and images share one best value, so 4900 wins over 4800 and over image version 9.
TEST_F(CardUpdate, TheBestDowngradeIsTheHighestVersionBelowTheCurrentOne)
{
  card("ce_u0001.ver", words({4800}));
  card("ce_u0002.ver", words({4900}));
  card("301i0009.bin", words({301, 9}));
  card("ce_u0003.ver", "\x01");  // too short to hold a version
  const ExternalUpdateScan result = scan();
  EXPECT_FALSE(result.upgradeFound);
  EXPECT_TRUE(result.downgradeFound);
  EXPECT_EQ(result.bestDowngrade, 4900);
  // The read itself succeeded (ok=1), but one byte is less than a version word, so the file is no
  // candidate.
  EXPECT_TRUE(m_log.contains("ReadUpdateVersionWords: ReadFile(/External Card/ce_u0003.ver) failed: ok=1 bytes=1"));
}

// Passing null for the second word asks for the first one only. A file of two or three bytes
// satisfies that call and fails the one for both words, yet logs nothing; the failure is logged
// only when even the first word is incomplete.
TEST_F(CardUpdate, VersionWordsNeedTwoBytesForOneWordAndFourForTwo)
{
  const struct {
    const char* what;
    std::string bytes;
    bool oneWord;   // ReadUpdateVersionWords for the first word only
    bool twoWords;  // for both
    bool logged;    // whether a failure is logged
  } cases[] = {
      {"empty", "", false, false, true},
      {"one byte", "\x05", false, false, true},
      {"two bytes", words({0x1234}), true, false, false},
      {"three bytes", words({0x1234}) + "\x01", true, false, false},
      {"four bytes", words({0x1234, 0xabcd}), true, true, false},
      {"longer", words({0x1234, 0xabcd, 7}), true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a failure logged by an earlier case would satisfy the check at the end of this
    // one.
    m_log.clear();
    card("version.bin", c.bytes);
    const std::string path = "/External Card/version.bin";
    uint16_t first = 0;
    uint16_t second = 0;
    EXPECT_EQ(ReadUpdateVersionWords(path.c_str(), &first, nullptr), c.oneWord);
    if (c.oneWord) {
      EXPECT_EQ(first, 0x1234);
    }
    EXPECT_EQ(ReadUpdateVersionWords(path.c_str(), &first, &second), c.twoWords);
    if (c.twoWords) {
      EXPECT_EQ(second, 0xabcd);
    }
    EXPECT_EQ(m_log.contains("ReadUpdateVersionWords: ReadFile("), c.logged);
  }
  uint16_t first = 0;
  EXPECT_FALSE(ReadUpdateVersionWords("/External Card/missing.ver", &first, nullptr));
  // Error 2 is the Windows code for a file that was not found.
  EXPECT_TRUE(m_log.contains("ReadUpdateVersionWords: CreateFile(/External Card/missing.ver) failed: 2"));
}

TEST_F(CardUpdate, TheDowngradePermissionIsKeptInTheRegistryFile)
{
  EXPECT_EQ(allowDowngradeValue(), -1);
  EXPECT_TRUE(SetUpdateDowngradeAllowedValue());
  EXPECT_EQ(allowDowngradeValue(), 1);
  // Reads the file on the host directly, which shows that the value was written out and is not
  // just held in memory.
  std::ifstream file(m_root.hostPath("/Windows/registry.ini"));
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("AllowDowngrade"));
  EXPECT_TRUE(m_log.contains("SetUpdateDowngradeAllowedValue: update downgrade flag set to 1"));
}

// True keeps the menu open. The newer package 4902 would allow an update, so it is the Stop answer
// that prevents the restart, and the question is the one for an upgrade.
TEST_F(CardUpdate, TheMenuActionAsksFirstAndStaysInTheMenu)
{
  card("ce_u4902.ver", words({4902}));
  EXPECT_TRUE(answering(KBD_BIT_STOP, [] { return UpdateFirmwareAction(0, nullptr); }));
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "UPDATE_FIRWARE", "silence", "CONFIRM_PLEASE", "CANCELLED_1"}));
}

// False closes the menu, after which the main cycle can act on the requested close command. The
// empty .sb file is enough, as its version 13 stands in its name.
TEST_F(CardUpdate, TheMenuActionClosesTheMenuForTheRestart)
{
  card("301i0013.sb", "");
  EXPECT_FALSE(answering(KBD_BIT_PLAY, [] { return UpdateFirmwareAction(0, nullptr); }));
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdStartup));
  EXPECT_TRUE(m_log.contains("image-sb candidate 13 >= current 12"));
}

}  // namespace
