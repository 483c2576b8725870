// The spoken manual and the keyboard help as the running program gives them, from the help
// databases the build ships.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ContextHelp is Function with JumpCancel.
constexpr const char kContextHelp[] = "function+jumpcancel";

}  // namespace

TEST(Help, ContextHelpInStandbyReadsTheManualAndAKeyEndsIt)
{
  cVocamorProcess vocamor;
  // The synthesiser's narrator, so that the transcript shows the sentences' texts.
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"narrator_select", 0}}));
  ASSERT_TRUE(vocamor.tap(kContextHelp));
  EXPECT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP", "text Руководство пользователя.", "text Джойстик вправо"}));
  // The key ends the reading and is then the main cycle's own.
  ASSERT_TRUE(vocamor.tap("stop"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP_EXIT", "MSGID_MODE_BOOKS"}));
}

TEST(Help, TheNarratorsRecordingsOfTheManualArePlayed)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"narrator_select", 1}}));
  ASSERT_TRUE(vocamor.tap(kContextHelp));
  EXPECT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP", "clip", "clip"}));
}
