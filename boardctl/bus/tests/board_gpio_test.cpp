// GPIO pin operations reach the simulated lines with the driver's codes.
#include "boardctl/bus/board_gpio.h"

#include "platform/board/bus/cBoardBus.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

namespace {

// The board member is constructed before SetUp runs and destroyed after TearDown, so the simulated
// driver exists for the whole time that the GPIO handle is open.
struct GpioFixture : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(gpio_handle_open()); }
  void TearDown() override { gpio_handle_close(); }
  cBoardBus board;
};

TEST_F(GpioFixture, OperationsReachTheModelWithTheirCodes)
{
  const HANDLE gpio = gpio_handle();
  EXPECT_TRUE(GpioMakeOutput(gpio, 51));
  EXPECT_TRUE(GpioSetPin(gpio, 51));
  EXPECT_EQ(board.gpio().level(51), 1);
  EXPECT_TRUE(GpioClearPin(gpio, 51));
  EXPECT_EQ(board.gpio().level(51), 0);
  EXPECT_TRUE(GpioMakeInput(gpio, 62));
  // Pin 51 is checked after pin 62 became an input, which shows that a direction change touches
  // just the named pin.
  EXPECT_EQ(board.gpio().direction(51), cGpioModel::eDirectionOutput);
  EXPECT_EQ(board.gpio().direction(62), cGpioModel::eDirectionInput);

  board.gpio().setLevel(62, 1);
  EXPECT_EQ(GpioReadPin(gpio, 62), 1u);
  // Starts at 7, which is no pin level, so the 1 seen below must have been written by the call.
  DWORD level = 7;
  EXPECT_TRUE(GpioReadPinEx(gpio, 62, &level));
  EXPECT_EQ(level, 1u);

  // Pairs of driver code and pin in call order: 4 output, 1 set, 2 clear, 5 input, 3 read. Both
  // read functions send code 3, hence the repeated last pair. The setLevel call acts on the model
  // directly and adds no entry.
  const std::vector<std::pair<DWORD, DWORD>> expected = {{4, 51}, {1, 51}, {2, 51}, {5, 62}, {3, 62}, {3, 62}};
  const auto calls = board.gpio().calls();
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].code, expected[i].first) << i;
    EXPECT_EQ(calls[i].pin, expected[i].second) << i;
  }
}

// Shows which error each failure leaves behind, and that a read through GpioReadPin turns a
// failure into level 0.
TEST_F(GpioFixture, FailuresAndTheirLastErrors)
{
  const HANDLE gpio = gpio_handle();
  SetLastError(0);
  EXPECT_FALSE(GpioReadPinEx(gpio, 20, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  board.gpio().setLevel(20, 1);
  // Two failures are armed: the read uses the first and the set uses the second. The line is at 1,
  // so the 0 that is read comes from the failure, and the third call reads 1 again.
  board.gpio().faults().failNext(ERROR_GEN_FAILURE, 2);
  EXPECT_EQ(GpioReadPin(gpio, 20), 0u);
  EXPECT_FALSE(GpioSetPin(gpio, 20));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(GpioReadPin(gpio, 20), 1u);
}

TEST(Gpio, InvalidHandleFailsEveryOperationWithError6)
{
  // Drops a handle that an earlier test may have left open.
  gpio_handle_close();
  // No simulated board: the open fails and the handle stays invalid.
  EXPECT_FALSE(gpio_handle_open());
  const HANDLE gpio = gpio_handle();
  DWORD level = 0;
  // The five operations run while this table is being initialised; the loop below just checks
  // their stored results.
  const struct {
    const char* name;
    BOOL result;
  } cases[] = {
      {"set", GpioSetPin(gpio, 1)},        {"clear", GpioClearPin(gpio, 1)},
      {"output", GpioMakeOutput(gpio, 1)}, {"input", GpioMakeInput(gpio, 1)},
      {"readEx", GpioReadPinEx(gpio, 1, &level)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.result) << c.name;
  // GpioReadPin has no separate failure result, so the last error is cleared first and then shows
  // that the call failed. Error 6 is ERROR_INVALID_HANDLE.
  SetLastError(0);
  EXPECT_EQ(GpioReadPin(gpio, 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  // A null handle is refused with the same error as the invalid one.
  EXPECT_FALSE(GpioIoctl(nullptr, 1, 1, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
