// The spoken manual and the keyboard help as the running program gives them, from the help
// databases the build ships.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace e2e_steps;

TEST(Help, ContextHelpInStandbyReadsTheManualWhoseKeysActInItAlone)
{
  cVocamorProcess vocamor;
  // The synthesiser's narrator, so that the transcript shows the sentences' texts.
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"narrator_select", 0}}));
  ASSERT_TRUE(vocamor.tap(kContextHelp));
  ASSERT_TRUE(vocamor.speaks({"MSGID_LOUD_HELP", "text Джойстик вправо"}));
  // Pressed while a sentence is spoken, Down and Up change the manual's step and say the
  // sentence again; standby's mode stays as it was.
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_NE(vocamor.spoken("MSGID_PASS_BY_SENTENCE"), "");
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_NE(vocamor.spoken("MSGID_PASS_BY_CHAPTERS"), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_LOUD_HELP_EXIT"), "");
  // The title is the announcement's alone, not the manual's first sentence too.
  const std::vector<std::string>& said = vocamor.transcript.consumed();
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& line) { return line.rfind("text Руководство пользователя", 0) == 0; }),
            0);
  ASSERT_TRUE(vocamor.tap("stop"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_BOOKS"}));
}

TEST(Help, FunctionHeldFiveSecondsDescribesTheKeysPressedNext)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_EQ(vocamor.control.command("hold function 5500"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_KEYBOARD_HELP_ENTER"), "");
  // Play is described, not done. Keys count once the greeting has been spoken out, which the
  // transcript does not show, so Play is pressed until it is described. A busy machine may
  // describe an earlier press late, after the next was sent: the description then comes once
  // more, and the next press may cut the one before it short.
  std::string described;
  for (int attempt = 0; attempt < 20 && described.empty(); ++attempt) {
    ASSERT_TRUE(vocamor.tap("play"));
    described = vocamor.spoken("MSGID_BUTTON_PLAY", std::chrono::milliseconds(1000));
  }
  ASSERT_NE(described, "");
  for (std::string line = vocamor.nextSpoken(); line.rfind("MSGID_KH_", 0) != 0; line = vocamor.nextSpoken())
    ASSERT_EQ(line.rfind("MSGID_BUTTON_PLAY", 0), 0u) << "spoken \"" << line << "\" where MSGID_KH_ was expected";
  // Function held again is described and ends the keyboard help.
  ASSERT_EQ(vocamor.control.command("hold function 5500"), "OK");
  EXPECT_NE(vocamor.spoken("MSGID_BUTTON_FUNCTION"), "");
}
