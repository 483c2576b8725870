// The idle sleep of the running program: after `sleep_after` seconds without a key the board
// is put to sleep through the bridge, and a key wakes it back into standby.
#include "tests/e2e/cVocamorProcess.h"

#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <string>

TEST(IdleSleep, IdleBoardSleepsAndAKeyWakesIt)
{
  cVocamorProcess vocamor;
  // 15 s of idle (the shortest sleep time) pass in under 2 s of host time.
  vocamor.setTimeScale(10);
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}, {"sleep_after", 15}}));

  ASSERT_TRUE(vocamor.control.waitEvent("sleep", 30000));
  const auto wakeLog = [&vocamor] { return vocamor.root.readFile("/Internal Card/RUNTIME/LOGS/wake.log"); };
  EXPECT_NE(wakeLog().find("call api.powerSleep()"), std::string::npos);

  // The key that wakes the board is not lost: it is answered from standby.
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(scripted_wait_until([&] { return wakeLog().find("player woke complete") != std::string::npos; },
                                  std::chrono::seconds(30)))
      << wakeLog();
  EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_PLAYER"}));
  EXPECT_EQ(vocamor.setting("play_mode"), "1");
}
