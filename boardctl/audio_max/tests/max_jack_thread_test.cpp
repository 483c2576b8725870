// The jack thread: the first headphone check at start, plug changes reported to the
// application, output routing that follows the headphones unless overridden, and its start
// and stop.
#include "boardctl/audio_max/tests/codec_fixture.h"

#include "boardctl/clb/user_clb.h"
#include "platform/clock/clock.h"

namespace {

using tCalls = std::vector<cBoardUserCalls::Call>;

// Waits (bounded) until register 0x4D holds the value.
bool routingBecomes(cMax98089Model& codec, uint8_t value)
{
  for (const uint32_t start = GetTickCount(); GetTickCount() - start < 10000; Sleep(5)) {
    if (codec.reg(0x4D) == value) return true;
  }
  return false;
}

TEST_F(CodecBench, HeadphonesPluggedAtStartAreReportedOnceWithoutAnEvent)
{
  m_jacks.setAtPowerOn(true, false);
  ASSERT_TRUE(max_global_init());
  EXPECT_EQ(cBoardUserCalls::waitFor(1), (tCalls{{_OPERATION_JACK, 1}}));
  EXPECT_TRUE(m_log.waitFor("UserHPThreadProc() phone jack select (2)."));
  // Init kept the table's upper bits; the thread routes with the low two bits only.
  EXPECT_TRUE(routingBecomes(*m_codec, 0xC3));
  // A line-in event is the next report: nothing else came in between.
  m_jacks.plugLineIn(true);
  EXPECT_EQ(cBoardUserCalls::waitFor(2), (tCalls{{_OPERATION_JACK, 1}, {_OPERATION_JACK, 3}}));
}

TEST_F(CodecBench, PlugChangesAreReportedAndRouteTheOutput)
{
  ASSERT_TRUE(max_global_init());
  ASSERT_EQ(cBoardUserCalls::waitFor(1), (tCalls{{_OPERATION_JACK, 2}}));
  ASSERT_EQ(m_codec->reg(0x4D), 0x3F);

  m_jacks.plugHeadphones(true);
  EXPECT_EQ(cBoardUserCalls::waitFor(2).back(), std::make_pair(_OPERATION_JACK, 1));
  EXPECT_TRUE(routingBecomes(*m_codec, 0xC3));
  // Each change is heard before the next: an event raised twice before the thread wakes is
  // one wake-up, as on the board.
  m_jacks.plugLineIn(true);
  ASSERT_EQ(cBoardUserCalls::waitFor(3).size(), 3u);
  m_jacks.plugLineIn(false);
  ASSERT_EQ(cBoardUserCalls::waitFor(4).size(), 4u);
  m_jacks.plugHeadphones(false);
  EXPECT_EQ(cBoardUserCalls::waitFor(5), (tCalls{{_OPERATION_JACK, 2},
                                            {_OPERATION_JACK, 1},
                                            {_OPERATION_JACK, 3},
                                            {_OPERATION_JACK, 4},
                                            {_OPERATION_JACK, 2}}));
  EXPECT_TRUE(routingBecomes(*m_codec, 0x3F));
  EXPECT_TRUE(m_log.waitFor("UserHPThreadProc() phone jack unselect (2).", 2));
}

TEST_F(CodecBench, AnOverriddenOutputStaysWhenHeadphonesArePlugged)
{
  ASSERT_TRUE(max_global_init());
  ASSERT_EQ(cBoardUserCalls::waitFor(1).size(), 1u);
  ASSERT_TRUE(max_SelectOutput(false, true));
  takeWrites();
  m_jacks.plugHeadphones(true);
  EXPECT_EQ(cBoardUserCalls::waitFor(2).back(), std::make_pair(_OPERATION_JACK, 1));
  // The report is posted before the thread reads 0x00 and gives the bus back: wait for it.
  ASSERT_TRUE(m_log.waitFor("max98089ReadRegister(0x00)", 2));
  for (const auto& write : takeWrites()) EXPECT_NE(write.reg, 0x4D);
  EXPECT_EQ(m_codec->reg(0x4D), 0x3F);
}

TEST_F(CodecBench, TheThreadStartsOnceAndStops)
{
  ASSERT_TRUE(max_global_init());
  EXPECT_TRUE(m_log.waitFor("MAX98089:    [I] UserHPThreadProc() start thread."));
  EXPECT_FALSE(max_global_init());
  max_global_deinit();
  EXPECT_TRUE(m_log.waitFor("MAX98089:    [I] UserHPThreadProc() stop thread."));
  // Stopped, it no longer hears the jacks; a new start reports the headphones afresh.
  const size_t before = cBoardUserCalls::waitFor(1).size();
  m_jacks.plugHeadphones(true);
  ASSERT_TRUE(max_global_init());
  EXPECT_EQ(cBoardUserCalls::waitFor(before + 1).back(), std::make_pair(_OPERATION_JACK, 1));
  EXPECT_EQ(cBoardUserCalls::waitFor(before + 1).size(), before + 1);
}

TEST_F(CodecBench, GlobalInitFailsWhenTheCodecDoesNotAnswer)
{
  m_board.i2c().setNack(I2C_ADDRESS_MAX98089, true);
  EXPECT_FALSE(max_global_init());
  EXPECT_EQ(m_log.count("UserHPThreadProc() start thread."), 0u);
}

}  // namespace
