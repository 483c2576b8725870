// The menu engine walked by keys: moving among siblings with wrap-round, entering submenus,
// actions, parameter changes committed or cancelled, the time-out and held-key steps.
#include "app/keyboard/cPlayerEvents.h"
#include "app/menus/menu_engine.h"
#include "app/menus/menu_timer.h"
#include "app/menus/settings_params.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/signals/signals.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "testsupport/cLogCapture.h"

#include <algorithm>

using namespace menu_test;

namespace {

// Valid because these tests pass a cCallRecorder as the object of EnterMenu, which hands it on to
// the callbacks.
cCallRecorder& recorder(void* object) { return *static_cast<cCallRecorder*>(object); }

// In the expected lists the reason is 1 after Stop, a time-out or a closing action, and 2 after a
// player event.
void recordCancel(int context, void* object, int reason)
{
  recorder(object).add("cancel " + std::to_string(context) + " " + std::to_string(reason));
}
void recordExit(int context, void* object, MenuElement*)
{
  recorder(object).add("exit " + std::to_string(context));
}
bool actionStays(int context, void* object)
{
  recorder(object).add("play " + std::to_string(context));
  return true;
}
bool actionCloses(int context, void* object)
{
  recorder(object).add("play " + std::to_string(context));
  return false;
}
// Records the bare context, which is how the tests tell a plain step ("1") from an accelerated one
// ("16385").
void recordStep(int context, void* object) { recorder(object).add(std::to_string(context)); }

// The test menu: a root with an action, a submenu with one numeric item, and a list item.
struct cTestMenu {
  // Child lists end with a null pointer. They point at members of this same object, so a copy of
  // the struct would still refer to the original's items. The root and the submenu keep the
  // default type.
  cTestMenu()
  {
    action.m_type = eMenuAction;
    action.m_msg_on_select = "MSGID_MEMORY_USAGE";
    action.m_context = 7;
    action.m_onPressPlayButton = actionStays;
    numeric.m_type = eMenuNumeric;
    numeric.m_msg_on_select = "MSGID_YEAR";
    // The flag and the item's own 1 together make the 16385 seen in the expected calls.
    numeric.m_context = MENU_CTX_ACCELERATE | 1;
    numeric.m_onUp = recordStep;
    numeric.m_onPressPlayButton = actionStays;
    submenu.m_msg_on_select = "MSGID_SET_TIME";
    submenu.m_context = 2;
    submenu.m_children = subChildren;
    submenu.m_onCancel = recordCancel;
    submenu.m_onExit = recordExit;
    // A real settings item: its callbacks work on the settings store and leave no trace in the
    // recorder.
    clicks = settings_param_element("MSGID_CLICK_ON_KBD", eParamKbClicks);
    root.m_children = rootChildren;
    root.m_context = 1;
    root.m_onCancel = recordCancel;
    root.m_onExit = recordExit;
  }
  MenuElement action, numeric, submenu, clicks, root;
  MenuElement* subChildren[2] = {&numeric, nullptr};
  MenuElement* rootChildren[4] = {&action, &submenu, &clicks, nullptr};
};

class cMenuEngineTest : public cMenuTest {
protected:
  cMenuEngineTest()
  {
    known({"MAIN_MENU", "EXIT_MENU", "MEMORY_USAGE", "SET_TIME", "YEAR", "CLICK_ON_KBD",
           "PARAM_CHANGE", "DONE", "ON", "OFF"});
  }

  std::future<int> openMenu()
  {
    // The menu runs alongside the test, which sends keys and later collects the result from the
    // future.
    return run([this] { return EnterMenu(&m_menu.root, &m_calls, true, nullptr, true); });
  }

