/*
 * Checks which device names a simulated board answers to by opening them at three moments: after
 * construction, after start() and after destruction. Inner scopes end the board's life while the
 * device root is still there, so the last checks see only what the board left behind.
 */
#include "platform/board/sim/cBoardSimulator.h"

#include "platform/wince/wince.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

// Whether the device name opens now.
bool opens(const wchar_t* name)
{
  HANDLE device = CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  CloseHandle(device);
  return true;
}

}  // namespace

TEST(BoardSimulator, RegistersTheBoardsDevicesForItsLifetime)
{
  // The simulated storage keeps its volumes in the device root's registry.
  cTempDeviceRoot root;
  {
    cBoardSimulator board(300);
    EXPECT_EQ(board.hardwareKind(), 300);
    EXPECT_TRUE(opens(L"GPI1:"));
    EXPECT_TRUE(opens(L"I2C1:"));
    EXPECT_TRUE(opens(L"LDC1:"));
    // The serial port must wait for start(), unlike the three names above, which the constructor
    // already provides.
    EXPECT_FALSE(opens(L"COM5:"));
    ASSERT_TRUE(board.start());
    EXPECT_TRUE(opens(L"COM5:"));
  }
  for (const wchar_t* name : {L"GPI1:", L"I2C1:", L"LDC1:", L"COM5:"}) EXPECT_FALSE(opens(name));
}

TEST(BoardSimulator, TheBluetoothModuleHasItsPortOnlyOnKind320)
{
  cTempDeviceRoot root;
  {
    cBoardSimulator board(320);
    ASSERT_NE(board.bt(), nullptr);
    EXPECT_FALSE(opens(L"COM2:"));
    ASSERT_TRUE(board.start());
    EXPECT_TRUE(opens(L"COM2:"));
    EXPECT_FALSE(board.bt()->ttyPath().empty());
  }
  EXPECT_FALSE(opens(L"COM2:"));
  // COM2: was just seen to be gone, so if it opened below, this board would have made it.
  cBoardSimulator board(300);
  ASSERT_TRUE(board.start());
  EXPECT_EQ(board.bt(), nullptr);
  EXPECT_FALSE(opens(L"COM2:"));
}
