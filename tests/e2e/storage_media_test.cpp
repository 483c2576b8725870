// The storage media as the running program meets them: the record folders of older versions
// merged at start, and a card taken out and put back through the simulated slot.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

using namespace e2e_steps;

TEST(StorageMedia, OldRecordFoldersAreMergedBeforeTheProgramIsReady)
{
  cVocamorProcess vocamor;
  vocamor.root.writeFile(kRecords + "$VRNOTES/NTS00001.mp3", "note");
  vocamor.root.writeFile(kRecords + "$VRREC/Запись 00002.mp3", "dictation");
  // A recording of the current folder under the name a merged one would take stays whole.
  vocamor.root.writeFile(kRecords + "$VRREC/VRC00005.mp3", "old");
  vocamor.root.writeFile(kRecords + "Записи диктофона/VRC10005.mp3", "current");
  ASSERT_TRUE(vocamor.startInAdvancedControl());

  EXPECT_EQ(vocamor.root.readFile(kRecords + "Короткие заметки/NTS10001.mp3"), "note");
  EXPECT_FALSE(vocamor.root.exists(kRecords + "$VRNOTES"));
  EXPECT_EQ(vocamor.root.readFile(kRecords + "Записи диктофона/Запись 00002.mp3"), "dictation");
  EXPECT_EQ(vocamor.root.readFile(kRecords + "Записи диктофона/VRC10005.mp3"), "current");
  EXPECT_EQ(vocamor.root.readFile(kRecords + "$VRREC/VRC00005.mp3"), "old");
}

TEST(StorageMedia, ACardTakenOutIsUnreachableUntilItComesBack)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_EQ(vocamor.control.command("card insert"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_SD_INSERTED"), "");
  vocamor.root.writeFile("/External Card/Books/chapter.mp3", "audio");

  ASSERT_EQ(vocamor.control.command("card remove"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_SD_REMOVED"), "");
  EXPECT_FALSE(vocamor.root.exists("/External Card/Books/chapter.mp3"));

  ASSERT_EQ(vocamor.control.command("card insert"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_SD_INSERTED"), "");
  EXPECT_EQ(vocamor.root.readFile("/External Card/Books/chapter.mp3"), "audio");
}