  // From the first root item into the submenu, whose only item is then announced.
  void enterTimeSubmenu()
  {
    // Each key waits for the announcement before it, so none arrives while the menu is still on
    // the earlier item. A failed ASSERT leaves only this helper, hence ASSERT_NO_FATAL_FAILURE
    // around its calls.
    ASSERT_TRUE(heard("MEMORY_USAGE"));
    key(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(heard("SET_TIME"));
    key(KBD_BIT_JOYSTICK_RIGHT);
    ASSERT_TRUE(heard("YEAR"));
  }

  // A menu of the numeric item alone, opened and its edit begun: the value has been said.
  std::future<int> openNumericEdit()
  {
    // Without the root's callbacks the recorder holds one "play" entry followed by steps only, so
    // the index of a call is the number of its step.
    m_menu.root.m_children = m_numericOnly;
    m_menu.root.m_onCancel = nullptr;
    m_menu.root.m_onExit = nullptr;
    auto result = openMenu();
    EXPECT_TRUE(heard("YEAR"));
    key(KBD_BIT_JOYSTICK_RIGHT);
    EXPECT_TRUE(heard("PARAM_CHANGE"));
    // The value is spoken through the Play callback. Once it is recorded, the edit has begun and
    // keys count as steps.
    EXPECT_TRUE(scripted_wait_until([this] { return m_calls.count() == 1; }));
    return result;
  }

  cTestMenu m_menu;
  cCallRecorder m_calls;
  MenuElement* m_numericOnly[2] = {&m_menu.numeric, nullptr};
};

TEST_F(cMenuEngineTest, JoystickMovesWrapRoundAndLeftLeavesWithOne)
{
  auto result = openMenu();
  ASSERT_TRUE(heard("MAIN_MENU"));
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_DOWN);  // from the first child to the last
  ASSERT_TRUE(heard("CLICK_ON_KBD"));
  key(KBD_BIT_JOYSTICK_UP);  // from the last back to the first
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("SET_TIME"));
  // Leaving by Left returns 1; Stop, time-outs and events return 0 in the tests below.
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_TRUE(heard("EXIT_MENU"));
  // Left from the root is no cancel; the root's exit runs all the same.
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"exit 1"}));
}

TEST_F(cMenuEngineTest, ASingleChildStaysCurrentAndIsAnnouncedAgain)
{
  // This local array must outlive the menu, which is why the test collects the result before it
  // returns.
  MenuElement* only[] = {&m_menu.action, nullptr};
  m_menu.root.m_children = only;
  auto result = openMenu();
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_PLAY);
  // The action speaks nothing, so the recorder is the only sign that it has run.
  ASSERT_TRUE(scripted_wait_until([this] { return m_calls.count() == 1; }));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  // An action that returns true leaves the menu open; it is Stop that then cancels the root.
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"play 7", "cancel 1 1", "exit 1"}));
}

TEST_F(cMenuEngineTest, AFalseActionClosesTheWholeMenu)
{
  m_menu.numeric.m_onPressPlayButton = actionCloses;
  auto result = openMenu();
  ASSERT_NO_FATAL_FAILURE(enterTimeSubmenu());
  m_menu.numeric.m_type = eMenuAction;
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 0);
  // The action's false goes up through the levels: the submenu (context 2) is cancelled and left
  // before the root (context 1).
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"play 16385", "cancel 2 1", "exit 2",
                                                       "cancel 1 1", "exit 1"}));
}

TEST_F(cMenuEngineTest, SilenceEndsEveryLevelAtTheTimeOut)
{
  // Created before the menu opens, so that the very first timer restart is counted.
  cLogCapture log;
  auto result = openMenu();
  ASSERT_NO_FATAL_FAILURE(enterTimeSubmenu());
  // The submenu restarts the timer only once its item has been spoken; ticks counted before
  // that restart would be lost. Restarts: the root's wait, the Up key and the wait after it,
  // the Right key, the submenu's wait.
  ASSERT_TRUE(scripted_wait_until([&log] { return log.count("MenuRestartTimer()") == 5; }));
  // One tick short of 300 s leaves the menu open.
  m_keys.ticks(STD_NAVIGATION_TIMEOUT - 1);
  // A real-time wait to show that nothing happens: the menu must still be running after 300 ms.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  m_keys.ticks(1);
  EXPECT_EQ(finished(result), 0);
  // One time-out ends both levels; the root does not start a new wait of its own.
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"cancel 2 1", "exit 2", "cancel 1 1",
                                                       "exit 1"}));
}

