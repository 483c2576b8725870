// The navigation history's rules: at most nine elements after a push, browser-style discarding
// of what lay after the current element, and a default element whenever the stack would be
// empty. Elements record their deletion so that ownership is checked, not assumed.
#include "app/navstack/cStackBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element with a name that writes the name into a shared list when deleted.
class cNamedElement : public cStackElementBase {
public:
  // The list is kept by reference and must outlive the element, whose destructor writes to it.
  cNamedElement(std::string name, std::vector<std::string>& deleted)
      : m_name(std::move(name)), m_deleted(deleted)
  {
  }
  ~cNamedElement() override { m_deleted.push_back(m_name); }

  std::string m_name;
  std::vector<std::string>& m_deleted;
};

// Supplies the two operations the base leaves abstract and counts the default elements made, so
// that tests can tell a reused default from a second one.
class cNamedStack : public cStackBase {
public:
  explicit cNamedStack(std::vector<std::string>& deleted) : m_deleted(deleted) {}
  // The base destructor deletes the elements after this class's own part is gone. That works
  // because each element refers directly to the outside list, not to the stack's member.
  ~cNamedStack() override = default;

  cStackElementBase* createElement() override
  {
    ++m_created;
    return new cNamedElement("default", m_deleted);
  }
  // Both arguments must be cNamedElement objects, as the casts are unchecked. Only the name is
  // copied; the reference to the list cannot be rebound.
  void copyElement(cStackElementBase* destination, const cStackElementBase* source) override
  {
    static_cast<cNamedElement*>(destination)->m_name =
        static_cast<const cNamedElement*>(source)->m_name;
  }

  // The stack owns the element; the returned pointer is for comparing and is valid only until the
  // stack deletes it.
  cNamedElement* add(const std::string& name)
  {
    auto* element = new cNamedElement(name, m_deleted);
    push(element);
    return element;
  }

  std::vector<std::string>& m_deleted;
  int m_created = 0;
};

std::string nameOf(cStackElementBase* element)
{
  return static_cast<cNamedElement*>(element)->m_name;
}

class NavStack : public ::testing::Test {
protected:
  // Declared before the stack so that it is destroyed after it: the stack's destructor still
  // records deletions here.
  std::vector<std::string> m_deleted;
  cNamedStack m_stack{m_deleted};
};

TEST_F(NavStack, TenPushesKeepNineAndDropTheOldest)
{
  // The tenth push makes the size 10 and the cursor 9; as that exceeds nine, e0 is dropped and the
  // cursor moves back to 8, still on e9.
  for (int i = 0; i < 10; ++i) m_stack.add("e" + std::to_string(i));

  EXPECT_EQ(m_stack.size(), 9u);
  EXPECT_EQ(m_stack.cursor(), 8);
  EXPECT_EQ(m_deleted, (std::vector<std::string>{"e0"}));
  EXPECT_EQ(nameOf(m_stack.current()), "e9");

  // Popping walks back through e8 .. e1 in order, then a default element stands alone.
  std::vector<std::string> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(nameOf(m_stack.pop()));
  EXPECT_EQ(seen, (std::vector<std::string>{"e8", "e7", "e6", "e5", "e4", "e3", "e2", "e1"}));
  // The ninth pop deletes e1, the last element left, and so has to create the default.
  EXPECT_EQ(nameOf(m_stack.pop()), "default");
  EXPECT_EQ(m_stack.size(), 1u);
}

