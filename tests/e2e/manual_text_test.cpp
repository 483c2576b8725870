// The spoken manual read by the narrator's recordings: each recorded sentence reaches the
// transcript with its text, as a recorded message does, so that a reader of the transcript or the
// simulator's terminal can follow it.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

using namespace e2e_steps;

TEST(ManualText, TheRecordedSentencesOfTheManualShowTheirText)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"narrator_select", 1}}));
  ASSERT_TRUE(vocamor.tap(kContextHelp));
  EXPECT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP", "clip Джойстик вправо и влево переходят вперёд и назад"}));
  ASSERT_TRUE(vocamor.tap("stop"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP_EXIT"}));
}
