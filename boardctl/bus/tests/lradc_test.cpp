// LRADC calls reach the simulated driver with their codes and parameter blocks.
#include "boardctl/bus/lradc.h"

#include "platform/board/bus/cBoardBus.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

namespace {

// The arguments differ within each call, so a value stored in the wrong field of the parameter
// block would show up.
TEST(Lradc, ControlsCarryTheirCodesAndFields)
{
  cBoardBus board;
  HANDLE lradc = LRADCOpenHandle(L"LDC1:");
  ASSERT_NE(lradc, nullptr);
  EXPECT_TRUE(LRADCConfigureChannel(lradc, 2, 11, 12, 9));
  EXPECT_TRUE(LRADCControl2C(lradc, 3, 44));
  EXPECT_TRUE(LRADCControl30(lradc, 4));
  EXPECT_TRUE(LRADCControl34(lradc, 1, 100, 101, 102, 103));
  EXPECT_TRUE(LRADCControl38(lradc, 1, 55));
  EXPECT_TRUE(LRADCControl4C(lradc, 77));
  EXPECT_TRUE(LRADCCloseHandle(lradc));

  const auto calls = board.lradc().calls();
  // Six controls give six entries; opening and closing the driver are not recorded as calls.
  ASSERT_EQ(calls.size(), 6u);
  // The last byte of each code matches the number in the function's name, as in 0x222F2C for
  // LRADCControl2C. Configuring a channel uses 0x222F28.
  const DWORD codes[] = {0x222F28, 0x222F2C, 0x222F30, 0x222F34, 0x222F38, 0x222F4C};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(calls[i].code, codes[i]) << i;
  EXPECT_EQ(calls[0].params.channel, 2u);
  EXPECT_EQ(calls[0].params.configArgs[0], 11u);
  EXPECT_EQ(calls[0].params.configArgs[1], 12u);
  EXPECT_EQ(calls[0].params.samples, 9u);
  EXPECT_EQ(calls[1].params.channel, 3u);
  EXPECT_EQ(calls[1].params.value, 44u);
  EXPECT_EQ(calls[2].params.channel, 4u);
  EXPECT_EQ(calls[3].params.trigger, 1u);
  EXPECT_EQ(calls[3].params.triggerArgs[0], 100u);
  EXPECT_EQ(calls[3].params.triggerArgs[3], 103u);
  EXPECT_EQ(calls[4].params.trigger, 1u);
  EXPECT_EQ(calls[4].params.value, 55u);
  // The value 77 is expected in the channel field, which is where this control carries it.
  EXPECT_EQ(calls[5].params.channel, 77u);
}

// Each channel has its own queue, and a read removes the oldest sample. The check turns false once
// the queue is drained.
TEST(Lradc, SamplesComeFromTheQueueInOrder)
{
  cBoardBus board;
  HANDLE lradc = LRADCOpenHandle(L"LDC1:");
  ASSERT_NE(lradc, nullptr);
  EXPECT_FALSE(LRADCCheckChannel(lradc, 0));
  board.lradc().queueSample(0, 2815);
  board.lradc().queueSample(0, 1991);
  board.lradc().queueSample(1, 5);
  EXPECT_TRUE(LRADCCheckChannel(lradc, 0));
  EXPECT_EQ(LRADCGetValue(lradc, 0), 2815);
  EXPECT_EQ(LRADCGetValue(lradc, 0), 1991);
  EXPECT_FALSE(LRADCCheckChannel(lradc, 0));
  // With nothing new the driver repeats its last sample.
  EXPECT_EQ(LRADCGetValue(lradc, 0), 1991);
  // The reads of channel 0 left the sample of channel 1 in place.
  EXPECT_EQ(LRADCGetValue(lradc, 1), 5);
  // The two checks made before the first read are entries 0 and 1, so entry 2 is the first read,
  // with code 0x222F3C. Checks use 0x222F40.
  EXPECT_EQ(board.lradc().calls()[2].code, 0x222F3Cu);
  EXPECT_EQ(board.lradc().calls()[0].code, 0x222F40u);

  // A sample of 3000 is waiting, yet the failed call returns 0, neither the new sample nor the
  // repeated 1991.
  board.lradc().faults().failNext(ERROR_GEN_FAILURE);
  board.lradc().queueSample(0, 3000);
  EXPECT_EQ(LRADCGetValue(lradc, 0), 0);
  EXPECT_TRUE(LRADCCloseHandle(lradc));
}

TEST(Lradc, OpenWithoutTheDriverGivesNull)
{
  // No simulated board exists in this test, so there is no device to open. Closing the resulting
  // null handle still counts as success.
  EXPECT_EQ(LRADCOpenHandle(L"LDC1:"), nullptr);
  EXPECT_TRUE(LRADCCloseHandle(nullptr));
}

} // namespace
