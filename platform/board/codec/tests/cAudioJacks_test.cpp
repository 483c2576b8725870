// The codec model's read-only registers and fault switch, and the jacks' interrupt events.
#include "platform/board/codec/cAudioJacks.h"

#include "platform/wince/wince.h"

#include <gtest/gtest.h>

namespace {

TEST(Max98089Model, DriverWritesNeitherTheJackSenseNorTheRevision)
{
  cMax98089Model codec;
  // Turns both sense bits on, so 0x02 reads 0xC0 before the driver's write tries to clear it.
  codec.setHeadphoneSense(true);
  // One write running from 0x01 over 0x02 and 0x03.
  const uint8_t across[] = {0x01, 0x11, 0x00, 0x33};
  ASSERT_TRUE(codec.write(across, sizeof across));
  // The 0x00 sent to 0x02 was undone, while 0x03 behind it kept its value: the rest of the run
  // still lands.
  EXPECT_EQ(codec.reg(0x02), 0xC0);
  EXPECT_EQ(codec.reg(0x03), 0x33);
  const uint8_t revision[] = {0xFF, 0x00};
  ASSERT_TRUE(codec.write(revision, sizeof revision));
  EXPECT_EQ(codec.reg(0xFF), cMax98089Model::kRevision);
  // The log holds what was sent, not what the registers kept, so 0x02 and 0xFF appear with 0x00.
  EXPECT_EQ(codec.writes(), (std::vector<cMax98089Model::sWrite>{{0x01, 0x11}, {0x02, 0x00}, {0x03, 0x33}, {0xFF, 0x00}}));

  // The armed failure makes the next write return before it stores or logs.
  codec.faults().failNext(ERROR_GEN_FAILURE, 1);
  const uint8_t refused[] = {0x10, 0x55};
  EXPECT_FALSE(codec.write(refused, sizeof refused));
  EXPECT_EQ(codec.reg(0x10), 0x00);
  EXPECT_EQ(codec.writes().size(), 4u);
}

TEST(AudioJacks, PlugsRaiseTheirEventsAndSetTheirSenses)
{
  struct {
    int kind;
    DWORD pin;
  } const boards[] = {{230, 47}, {320, 50}};
  for (const auto& board : boards) {
    SCOPED_TRACE(board.kind);
    cMax98089Model codec;
    cGpioModel gpio;
    cAudioJacks jacks(codec, gpio, board.kind);
    // Auto-reset and unsignalled at first, so the successful wait below consumes the signal and a
    // later timeout shows that no new one came.
    const HANDLE headphone = CreateEvent(nullptr, FALSE, FALSE, L"SOFTWARE/VOCAMOR/HEADPHONE");
    const HANDLE lineIn = CreateEvent(nullptr, FALSE, FALSE, L"SOFTWARE/VOCAMOR/LINEIN");

    jacks.plugHeadphones(true);
    EXPECT_EQ(WaitForSingleObject(headphone, 0), WAIT_OBJECT_0);
    EXPECT_EQ(codec.reg(0x02) & 0xC0, 0xC0);
    jacks.plugLineIn(true);
    EXPECT_EQ(WaitForSingleObject(lineIn, 0), WAIT_OBJECT_0);
    EXPECT_EQ(GetEventData(lineIn), 1u);
    EXPECT_EQ(gpio.level(board.pin), 1);

    jacks.plugLineIn(false);
    EXPECT_EQ(GetEventData(lineIn), 0u);
    EXPECT_EQ(gpio.level(board.pin), 0);
    // Setting the power-on state raises nothing.
    jacks.setAtPowerOn(false, true);
    // Line-in's event is left out here, because pulling the cable signalled it and nothing has
    // waited on it since.
    EXPECT_EQ(WaitForSingleObject(headphone, 0), WAIT_TIMEOUT);
    EXPECT_EQ(codec.reg(0x02) & 0xC0, 0);
    EXPECT_FALSE(jacks.headphones());
    EXPECT_TRUE(jacks.lineIn());
    CloseHandle(headphone);
    CloseHandle(lineIn);
  }
}

}  // namespace