TEST_F(cMenuEngineTest, APlayerEventLeavesEveryLevelWithReasonTwo)
{
  // Lets the edited item report its own cancel too, which comes before those of the submenu and
  // the root.
  m_menu.numeric.m_onCancel = recordCancel;
  const struct {
    const char* name;
    bool inParameter;
    std::vector<std::string> calls;
  } cases[] = {
      {"in a submenu", false, {"cancel 2 2", "exit 2", "cancel 1 2", "exit 1"}},
      {"in a parameter", true, {"play 16385", "cancel 16385 2", "cancel 2 2", "exit 2", "cancel 1 2", "exit 1"}},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case keeps the calls of one menu out of the next one's list.
    cCallRecorder calls;
    auto result = run([this, &calls] { return EnterMenu(&m_menu.root, &calls, true, nullptr, true); });
    ASSERT_NO_FATAL_FAILURE(enterTimeSubmenu()) << c.name;
    if (c.inParameter) {
      key(KBD_BIT_JOYSTICK_RIGHT);
      ASSERT_TRUE(heard("PARAM_CHANGE")) << c.name;
      ASSERT_TRUE(scripted_wait_until([&calls] { return calls.count() == 1; })) << c.name;
    }
    // A pending alarm breaks every key wait of the menu until someone reports it.
    cPlayerEvents::getInstance().triggerAlarm();
    EXPECT_EQ(finished(result), 0) << c.name;
    // Reports the alarm so that the next case's menu can wait for keys again. It comes after the
    // result is in, since all levels must leave while the alarm is still pending.
    cPlayerEvents::getInstance().kbdHook(0, false);
    EXPECT_EQ(calls.calls(), c.calls) << c.name;
  }
}

TEST_F(cMenuEngineTest, ItemsWithoutCallbacksAndHelpWithoutItsSubsystemGiveOnlyTheErrorSignal)
{
  // Only a type and a message are set; empty keeps the default type and has no children.
  MenuElement list, numeric, dynamic, empty;
  list.m_type = eMenuList;
  list.m_msg_on_select = "MSGID_MEMORY_USAGE";
  numeric.m_type = eMenuNumeric;
  numeric.m_msg_on_select = "MSGID_YEAR";
  dynamic.m_type = eMenuDynamic;
  dynamic.m_msg_on_select = "MSGID_SET_TIME";
  empty.m_msg_on_select = "MSGID_CLICK_ON_KBD";
  const uint16_t kContextHelp = KBD_BIT_FUNCTION | KBD_BIT_JUMP_CANCEL;
  const struct {
    const char* name;
    MenuElement* item;
    uint16_t key;
  } cases[] = {
      {"list, Right", &list, KBD_BIT_JOYSTICK_RIGHT},       {"list, Play", &list, KBD_BIT_PLAY},
      {"numeric, Right", &numeric, KBD_BIT_JOYSTICK_RIGHT}, {"numeric, Play", &numeric, KBD_BIT_PLAY},
      {"dynamic, Right", &dynamic, KBD_BIT_JOYSTICK_RIGHT}, {"dynamic, Play", &dynamic, KBD_BIT_PLAY},
      {"empty submenu, Right", &empty, KBD_BIT_JOYSTICK_RIGHT},
      {"ContextHelp", &list, kContextHelp},
  };
  // Left from the root calls no cancel, so with the exit removed too the recorder must stay empty
  // to the end.
  m_menu.root.m_onExit = nullptr;
  for (const auto& c : cases) {
    MenuElement* only[] = {c.item, nullptr};
    m_menu.root.m_children = only;
    auto result = openMenu();
    // Skips the six characters of "MSGID_", as the spoken ids come without them.
    ASSERT_TRUE(heard(std::string(c.item->m_msg_on_select).substr(6))) << c.name;
    // Discards the announcements so far, so the list read below starts with the response to the
    // key.
    spoken();
    key(c.key);
    ASSERT_TRUE(m_reader.waitForLine("signal 4")) << c.name;
    key(KBD_BIT_JOYSTICK_LEFT);
    EXPECT_EQ(finished(result), 1) << c.name << ": the menu stays open";
    ASSERT_TRUE(heard("EXIT_MENU")) << c.name;
    const Ids heardAfter = spoken();
    ASSERT_FALSE(heardAfter.empty()) << c.name;
    // A prefix match, so the signal's line may carry more text after its number. Apart from that
    // line only the farewell may follow: no parameter change and no second announcement.
    EXPECT_EQ(heardAfter.front().rfind("signal 4", 0), 0u) << c.name;
    EXPECT_EQ(std::vector<std::string>(heardAfter.begin() + 1, heardAfter.end()), Ids{"EXIT_MENU"}) << c.name;
  }
  EXPECT_EQ(m_calls.count(), 0u);
}

