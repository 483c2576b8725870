// A loud rewind belongs to the reading it was started in: once its key is released, or that
// reading stops, no other reading behaves as if it still ran. A DAISY book read after a loud
// rewind in a talking book ends as any book ends, and the talking book still names its number.
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

const std::string kDaisyFolder = "/External Card/DAISY/short";
const std::string kTalkingFolder = "/External Card/Books";
const std::string kTalkingName = "Tale";
constexpr auto kToTheEnd = std::chrono::seconds(60);

// Three short clips in one audio file: the book reads to its end within the test.
cDaisyBookMaker::Options shortDaisy()
{
  cDaisyBookMaker::Options options;
  options.version = cDaisyBookMaker::eDaisy202;
  options.title = "Short";
  options.author = "Anna Lebedeva";
  options.clips = 3;
  options.clipMs = 2000;
  options.audioFiles = 1;
  options.headings = cDaisyBookMaker::spreadHeadings(3, 1, {1});
  return options;
}

// Fragments long enough that a rewind step lands inside the first one.
cBookvaneMaker::Options talking()
{
  cBookvaneMaker::Options options;
  options.name = kTalkingName;
  options.marker = cBookvaneMaker::eMarkerUtf8;
  options.title = "Колобок";
  options.author = "Народная сказка";
  options.fragments = 2;
  options.fragmentMs = 60000;
  return options;
}

std::string fragmentPrefix(int number)
{
  return "file " + kTalkingFolder + "/" + kTalkingName + "/0" + std::to_string(number) + ".mp3 from ";
}

class LoudRewindCarry : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 0}}, "MSGID_MODE_BOOKS"));
    ASSERT_TRUE(m_vocamor.insertCard());
    cDaisyBookMaker::write(m_vocamor.root.hostPath(kDaisyFolder), shortDaisy());
    cBookvaneMaker::write(m_vocamor.root.hostPath(kTalkingFolder), talking());
  }

  // Plays the talking book, holds JoystickRight at the loud-rewind level and stops.
  void loudRewindInTheTalkingBook()
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken(fragmentPrefix(1) + "0 ms"), "");
    for (const char* level : {"MSGID_PASS_BY_FRAGMENTS", "MSGID_LOUDREWIND"}) {
      ASSERT_TRUE(m_vocamor.tap("down"));
      ASSERT_NE(m_vocamor.spoken(level), "");
    }
    // Held, the key jumps ahead while the fragment plays on.
    ASSERT_EQ(m_vocamor.control.command("hold right 1500"), "OK");
    ASSERT_NE(m_vocamor.spoken("file " + kTalkingFolder + "/"), "");
    ASSERT_TRUE(m_vocamor.tap("stop"));
    ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  }

  cVocamorProcess m_vocamor;
};

}  // namespace

TEST_F(LoudRewindCarry, ADaisyBookReadAfterALoudRewindInATalkingBookEndsAsABookEnds)
{
  ASSERT_NO_FATAL_FAILURE(loudRewindInTheTalkingBook());

  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_INTERNET"), "");
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_DAISY"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("file " + kDaisyFolder + "/"), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED", kToTheEnd), "") << "the book's end was not reached";
}

TEST_F(LoudRewindCarry, TheTalkingBookStillNamesItsNumberAfterALoudRewind)
{
  ASSERT_NO_FATAL_FAILURE(loudRewindInTheTalkingBook());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentPrefix(1)), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_FRAGMENTS"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  // Play while playing tells the position: the book's number, then the fragment's.
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOK"), "");
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_1_1", "MSGID_FRAGMENT", "MSGID_1_1"}));
}
