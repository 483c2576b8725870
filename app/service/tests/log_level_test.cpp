// The log-level item: the steps keep the threshold within 0..4, tell the board and the level
// file about every change, and Play says the threshold.
#include "app/service/tests/service_fixture.h"

#include "app/log/sdlog.h"

using namespace service_test;

namespace {

class ServiceLogLevel : public cServiceTest {};

enum eStep { ePlay, eUp, eDown };

}  // namespace

TEST_F(ServiceLogLevel, StepsStayWithinZeroToFourAndAreStored)
{
  const struct {
    int start;
    eStep step;
    int level;       // afterwards
    Ids said;
    bool stored;     // board told and loglevel.txt written
  } cases[] = {
      {2, eUp, 3, {"DEBUGLEVEL3"}, true},
      {3, eDown, 2, {"DEBUGLEVEL2"}, true},
      {4, eUp, 4, {"DEBUGLEVEL4"}, false},
      {0, eDown, 0, {"DEBUGLEVEL0"}, false},
      {1, eDown, 0, {"DEBUGLEVEL0"}, true},
      {3, eUp, 4, {"DEBUGLEVEL4"}, true},
      // Level 5 comes only from the file: up keeps it, down enters the item's range.
      {5, eUp, 5, {"DEBUGLEVEL5"}, false},
      {5, eDown, 4, {"DEBUGLEVEL4"}, true},
      {5, ePlay, 5, {"DEBUGLEVEL5"}, false},
      {0, ePlay, 0, {"DEBUGLEVEL0"}, false},
      {7, ePlay, 7, {}, false},
  };
  const std::string levelFile = "/Internal Card/RUNTIME/loglevel.txt";
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.start) + " step " + std::to_string(c.step);
    sdlog_set_level(c.start);
    m_root.remove(levelFile);
    switch (c.step) {
      case ePlay: EXPECT_TRUE(DebugLevelAction(0, nullptr)) << label; break;
      case eUp: DebugLevelUpAction(0, nullptr); break;
      case eDown: DebugLevelDownAction(0, nullptr); break;
    }
    EXPECT_EQ(sdlog_get_level(), c.level) << label;
    EXPECT_EQ(spoken(), c.said) << label;
    const std::vector<std::string> board = cBoardJournal::instance().take();
    if (c.stored) {
      EXPECT_EQ(board, std::vector<std::string>{"user_loglevel_set " + std::to_string(c.level)}) << label;
      EXPECT_EQ(m_root.readFile(levelFile), std::to_string(c.level)) << label;
    } else {
      EXPECT_TRUE(board.empty()) << label;
      EXPECT_FALSE(m_root.exists(levelFile)) << label;
    }
  }
}
