// What the text-document reader says about where it stands: the document's name, its folder
// and medium, and how far into the text the position lies.
#include "books/docdb/tests/docdb_reader_fixture.h"

#include "sound/docread/cSynthFileDb.h"
#include "testsupport/cScriptedKeys.h"

#include <cstdint>
#include <string>

namespace {

using namespace docdb_test;
using spoken_test::Ids;

// Each test writes a document, opens and converts it, and then compares what the reader says with
// a list of ids. The conversion has to come first, because the percent is worked out from the
// converted database and is left out when that file is missing.
class cDocSpeechTest : public cDocReaderTest {
protected:
  cDocSpeechTest() { known({"FILE", "ROOT_FOLDER", "MEDIA_USB", "0", "50", "PERCENT1", "PERCENT2", "PERCENT3"}); }

  // Opens the disk's first document and converts it.
  void openConverted(cBookDocDb& reader)
  {
    open(reader);
    ASSERT_EQ(reader.prepareDocument(false), 1);
    newLines();
  }

  // Half way through the converted text, as the document reader measures it.
  static int32_t halfWay()
  {
    // Needs a converted document, since the path is built from the guid of the top stack element.
    // The added one makes up for the halving rounding down: a last offset of 101 gives 51, past
    // the middle at 50.5, where 50 would fall short of it.
    return cSynthFileDb().getLastOffset(cBookDocDb::convertedDbPath(top().guid_)) / 2 + 1;
  }
};

TEST_F(cDocSpeechTest, ThePositionSaysTheFileOrWhereItLiesAndHowFarIn)
{
  writeDocument("Sea/book.txt", russianText(2, 3));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  top().offset_ = halfWay();
  // Levels 0 and 1 name the file, 2 the folder with the percent, and 3 and 4 put the medium in
  // front. spoken() shows a name as plain "text", so this table can't tell a folder from a file.
  const struct {
    int level;
    Ids spoken;
  } cases[] = {
      {0, {"FILE", "text"}},
      {1, {"FILE", "text"}},
      {2, {"text", "50", "PERCENT3"}},
      {3, {"MEDIA_USB", "text", "50", "PERCENT3"}},
      {4, {"MEDIA_USB", "text", "50", "PERCENT3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reader.sayPositionInfo(c.level), 1) << c.level;
    EXPECT_EQ(spoken(), c.spoken) << c.level;
  }
  // heard() keeps the words after "text:", which settles that level 2 says the folder and level 1
  // the document.
  reader.sayPositionInfo(2);
  const Ids heardFolder = heard();
  ASSERT_FALSE(heardFolder.empty());
  EXPECT_EQ(heardFolder[0], "text:Sea");
  reader.sayPositionInfo(1);
  const Ids heardFile = heard();
  ASSERT_EQ(heardFile.size(), 2u);
  // rfind from position 0 tests for a prefix, so whatever follows "book" in the spoken name is
  // left open.
  EXPECT_EQ(heardFile[1].rfind("text:book", 0), 0u) << heardFile[1];
}

TEST_F(cDocSpeechTest, AtTheRootTheRootIsSaidAndAnUnknownPositionHasNoPercent)
{
  writeDocument("book.txt", russianText(2, 3));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  EXPECT_EQ(reader.sayPositionInfo(2), 1);
  EXPECT_EQ(spoken(), (Ids{"ROOT_FOLDER", "0", "PERCENT3"}));

  // Without an identity, or with a start still to be resolved, there is no percent to say.
  top().offset_ = cSynthFileDb::kLastSentence;
  EXPECT_EQ(reader.sayPositionInfo(3), 1);
  EXPECT_EQ(spoken(), (Ids{"MEDIA_USB", "ROOT_FOLDER"}));
  // The offset goes back to a valid one first, so the empty guid alone accounts for the missing
  // percent.
  top().offset_ = 0;
  top().guid_.clear();
  EXPECT_EQ(reader.sayPositionInfo(2), 1);
  EXPECT_EQ(spoken(), (Ids{"ROOT_FOLDER"}));
}

TEST_F(cDocSpeechTest, AConvertedDocumentThatIsGoneLeavesOutThePercent)
{
  writeDocument("book.txt", russianText(2, 3));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  m_root.remove(cBookDocDb::convertedDbPath(top().guid_));
  EXPECT_EQ(reader.sayPositionInfo(2), 1);
  EXPECT_EQ(spoken(), (Ids{"ROOT_FOLDER"}));
}

TEST_F(cDocSpeechTest, NothingIsSaidWhileAJoystickStepIsHeld)
{
  writeDocument("book.txt", russianText(2, 3));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  cScriptedKeys keys;
  for (const uint16_t key : {KBD_BIT_JOYSTICK_RIGHT, KBD_BIT_JOYSTICK_LEFT}) {
    keys.press(key);
    for (const int level : {1, 2, 4}) {
      // The call still returns 1 while it stays silent, so the result doesn't tell whether
      // anything was said.
      EXPECT_EQ(reader.sayPositionInfo(level), 1) << level;
      EXPECT_EQ(spoken(), Ids{}) << level;
    }
    keys.release();
    // Clears the mailbox so that a key left pending by this round doesn't carry over into the
    // next.
    kbd_take_pending_key();
  }
  keys.press(KBD_BIT_JOYSTICK_UP);
  EXPECT_EQ(reader.sayPositionInfo(1), 1);
  EXPECT_EQ(spoken(), (Ids{"FILE", "text"})) << "other held keys do not silence it";
  keys.release();
  kbd_take_pending_key();
}

TEST_F(cDocSpeechTest, TheCurrentItemIsTheFolderAtTheFolderLevelAndTheDocumentElsewhere)
{
  const struct {
    const char* path;
    int level;
    Ids heard;
  } cases[] = {
      {"Sea/Ships/book.txt", cBookDocDb::ePassByFolders, {"FILE", "text:Ships"}},
      {"book.txt", cBookDocDb::ePassByFolders, {"ROOT_FOLDER"}},
  };
  for (const auto& c : cases) {
    writeDocument(c.path, russianText(1, 2));
    cBookDocDb reader;
    ASSERT_NO_FATAL_FAILURE(openConverted(reader));
    ASSERT_EQ(top().path_.substr(top().path_.size() - 8), "book.txt");
    reader.setPassBy(c.level);
    EXPECT_EQ(reader.sayCurrentItem(1), 1) << c.path;
    EXPECT_EQ(heard(), c.heard) << c.path;
    // The document and its stack entry both go before the next round, so that the next reader
    // finds only its own document.
    m_root.remove(std::string(kDisk) + "/" + c.path);
    cStackMp3Doc::instance().clear();
  }
  writeDocument("Sea/book.txt", russianText(1, 2));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  for (const int level : {cBookDocDb::ePassByMedia, cBookDocDb::ePassByFiles, cBookDocDb::ePassBySentences,
                          cBookDocDb::ePassByPhonetic}) {
    reader.setPassBy(level);
    EXPECT_EQ(reader.sayCurrentItem(0), 1) << level;
    const Ids said = heard();
    ASSERT_EQ(said.size(), 2u) << level;
    EXPECT_EQ(said[0], "FILE") << level;
    EXPECT_EQ(said[1].rfind("text:book", 0), 0u) << said[1];
  }
}

TEST_F(cDocSpeechTest, TheFolderNameIsTheLastPartOfTheDocumentsFolder)
{
  writeDocument("Sea/Ships/book.txt", russianText(1, 2));
  cBookDocDb reader;
  ASSERT_NO_FATAL_FAILURE(openConverted(reader));
  EXPECT_EQ(reader.sayFolderName(), 1);
  EXPECT_EQ(heard(), (Ids{"FILE", "text:Ships"}));
  // Only the path on the stack changes, not the disk: the folder name is taken from the current
  // location.
  top().path_ = "book.txt";
  EXPECT_EQ(reader.sayFolderName(), 1);
  EXPECT_EQ(heard(), (Ids{"ROOT_FOLDER"}));
}

}  // namespace
