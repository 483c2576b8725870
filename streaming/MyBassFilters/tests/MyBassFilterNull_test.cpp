// The pass-through filter: every request prebuffers its parent first, a failed prebuffering
// fails the request and is tried again at the next one, a new start time prebuffers again,
// and the Stop key breaks its prebuffering wherever the chain subscribed it.
#include "streaming/MyBassFilters/MyBassFilterNull.h"

#include "keyhub/btnhub.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "streaming/MyBassFilters/tests/test_index_filter.h"

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(MyBassFilterNull, AFailedPrebufferingFailsEveryRequestAndIsTriedAgain)
{
  cTestIndexFilter parent("t");
  parent.withWorker = false;
  MyBassFilterNull null;
  null.set_parent(&parent);
  ASSERT_EQ(null.open_downloader(), eStateOpened);
  null.set_start_time(150);

  // No record reaches 150 ms and no worker will add one.
  char buffer[8];
  uint64_t position = 0;
  EXPECT_EQ(null.read_provider(buffer, 8, 0), -1);
  EXPECT_EQ(null.length_provider(), 0u);
  EXPECT_FALSE(null.seek_provider(5));
  EXPECT_FALSE(null.tellg_provider(&position));
  EXPECT_FALSE(null.prebuffered());
  EXPECT_EQ(parent.seekedTo, UINT64_MAX);

  parent.index_add(0, 10, 100);
  parent.index_add(100, 20, 100);
  parent.readResult = 8;
  EXPECT_EQ(null.read_provider(buffer, 8, 4), 8);
  EXPECT_EQ(parent.lastRead, (std::pair<uint32_t, uint32_t>{8, 4}));
  EXPECT_TRUE(null.prebuffered());
  EXPECT_EQ(parent.seekedTo, 30u) << "the start of the record after the one holding 150 ms";

  // Prebuffered: requests pass straight through.
  EXPECT_TRUE(null.seek_provider(12));
  EXPECT_EQ(parent.seekedTo, 12u);
  EXPECT_TRUE(null.tellg_provider(&position));
  EXPECT_EQ(position, 12u);

  // A new start prebuffers again.
  null.set_start_time(50);
  EXPECT_FALSE(null.prebuffered());
  EXPECT_EQ(null.length_provider(), 0u);
  EXPECT_EQ(parent.seekedTo, 10u);
  null.close_downloader();
}

TEST(MyBassFilterNull, StartZeroNeedsNoRecordAndTheChainsResultComesFromBefore)
{
  cMemoryFilter source(std::vector<unsigned char>{1, 2, 3, 4, 5});
  MyBassFilterNull null;
  null.set_parent(&source);
  ASSERT_EQ(null.open_downloader(), eStateOpened);
  unsigned char buffer[4] = {};
  EXPECT_EQ(null.read_provider(buffer, 4, 0), 4);
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(null.length_provider(), 5u);
  EXPECT_EQ(null.wait_downloader(0), eStateSucceeded);
  EXPECT_EQ(null.state(), eStateSucceeded);
  EXPECT_TRUE(null.output_file().empty());
  null.close_downloader();
  EXPECT_EQ(null.state(), eStateClosed);
}

// The owner subscribes the Stop key on the chain's first filter while it starts playback; the
// pass-through filter's request then ends instead of waiting for the download.
TEST(MyBassFilterNull, TheStopKeyOnTheFirstFilterBreaksPrebuffering)
{
  cMemoryFilter source;
  cTestIndexFilter transform("t");
  transform.set_parent(&source);
  MyBassFilterNull null;
  null.set_parent(&transform);
  ASSERT_EQ(null.open_downloader(), eStateOpened);
  null.set_start_time(60000);
  source.subscribe_user_break();
  auto length = std::async(std::launch::async, [&] { return null.length_provider(); });
  btnhub_dispatch_scancode(0x1000);
  EXPECT_EQ(length.get(), 0u);
  EXPECT_FALSE(null.prebuffered());
  EXPECT_TRUE(source.user_break_signalled());
  source.unsubscribe_user_break();
  null.close_downloader();
}

}  // namespace
