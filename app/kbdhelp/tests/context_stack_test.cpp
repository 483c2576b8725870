// The context stack as modes and menus reach it, through the help-context slot: nesting,
// the log lines of push and pop, pop by owner, and pop with nothing to pop.
#include "app/kbdhelp/tests/kbdhelp_fixture.h"

using namespace kbdhelp_test;

namespace {

// Shortens access to the process-wide stack, which outlives a single test, so each test here
// leaves it empty.
class KbdHelpContexts : public cKbdHelpTest {
protected:
  KbdHelpContextStack& stack() { return KbdHelpContextStack::getInstance(); }
};

TEST_F(KbdHelpContexts, GuardsNestAndLogTheirDepth)
{
  // Needs an empty stack at the start; the depths logged below count from it.
  EXPECT_EQ(stack().topContext(), "CTXID_STANDBY_MODE");
  {
    const cKbdHelpContextGuard mode("CTXID_PLAYER", "nav_play");
    {
      const cKbdHelpContextGuard menu("CTXID_MENU_COMMON", "EnterItem");
      EXPECT_EQ(stack().depth(), 2u);
      EXPECT_EQ(stack().topContext(), "CTXID_MENU_COMMON");
    }
    EXPECT_EQ(stack().topContext(), "CTXID_PLAYER");
  }
  EXPECT_EQ(stack().depth(), 0u);
  EXPECT_EQ(stack().topContext(), "CTXID_STANDBY_MODE");

  // Each line must appear exactly once. The pop lines show the depth after removal, so the inner
  // guard logs 1 and the outer one 0.
  for (const char* line : {"KbdHelpContextStack::push: nav_play(CTXID_PLAYER), stack depth 1",
                           "CONTEXT KBD HELP CTXID_PLAYER",
                           "KbdHelpContextStack::push: EnterItem(CTXID_MENU_COMMON), stack depth 2",
                           "KbdHelpContextStack::pop (EnterItem, CTXID_MENU_COMMON), stack depth 1",
                           "KbdHelpContextStack::pop (nav_play, CTXID_PLAYER), stack depth 0"})
    EXPECT_EQ(m_log.count(line), 1u) << line;
}

TEST_F(KbdHelpContexts, PopOnAnEmptyStackChangesAndLogsNothing)
{
  // Drops earlier lines so that the final check sees only what the two pops log.
  m_log.clear();
  stack().pop();
  // Goes through the slot, so the hooks must be installed: calling an empty std::function would
  // throw.
  help_context_hooks().get().pop("EnterItem");

  EXPECT_EQ(stack().depth(), 0u);
  EXPECT_FALSE(m_log.contains("KbdHelpContextStack::pop"));
}

TEST_F(KbdHelpContexts, PopByOwnerLeavesAnotherOwnersNewerPush)
{
  const HelpContextHooks hooks = help_context_hooks().get();
  hooks.push("CTXID_TEXT_FILES", "nav_play");
  hooks.push("CTXID_NUMEDITOR", "editor");

  // The matching element lies under the editor's, so this takes it from the middle and leaves the
  // top context alone.
  hooks.pop("nav_play");
  EXPECT_EQ(stack().depth(), 1u);
  EXPECT_EQ(stack().topContext(), "CTXID_NUMEDITOR");

  // An owner without an element must not fall back to removing the top.
  hooks.pop("nobody");
  EXPECT_EQ(stack().depth(), 1u);

  // Without an owner the top goes, whoever pushed it.
  stack().pop();
  EXPECT_EQ(stack().depth(), 0u);
}

}  // namespace