TEST_F(cMenuEngineTest, LeftInAParameterCommitsAndStopRestoresAndClosesTheMenu)
{
  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  // A known start, so that the first step up is a real change from off to on.
  settings.setInt("kb_clicks", 0, true);
  auto result = openMenu();
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("CLICK_ON_KBD"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("PARAM_CHANGE"));
  ASSERT_TRUE(heard("OFF"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("ON"));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("DONE"));
  EXPECT_EQ(settings.getInt("kb_clicks", -1), 1);

  // After the commit the same item is current again, so Right opens a second edit, now starting
  // from on.
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("ON"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("OFF"));
  EXPECT_EQ(g_key_clicks_on.load(), 0);  // heard at once, inside the edit
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  // The step down had already stored 0. Stop puts back the value from the start of this edit, 1,
  // in the setting and in the live flag, and closes the whole menu.
  EXPECT_EQ(settings.getInt("kb_clicks", -1), 1);
  EXPECT_EQ(g_key_clicks_on.load(), 1);
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"cancel 1 1", "exit 1"}));
}

TEST_F(cMenuEngineTest, DoneIsSaidOnlyOnceTheCommittedValueIsOnTheCard)
{
  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  settings.setInt("kb_clicks", 0, true);
  // As in the program, commits return before the card has them and a worker syncs them.
  cCompexDbWrapper& db = *cCompexDbWrapper::getInstance();
  // Releases the held syncs before it stops the worker, also when a failed ASSERT leaves the test
  // early, so the shared database is not left in this mode for later tests.
  struct sCommitSync {
    explicit sCommitSync(cCompexDbWrapper& db) : db(db), started(db.startCommitSync()) {}
    ~sCommitSync()
    {
      worker().holdSyncsForTest(false);
      db.stopCommitSync();
    }
    cDbCommitSync& worker() { return const_cast<cDbCommitSync&>(db.commitSync()); }
    cCompexDbWrapper& db;
    bool started;
  } commitSync(db);
  ASSERT_TRUE(commitSync.started);
  auto result = openMenu();
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("CLICK_ON_KBD"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("PARAM_CHANGE"));
  ASSERT_TRUE(heard("OFF"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("ON"));
  // Taken before the commit, so that a higher count at the end proves a sync took place in
  // between.
  const uint64_t syncs = commitSync.worker().syncCount();
  commitSync.worker().holdSyncsForTest(true);
  key(KBD_BIT_JOYSTICK_LEFT);

  // The commit is in the log but not on the card: the engine waits before "done".
  EXPECT_TRUE(scripted_wait_until([&] { return commitSync.worker().waitingCount() == 1; }));
  // The new value can already be read while the sync is held; only the spoken "done" has to wait.
  EXPECT_EQ(settings.getInt("kb_clicks", -1), 1);
  const Ids beforeSync = spoken();
  EXPECT_EQ(std::count(beforeSync.begin(), beforeSync.end(), "DONE"), 0);

  commitSync.worker().holdSyncsForTest(false);
  ASSERT_TRUE(heard("DONE"));
  EXPECT_GT(commitSync.worker().syncCount(), syncs);
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
}

TEST_F(cMenuEngineTest, HeldKeyRepeatsStepsAndAcceleratesFromTheSixth)
{
  auto result = openNumericEdit();
  // The Right key must have been taken first, so that it cannot be mixed up with the press that
  // follows.
  ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
  m_keys.press(KBD_BIT_JOYSTICK_UP);
  // Eight calls are the spoken value and seven steps: five plain ones and at least two
  // accelerated.
  ASSERT_TRUE(scripted_wait_until([this] { return m_calls.count() >= 8; }));
  m_keys.release();
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  const std::vector<std::string> calls = m_calls.calls();
  const std::string plain = "1", fast = std::to_string(MENU_CTX_ACCELERATE | 1);
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(calls[0], "play 16385");
  // Entry 0 is the spoken value. Repeats that slip in before the release are checked as well, so
  // the length of the list is left open.
  for (size_t step = 1; step < calls.size(); ++step)
    EXPECT_EQ(calls[step], step < 6 ? plain : fast) << "step " << step;
}

// A step of a user who taps quickly: while the value is spoken, the key goes down again.
constexpr size_t kQuickTaps = 10;
// Runs inside the menu's own step call, so the key is down again before the menu looks at it. The
// limit counts the first "play" entry too: at 11 calls the tenth step is done and no further press
// is made.
void stepThenTapAgain(int context, void* object)
{
  recordStep(context, object);
  if (recorder(object).count() >= kQuickTaps + 1) return;
  cScriptedKeys keys;
  keys.ticks(5);
  keys.press(KBD_BIT_JOYSTICK_UP);
}

TEST_F(cMenuEngineTest, QuickTapsStepByOneEachWhileAHoldAccelerates)
{
  m_menu.numeric.m_onUp = stepThenTapAgain;
  auto result = openNumericEdit();
  // The first tap is made by hand; the step callback presses the key for the other nine.
  m_keys.press(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
  m_keys.ticks(1);
  m_keys.release();
  // Each tap is let go once it is down again, whether the menu has looked at it yet or not.
  for (size_t tap = 2; tap <= kQuickTaps; ++tap) {
    // Before tap n the recorder holds the spoken value and n - 1 steps, thus n calls. The key must
    // also be down again, or the release would come before its press.
    ASSERT_TRUE(scripted_wait_until(
        [&] { return m_calls.count() >= tap && kbd_held_key() == eScanJoystickUp; }))
        << "tap " << tap;
    m_keys.ticks(1);
    m_keys.release();
  }
  ASSERT_TRUE(scripted_wait_until([this] { return m_calls.count() >= kQuickTaps + 1; }));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  std::vector<std::string> calls = m_calls.calls();
  ASSERT_EQ(calls.size(), kQuickTaps + 1);
  calls.erase(calls.begin());
  // Ten steps are well past the sixth, where a held key accelerates, yet all stay plain because
  // the key was released between them.
  EXPECT_EQ(calls, std::vector<std::string>(kQuickTaps, "1"));
}

TEST_F(cMenuEngineTest, ATapOfAHoldKeyStepsOnceEvenWhenReleasedBeforeTheMenuLooks)
{
  auto result = openNumericEdit();
  // No wait between press and release: the step must come from the recorded press, not from
  // finding the key still down.
  m_keys.press(KBD_BIT_JOYSTICK_UP);
  m_keys.release();
  EXPECT_TRUE(scripted_wait_until([this] { return m_calls.count() == 2; }));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(m_calls.calls(), (std::vector<std::string>{"play 16385", "1"}));
}

// Needs no menu. The first restart uses the 600 and puts the reload back to the standard time,
// which the second restart then shows.
TEST(cMenuTimerTest, ALoweredReloadAppliesToTheNextRestartOnly)
{
  g_menu_timer_reload = 600;
  MenuRestartTimer();
  EXPECT_EQ(g_menu_timer.load(), 600);
  MenuRestartTimer();
  EXPECT_EQ(g_menu_timer.load(), STD_NAVIGATION_TIMEOUT);
}

}  // namespace
