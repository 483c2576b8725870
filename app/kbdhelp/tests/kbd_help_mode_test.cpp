// The keyboard-help mode run as the main cycle runs it: on the main thread's stand-in, with
// keys pressed through the keyboard layer and what was heard read back from the transcript.
// It ends when Function is held for 50 ticks (5 s), after that press itself was described.
#include "app/kbdhelp/tests/kbdhelp_fixture.h"

#include "testsupport/cTranscriptReader.h"

#include <chrono>
#include <future>

using namespace kbdhelp_test;

namespace {

class KbdHelpMode : public cKbdHelpTest {
protected:
  ~KbdHelpMode() override
  {
    // A failed test must not leave the mode waiting for keys.
    if (m_done.valid() && m_done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_FUNCTION);
      m_keys.ticks(50);
      m_keys.release();
      m_keys.ticks(1);
      m_done.wait();
    }
  }

  // Starts the mode on its own thread and waits until it takes keys.
  void start(bool preNavigation)
  {
    m_done = std::async(std::launch::async, [preNavigation] {
      KbdHelpContextStack::getInstance().runKeyboardHelp(preNavigation);
    });
    ASSERT_TRUE(scripted_wait_until([] { return g_kbd_help_state.load() == 2; }));
  }

  // Presses and releases `word` and waits until the mode has heard of it.
  void tap(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
    ASSERT_TRUE(scripted_wait_until([] { return g_kbd_help_key.load() == 0; }));
  }

  // Taps `word` and waits for the line that ends its description.
  void describe(uint16_t word, const std::string& lastId)
  {
    tap(word);
    ASSERT_TRUE(m_reader.waitForLine(lastId + " ")) << lastId;
  }

  // Holds Function for 5 s: it is described, then the mode ends.
  void holdFunctionToEnd(const std::string& lastId)
  {
    m_keys.press(KBD_BIT_FUNCTION);
    ASSERT_TRUE(m_reader.waitForLine(lastId + " ")) << lastId;
    m_keys.ticks(50);
    m_keys.release();
    // The tick that sees the release ends the hold, as the running system tick would.
    m_keys.ticks(1);
    ASSERT_EQ(m_done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(g_kbd_help_state.load(), 0);
  }

  std::future<void> m_done;
  cTranscriptReader m_reader{m_transcript};
};

TEST_F(KbdHelpMode, PlayFunctionPlayAreDescribedInTheStandbyContext)
{
  start(false);
  describe(KBD_BIT_PLAY, "MSGID_T_PLAY");
  describe(KBD_BIT_FUNCTION, "MSGID_T_STANDBY_FUNCTION");
  describe(KBD_BIT_PLAY, "MSGID_T_PLAY");
  holdFunctionToEnd("MSGID_T_STANDBY_FUNCTION");

  EXPECT_EQ(spoken(), (Ids{"KEYBOARD_HELP_ENTER", "BUTTON_PLAY", "T_STANDBY_PLAY", "T_PLAY",
                           "BUTTON_FUNCTION", "T_STANDBY_FUNCTION", "BUTTON_PLAY",
                           "T_STANDBY_PLAY", "T_PLAY", "BUTTON_FUNCTION", "T_STANDBY_FUNCTION",
                           "KEYBOARD_HELP_EXIT"}));
}

TEST_F(KbdHelpMode, CombinationsForwardAndBackwardSayNothing)
{
  start(false);
  tap(KBD_BIT_FUNCTION | KBD_BIT_PLAY);
  tap(KBD_BIT_FORWARD);
  tap(KBD_BIT_BACKWARD);
  holdFunctionToEnd("MSGID_T_STANDBY_FUNCTION");

  EXPECT_EQ(spoken(), (Ids{"KEYBOARD_HELP_ENTER", "BUTTON_FUNCTION", "T_STANDBY_FUNCTION",
                           "KEYBOARD_HELP_EXIT"}));
}

TEST_F(KbdHelpMode, KeysAreDescribedForTheTopContextOrPreNavigation)
{
  const struct {
    const char* name;
    bool preNavigation;
    const char* pushed;  // null: nothing pushed
    Ids heard;
  } cases[] = {
      {"menu on top", false, "CTXID_MENU_COMMON",
       {"KEYBOARD_HELP_ENTER", "BUTTON_PLAY", "T_MENU_PLAY", "BUTTON_FUNCTION", "T_A", "", "T_B",
        "KEYBOARD_HELP_EXIT"}},
      {"pre-navigation over the menu", true, "CTXID_MENU_COMMON",
       {"KEYBOARD_HELP_ENTER", "BUTTON_PLAY", "T_PRE_PLAY", "BUTTON_FUNCTION", "DBHELP_ERROR",
        "DB_ERROR", "KEYBOARD_HELP_EXIT"}},
      {"context without a column", false, "CTXID_NUMEDITOR",
       {"KEYBOARD_HELP_ENTER", "BUTTON_PLAY", "DB_ERROR", "BUTTON_FUNCTION", "DB_ERROR",
        "KEYBOARD_HELP_EXIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cKbdHelpContextGuard context(c.pushed, "test");
    start(c.preNavigation);
    describe(KBD_BIT_PLAY, "MSGID_" + c.heard[2]);
    holdFunctionToEnd("MSGID_" + c.heard[c.heard.size() - 2]);
    EXPECT_EQ(spoken(), c.heard);
  }
}

}  // namespace