TEST_F(NavStack, PopReturnsToThePreviousThenToADefault)
{
  cNamedElement* a = m_stack.add("A");
  m_stack.add("B");

  EXPECT_EQ(m_stack.pop(), a);
  EXPECT_EQ(m_deleted, (std::vector<std::string>{"B"}));
  EXPECT_EQ(m_stack.current(), a);

  cStackElementBase* fresh = m_stack.pop();
  EXPECT_EQ(m_deleted, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(nameOf(fresh), "default");
  // Only the second pop emptied the stack; the first found A still there and made no default.
  EXPECT_EQ(m_stack.m_created, 1);
  EXPECT_EQ(m_stack.current(), fresh);
  EXPECT_EQ(m_stack.size(), 1u);
  EXPECT_EQ(m_stack.cursor(), 0);
}

TEST_F(NavStack, PushAfterPopsReplacesWhatLayAfterTheCurrent)
{
  cNamedElement* a = m_stack.add("A");
  m_stack.add("B");
  m_stack.add("C");
  m_stack.pop();
  EXPECT_EQ(m_stack.pop(), a);
  EXPECT_EQ(m_stack.cursor(), 0);

  // The two pops already deleted C and B, so this push finds nothing after A to discard and just
  // appends.
  cNamedElement* d = m_stack.add("D");

  EXPECT_EQ(m_stack.size(), 2u);
  EXPECT_EQ(m_stack.cursor(), 1);
  EXPECT_EQ(m_stack.current(), d);
  EXPECT_EQ(m_deleted, (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(m_stack.pop(), a);
}

TEST_F(NavStack, CurrentOnAnEmptyStackCreatesOneDefault)
{
  cStackElementBase* first = m_stack.current();

  EXPECT_EQ(nameOf(first), "default");
  EXPECT_EQ(m_stack.current(), first);
  EXPECT_EQ(m_stack.m_created, 1);
  EXPECT_EQ(m_stack.size(), 1u);
}

TEST_F(NavStack, ClearThenPopLeavesExactlyOneDefault)
{
  m_stack.add("A");
  m_stack.add("B");
  m_stack.add("C");

  m_stack.clear();
  EXPECT_EQ(m_deleted.size(), 3u);
  EXPECT_EQ(m_stack.size(), 0u);

  // After the clear the cursor is still 2. Pop on an empty list skips the deletion, resets the
  // cursor to 0 and pushes one default.
  cStackElementBase* fresh = m_stack.pop();
  EXPECT_EQ(nameOf(fresh), "default");
  EXPECT_EQ(m_stack.size(), 1u);
  EXPECT_EQ(m_stack.cursor(), 0);
  EXPECT_EQ(m_stack.current(), fresh);
  EXPECT_EQ(m_stack.m_created, 1);
}

TEST_F(NavStack, ClearKeepsTheCursorUntilThePushCorrectsIt)
{
  m_stack.add("A");
  m_stack.add("B");
  m_stack.clear();
  EXPECT_EQ(m_stack.cursor(), 1);

  // The stale cursor is harmless to the push: in an empty list the walk stops at the end, nothing
  // is erased, and the cursor is set from the new size, 1 - 1 = 0.
  m_stack.add("C");
  EXPECT_EQ(m_stack.size(), 1u);
  EXPECT_EQ(m_stack.cursor(), 0);
  EXPECT_EQ(nameOf(m_stack.current()), "C");
}

TEST_F(NavStack, CursorMovesStayInsideTheListAndLeaveItUnchanged)
{
  m_stack.add("A");
  m_stack.add("B");
  m_stack.add("C");

  // The steps build on each other, starting from cursor 2. The cursor goes 2, 1, 0, 0, 2, 2, 0; a
  // refused step leaves it where it was.
  const struct {
    int step;
    bool moved;
    const char* current;
  } cases[] = {
      {1, false, "C"},   // already the newest
      {-1, true, "B"},   {-1, true, "A"},
      {-1, false, "A"},  // already the oldest
      {2, true, "C"},
      {-3, false, "C"},  // would leave the list: nothing moves
      {-2, true, "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_stack.moveCursor(c.step), c.moved) << c.step << " to " << c.current;
    EXPECT_EQ(nameOf(m_stack.current()), c.current);
  }
  EXPECT_EQ(m_stack.size(), 3u);
  EXPECT_TRUE(m_deleted.empty());

  // A push after moving back forgets what lay after the cursor.
  m_stack.moveCursor(1);
  // The cursor is on B, so the push erases C and leaves A, B, D with D current. The last move then
  // has nothing newer to reach.
  m_stack.add("D");
  EXPECT_EQ(m_deleted, (std::vector<std::string>{"C"}));
  EXPECT_FALSE(m_stack.moveCursor(1));
}

TEST_F(NavStack, AnEmptyStackHasNoCursorToMove)
{
  EXPECT_FALSE(m_stack.moveCursor(1));
  EXPECT_FALSE(m_stack.moveCursor(-1));
  m_stack.add("A");
  m_stack.add("B");
  m_stack.clear();
  // The cursor is still 1 here, so the target is 0, which is not negative; the move is refused
  // because 0 is not below the size of 0.
  EXPECT_FALSE(m_stack.moveCursor(-1));
  EXPECT_EQ(m_stack.size(), 0u);
}

TEST(NavStackLifetime, DestructorDeletesEveryElement)
{
  std::vector<std::string> deleted;
  {
    // The inner scope ends the stack's life before the check, while the list outside it survives.
    cNamedStack stack(deleted);
    stack.add("A");
    stack.add("B");
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
