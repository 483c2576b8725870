// The jump by number: the number entered and confirmed reaches the reader's jump of the item's
// context, whose result decides whether the menu closes.
#include "app/editors/jump_to_number.h"
#include "app/editors/tests/editor_fixture.h"

#include <mutex>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

// A reader that records the jumps asked of it and answers with the results it is given.
class cJumpRecorder : public cNumberJumpTarget {
public:
  // The results are set before the action starts; the defaults stand for a jump that succeeded.
  int bookResult = 1;
  bool fragmentResult = true;
  int bookmarkResult = 1;

  int goBookNumber(int n, int last, bool push) override
  {
    record("book " + std::to_string(n) + " " + std::to_string(last) + " " + std::to_string(push));
    return bookResult;
  }
  bool goFragmentNumber(int n, bool push) override
  {
    record("fragment " + std::to_string(n) + " " + std::to_string(push));
    return fragmentResult;
  }
  int goBookmark(int mode, int64_t number, bool push) override
  {
    record("bookmark " + std::to_string(mode) + " " + std::to_string(number) + " " + std::to_string(push));
    return bookmarkResult;
  }

  // Returns a copy made under the lock, so the caller can compare it while the recorder stays
  // usable from the editor's thread.
  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

private:
  // Jumps are recorded on the thread that runs the menu action and read on the test's thread,
  // hence the lock.
  void record(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }

  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class JumpToNumber : public cEditorTest {
protected:
  // Runs the action, enters 7 (or nothing) and answers the confirmation with `answer`.
  bool jump(int context, cJumpRecorder& book, bool enterSeven, uint16_t answer)
  {
    // The lambda holds references to the context and the recorder, which is sound because the
    // action's destructor waits for the thread before this function returns.
    cEditorThread<bool> action(m_keys, [&] { return menuJumpToNumber(context, &book); });
    EXPECT_TRUE(heard("DIGITS"));
    if (enterSeven) {
      // The cursor starts on 1, and two rows down in the three-column digit grid is index 6, the
      // 7.
      key(kDown);
      key(kDown);
      key(kPlay);
    }
    // Stop ends the number entry. The question follows only when a number was entered, so the wait
    // for it is skipped otherwise and would fail if it were made.
    key(kStop);
    if (enterSeven) {
      EXPECT_TRUE(heard("CONFIRM_PLEASE"));
      key(answer);
    }
    EXPECT_TRUE(action.returned());
    return action.result();
  }
};

}  // namespace

// A true result means that the menu stays. The higher bits of the context do not change the choice
// here: 0x10000 jumps like 0, and 0x6002 and 0x10002 like 2. For a book, both 0 and -1 count as
// failure.
TEST_F(JumpToNumber, TheContextPicksTheJumpAndASuccessClosesTheMenu)
{
  const struct {
    int context;
    int bookResult;
    bool fragmentResult;
    int bookmarkResult;
    const char* call;
    bool stays;
  } cases[] = {
      {0, 1, true, 1, "book 7 0 1", false},
      {0x10000, 1, true, 1, "book 7 0 1", false},
      {0, 0, true, 1, "book 7 0 1", true},
      {0, -1, true, 1, "book 7 0 1", true},
      {1, 1, true, 1, "fragment 7 1", false},
      {1, 1, false, 1, "fragment 7 1", true},
      {2, 1, true, 1, "bookmark 7 7 1", false},
      {0x6002, 1, true, 1, "bookmark 7 7 1", false},
      {0x10002, 1, true, 0, "bookmark 7 7 1", true},
  };
  for (const auto& c : cases) {
    cJumpRecorder book;
    book.bookResult = c.bookResult;
    book.fragmentResult = c.fragmentResult;
    book.bookmarkResult = c.bookmarkResult;
    EXPECT_EQ(jump(c.context, book, true, kPlay), c.stays) << c.context << " " << c.call;
    EXPECT_EQ(book.calls(), std::vector<std::string>{c.call}) << c.context;
  }
}

TEST_F(JumpToNumber, TheQuestionNamesTheJumpAndTheNumber)
{
  cJumpRecorder book;
  jump(1, book, true, kPlay);
  const Ids heardAll = spoken();
  // Stops the test before the iterator arithmetic below could step in front of the first id.
  ASSERT_GE(heardAll.size(), 5u);
  EXPECT_EQ(Ids(heardAll.end() - 5, heardAll.end()), (Ids{"WILLBE", "silence", "JMP_FRAG_NUM", "7", "CONFIRM_PLEASE"}));
}

// Both refusals share one recorder, so the empty list at the end covers the declined book jump and
// the empty bookmark entry together. The results differ: declining keeps the menu, an empty entry
// closes it.
TEST_F(JumpToNumber, DecliningStaysAndAnEmptyEntryClosesWithoutAJump)
{
  cJumpRecorder book;
  EXPECT_TRUE(jump(0, book, true, kStop));
  EXPECT_EQ(spoken().back(), "CANCELLED_1");
  EXPECT_FALSE(jump(2, book, false, 0));
  EXPECT_EQ(spoken().back(), "EMPTY_INPUT");
  EXPECT_TRUE(book.calls().empty());
}

// Called on the test's own thread with no keys to come, so the refusal has to happen before the
// action waits for input.
TEST_F(JumpToNumber, AnUnknownContextOrNoReaderIsRefusedWithTheErrorSignal)
{
  cJumpRecorder book;
  EXPECT_TRUE(menuJumpToNumber(3, &book));
  EXPECT_TRUE(menuJumpToNumber(0, nullptr));
  EXPECT_EQ(spoken(), (Ids{"signal 4", "signal 4"}));
  EXPECT_TRUE(book.calls().empty());
}
