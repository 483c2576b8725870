// The queued logger: bounds, order, delivery around start and stop, the sink contract.
#include "boardctl/log/CLoggerQueue.h"

#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The prefix and "[I] " take 17 characters, so 238 of the 300 letters survive the cut.
TEST(CLoggerQueue, LongLineReachesTheSinkCutTo255)
{
  log_level_set(LOG_LEVEL_DEBUG);
  cBoardLogCapture capture;
  capture.start();
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  log_message_default(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s", text.c_str());
  ASSERT_TRUE(capture.waitFor("abcdef"));
  const std::string expected = (std::string(LOG_PREFIX_CORE) + "[I] " + text).substr(0, LOG_LINE_MAX);
  size_t found = 0;
  for (const auto& line : capture.lines()) {
    // At debug level the log thread's own messages arrive too and have to be skipped.
    if (line.text.find("abcdef") == std::string::npos) continue;
    EXPECT_EQ(line.text, expected);
    EXPECT_EQ(line.level, LOG_LEVEL_INFO);
    ++found;
  }
  EXPECT_EQ(found, 1u);
}

// Of 1100 lines pushed with no thread running, numbers 0 to 1000 are kept and the last 99 are
// dropped. Info level keeps the log thread's verbose messages out of the queue, so the numbering
// is exact.
TEST(CLoggerQueue, LinesBeforeStartDeliverTheFirst1001InOrder)
{
  log_level_set(LOG_LEVEL_INFO);
  cBoardLogCapture capture;
  for (int i = 0; i < 1100; ++i) log_message_default(LOG_LEVEL_INFO, LOG_PREFIX_STM32, "line %d", i);
  capture.start();
  ASSERT_TRUE(capture.waitForLines(1001));
  GetLogger()->stop();

  const auto lines = capture.lines();
  // The 1001 kept lines plus the deinit line that stop hands to the sink directly.
  ASSERT_EQ(lines.size(), 1002u);
  for (int i = 0; i <= 1000; ++i) {
    ASSERT_EQ(lines[i].text, "STM32:       [I] line " + std::to_string(i));
  }
  EXPECT_EQ(lines.back().text, "API.CORE:    [ ] CLoggerQueue::deinit");
  EXPECT_EQ(lines.back().level, LOG_LEVEL_VERBOSE);
}

// This queue is never started, so nothing takes lines out and exactly kMaxRecords pushes succeed
// before one is refused.
TEST(CLoggerQueue, PushRefusesNullEmptyAndOverflow)
{
  CLoggerQueue queue;
  EXPECT_EQ(queue.push(1, nullptr, 5), 0);
  EXPECT_EQ(queue.push(1, "x", 0), 0);
  EXPECT_EQ(queue.push(1, "x", -1), 0);
  for (size_t i = 0; i < CLoggerQueue::kMaxRecords; ++i) ASSERT_EQ(queue.push(1, "x", 1), 1);
  EXPECT_EQ(queue.push(1, "x", 1), 0);
}

TEST(CLoggerQueue, LinesAfterStopWaitForTheNextStart)
{
  log_level_set(LOG_LEVEL_INFO);
  cBoardLogCapture capture;
  capture.start();
  log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "before stop");
  GetLogger()->stop();
  ASSERT_EQ(capture.count("before stop"), 1u);
  ASSERT_EQ(capture.count("CLoggerQueue::deinit"), 1u);

  log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "after stop");
  // No log thread exists between stop and the next start, so the zero can be checked at once
  // without a race.
  EXPECT_EQ(capture.count("after stop"), 0u);
  capture.start();
  ASSERT_TRUE(capture.waitFor("I2C:         [E] after stop"));
  // The deinit line comes after the lines delivered before the stop.
  const auto lines = capture.lines();
  // Fixed positions work because info level filters the verbose messages of the log thread and of
  // stop.
  EXPECT_EQ(lines[0].text, "I2C:         [E] before stop");
  EXPECT_EQ(lines[1].text, "API.CORE:    [ ] CLoggerQueue::deinit");
}

// A sink that logs through boardctl again runs outside the logger's lock.
std::vector<std::string> g_reentered;

void reenteringSink(int, const char* line)
{
  g_reentered.emplace_back(line);
  // Only the first delivery logs again. Without this condition each line would produce another one
  // and the drain would never end.
  if (g_reentered.size() == 1) log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "from the sink");
}

// The sink pushes from inside drain, which would block on m_lock if drain still held it. The new
// line joins the queue behind "first" and is delivered before stop sends its deinit line, which
// gives three entries in a fixed order.
TEST(CLoggerQueue, SinkThatLogsAgainDoesNotDeadlock)
{
  log_level_set(LOG_LEVEL_INFO);
  CLoggerQueue* logger = GetLogger();
  log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "first");
  logger->start(&reenteringSink);
  logger->stop();
  // stop joined the log thread, so the sink's list is ours now.
  ASSERT_EQ(g_reentered.size(), 3u);
  EXPECT_EQ(g_reentered[0], "API.CORE:    [E] first");
  EXPECT_EQ(g_reentered[1], "API.CORE:    [E] from the sink");
  EXPECT_EQ(g_reentered[2], "API.CORE:    [ ] CLoggerQueue::deinit");
}

} // namespace
