// Arbitration of the shared I2C bus: one owner at a time, the warning of a waiting user,
// abandoned owners, nested opens, driver failures and closes by other threads.
#include "boardctl/bus/i2c_bus.h"

#include "boardctl/bus/i2c_transfer.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/bus/cI2CRegisterChip.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Gives each test a fresh bus lock and a board with one codec chip attached. The board and the log
// capture outlive TearDown, so the lock is removed while both still exist.
struct I2CBusFixture : ::testing::Test {
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    capture.start();
    ASSERT_TRUE(I2CBusLockInit());
    board.i2c().attachChip(I2C_ADDRESS_MAX98089, codec);
  }
  void TearDown() override { I2CBusLockDeinit(); }

  // Opens and closes the bus on another thread; whether it got the bus.
  static bool otherThreadGetsBus()
  {
    // A second thread is needed because the bus lock belongs to a thread, and a nested open on the
    // owner's thread succeeds. The join makes reading this plain bool race-free.
    bool got = false;
    std::thread other([&] {
      got = i2c_bus_open(eI2CChipBattery, I2C_CLOCK_MAX17055, "other", 1) != INVALID_HANDLE_VALUE;
      if (got) i2c_bus_close(eI2CChipBattery, "other", 2);
    });
    other.join();
    return got;
  }

  cBoardLogCapture capture;
  cBoardBus board;
  std::shared_ptr<cI2CRegisterChip> codec = std::make_shared<cI2CRegisterChip>();
};

// The driver gets just the low 16 bits of the rate: 400000 becomes 400000 - 6 * 65536 = 6784, and
// 100000 becomes 100000 - 65536 = 34464.
TEST_F(I2CBusFixture, OpenSetsMasterModeAndTheLow16BitsOfTheClock)
{
  HANDLE i2c = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "codecInit", 10);
  ASSERT_NE(i2c, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(board.i2c().masterMode());
  EXPECT_EQ(board.i2c().clock(), 400000 & 0xFFFF);
  i2c_bus_close(eI2CChipAudio, "codecInit", 12);

  // Each open takes the driver afresh with the new chip's clock.
  i2c = i2c_bus_open(eI2CChipFm, I2C_CLOCK_SI4705, "fmInit", 20);
  ASSERT_NE(i2c, INVALID_HANDLE_VALUE);
  EXPECT_EQ(board.i2c().clock(), 100000 & 0xFFFF);
  // Two opens of the driver for two bus opens show that the first close really released it.
  EXPECT_EQ(board.i2c().openCount(), 2u);
  i2c_bus_close(eI2CChipFm, "fmInit", 22);
}

TEST_F(I2CBusFixture, SecondUserWarnsAfterFiveSecondsAndGetsTheBusWhenFreed)
{
  clock_set_time_scale(10);
  ASSERT_NE(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "ownerFn", 11), INVALID_HANDLE_VALUE);
  // Both values are written by the second thread while this one reads them, so they must be
  // atomic.
  std::atomic<bool> got{false};
  std::atomic<uint32_t> started{0};
  std::thread second([&] {
    started = GetTickCount();
    if (i2c_bus_open(eI2CChipFm, I2C_CLOCK_SI4705, "secondFn", 22) == INVALID_HANDLE_VALUE) return;
    got = true;
    i2c_bus_close(eI2CChipFm, "secondFn", 23);
  });
  // The warning names the waiting chip, caller and clock as well as the holder, and it comes while
  // the second thread is still blocked.
  ASSERT_TRUE(capture.waitFor(
      "I2C:         [W] i2c_bus_open: bus busy for 5000 ms, forChip: FM. Caller secondFn:22, clock 100000; "
      "held by Audio MAX ownerFn:11"));
  // Measured from the second thread's own start tick. The unsigned subtraction stays right even if
  // the tick count wraps.
  EXPECT_GE(GetTickCount() - started, 5000u);
  EXPECT_FALSE(got);
  // Freeing the bus is what lets the second thread go on; joining it before this close would leave
  // it waiting.
  i2c_bus_close(eI2CChipAudio, "ownerFn", 12);
  second.join();
  EXPECT_TRUE(got);
  // A wait result of 0 is WAIT_OBJECT_0: the mutex was obtained normally.
  EXPECT_TRUE(capture.waitFor("WaitForSingleObject(g_hI2CBusLockMutex, INFINITE) finished, wr = 0"));
}

// The wait has a limit although the logged text says INFINITE: after the first 5000 ms come 60000
// ms more, and then the open fails. Result 258 is WAIT_TIMEOUT.
TEST_F(I2CBusFixture, AWaitBeyondEveryBoundGivesUp)
{
  // The refusal takes 65 seconds of simulated waiting, so the clock is sped up.
  clock_set_time_scale(1000);
  ASSERT_NE(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "stuckFn", 1), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(otherThreadGetsBus());
  EXPECT_TRUE(capture.waitFor("WaitForSingleObject(g_hI2CBusLockMutex, INFINITE) finished, wr = 258"));
  EXPECT_TRUE(capture.waitFor("i2c_bus_open: bus still busy after 60000 ms more, giving up. forChip: Bat control"));
  i2c_bus_close(eI2CChipAudio, "stuckFn", 2);
}

// Windows hands an abandoned mutex to the next waiter and reports the abandonment once. The open
// treats that as a failure but must still release the mutex, or the other thread below could not
// get the bus.
TEST_F(I2CBusFixture, AbandonedOwnerFailsTheNextOpenOnce)
{
  ASSERT_TRUE(cBoardBus::abandonBusOwner());
  EXPECT_EQ(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "afterDeath", 1), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(capture.waitFor("I2C:         [E] i2c_bus_open: ABANDONED!"));
  // The failed open's close is not the owner's and changes nothing.
  i2c_bus_close(eI2CChipAudio, "afterDeath", 2);
  EXPECT_TRUE(otherThreadGetsBus());
  HANDLE i2c = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "afterDeath", 3);
  EXPECT_NE(i2c, INVALID_HANDLE_VALUE);
  i2c_bus_close(eI2CChipAudio, "afterDeath", 4);
  // The later opens succeed without a second report, so the abandoned state was cleared by the
  // first.
  EXPECT_EQ(capture.count("ABANDONED!"), 1u);
}

// The thread ends without closing, leaving both the mutex and the driver handle behind. The next
// open fails on the abandoned mutex, and the one after it must start clean.
TEST_F(I2CBusFixture, OwnerThatDiesWithTheBusOpenLeavesNoStaleHandle)
{
  std::thread dying([] { i2c_bus_open(eI2CChipFm, I2C_CLOCK_SI4705, "dyingFn", 1); });
  dying.join();
  EXPECT_EQ(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "next", 1), INVALID_HANDLE_VALUE);
  HANDLE i2c = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "next", 2);
  ASSERT_NE(i2c, INVALID_HANDLE_VALUE);
  // Opened afresh at the codec's clock, not the dead tuner's handle.
  EXPECT_EQ(board.i2c().openCount(), 2u);
  EXPECT_EQ(board.i2c().clock(), 400000 & 0xFFFF);
  // The nested-open warning would appear here if the dead owner's handle were still taken for an
  // open bus.
  EXPECT_EQ(capture.count("OOPS"), 0u);
  i2c_bus_close(eI2CChipAudio, "next", 3);
}

TEST_F(I2CBusFixture, NestedOpenKeepsTheOuterHandleUntilTheOuterClose)
{
  // The refused attempt further down waits through the full time limit, so the clock is sped up
  // here too.
  clock_set_time_scale(1000);
  HANDLE outer = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "outer", 1);
  ASSERT_NE(outer, INVALID_HANDLE_VALUE);
  HANDLE inner = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "inner", 2);
  // The nested open hands out the handle already in use instead of opening the driver again.
  EXPECT_EQ(inner, outer);
  EXPECT_TRUE(capture.waitFor("I2C:         [W] i2c_bus_open: OOPS! I2C is open already. Nevertheless we return SUCCESS"));
  i2c_bus_close(eI2CChipAudio, "inner", 3);

  // Reading a known register value through the outer handle after the inner close proves that the
  // handle still works.
  codec->setReg(0x10, 0x5A);
  uint8_t value = 0;
  EXPECT_TRUE(cI2CTransfer::readRegisters(outer, I2C_ADDRESS_MAX98089, 0x10, &value, 1));
  EXPECT_EQ(value, 0x5A);
  // The bus also stays locked after the inner close: the mutex counts its owner's acquisitions and
  // needs one release for each.
  EXPECT_FALSE(otherThreadGetsBus());

  i2c_bus_close(eI2CChipAudio, "outer", 4);
  EXPECT_TRUE(otherThreadGetsBus());
  // Just the outer open and the other thread's open reached the driver; the nested one did not.
  EXPECT_EQ(board.i2c().openCount(), 2u);
}

TEST_F(I2CBusFixture, CloseByAnotherThreadIsLoggedAndIgnored)
{
  HANDLE i2c = i2c_bus_open(eI2CChipNfc, I2C_CLOCK_NFC, "nfcFn", 5);
  ASSERT_NE(i2c, INVALID_HANDLE_VALUE);
  // Chip number 7 has no name in the log, which prints it as a question mark. The call comes from
  // a thread that does not own the bus.
  std::thread intruder([] { i2c_bus_close(7, "intruder", 9); });
  intruder.join();
  EXPECT_TRUE(capture.waitFor("I2C:         [E] g_BusOwnerTid != GetCurrentThreadId(), forChip: ?. Caller intruder:9"));
  uint8_t value = 0;
  // The owner's handle still transfers data, so the foreign close had no effect.
  EXPECT_TRUE(cI2CTransfer::readRegisters(i2c, I2C_ADDRESS_MAX98089, 0, &value, 1));
  i2c_bus_close(eI2CChipNfc, "nfcFn", 6);
}

// Each case fails at a later step of the open: creating the driver handle, setting master mode,
// setting the clock. Whichever step fails, the mutex and the driver must be released again.
TEST_F(I2CBusFixture, DriverFailuresFreeTheBus)
{
  const struct {
    const char* name;
    bool removeDevice;
    unsigned skip;
    // Matched against the log as it stands, including its spelling. Error 2 is
    // ERROR_FILE_NOT_FOUND and 31 is ERROR_GEN_FAILURE.
    const char* logged;
  } cases[] = {
      {"no driver", true, 0, "i2c_bus_open: CreateFile(I2C1:,...) failed, GetLsatError(): 2"},
      {"master mode", false, 0, "i2c_bus_open: Set master mode for I2C failed! GetLsatError(): 31"},
      {"clock", false, 1, "i2c_bus_open: Set clock rate 400000 for I2C failed! GetLsatError(): 31"},
  };
  for (const auto& c : cases) {
    // A board of the case's own, so that a removed driver can come back.
    auto caseBoard = std::make_unique<cBoardBus>();
    if (c.removeDevice) {
      caseBoard.reset();
    } else {
      // The skip count picks the step: 0 fails the first driver call, which sets master mode, and
      // 1 lets that pass and fails the clock call.
      caseBoard->i2c().faults().failNext(ERROR_GEN_FAILURE, 1, c.skip);
    }
    EXPECT_EQ(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "failing", 1), INVALID_HANDLE_VALUE) << c.name;
    EXPECT_TRUE(capture.waitFor(c.logged)) << c.name;
    // Another thread gets the bus and the driver at once.
    if (!caseBoard) caseBoard = std::make_unique<cBoardBus>();
    EXPECT_TRUE(otherThreadGetsBus()) << c.name;
  }
}

TEST_F(I2CBusFixture, TransfersRouteByAddressAndReportFaults)
{
  HANDLE i2c = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "xfer", 1);
  ASSERT_NE(i2c, INVALID_HANDLE_VALUE);
  const uint8_t data[] = {0x11, 0x22, 0x33};
  EXPECT_TRUE(cI2CTransfer::writeRegisters(i2c, I2C_ADDRESS_MAX98089, 0x40, data, sizeof data));
  // The data starts at register 0x40, so its second byte, 0x22, lands in 0x41.
  EXPECT_EQ(codec->reg(0x41), 0x22);
  uint8_t read[3] = {};
  EXPECT_TRUE(cI2CTransfer::readRegisters(i2c, I2C_ADDRESS_MAX98089, 0x40, read, 3));
  EXPECT_EQ(0, memcmp(read, data, 3));

  const auto packets = board.i2c().packets();
  // One packet from writeRegisters and three from readRegisters: the register write, the bare read
  // address and the read itself. The model keeps the address apart, so the recorded bytes begin
  // with the register number.
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].bytes, (std::vector<uint8_t>{0x40, 0x11, 0x22, 0x33}));
  EXPECT_EQ(packets[1].bytes, (std::vector<uint8_t>{0x40}));
  EXPECT_TRUE(packets[2].addressOnly);
  EXPECT_EQ(packets[3].rw, I2C_RW_READ);
  EXPECT_EQ(packets[3].bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  for (const auto& packet : packets) EXPECT_EQ(packet.address, I2C_ADDRESS_MAX98089);

  board.i2c().setNack(I2C_ADDRESS_MAX98089, true);
  cI2CTransfer nacked;
  nacked.write(i2c_write_address(I2C_ADDRESS_MAX98089), data, 1);
  EXPECT_FALSE(nacked.run(i2c));
  // The refused packet carries its own result of -1, while run() reports just that the whole
  // transfer failed.
  EXPECT_EQ(nacked.result(0), -1);
  EXPECT_TRUE(capture.waitFor("I2C:         [E] I2C_IOCTL_TRANSFER failed, GetLastError = 31."));
  // Nothing answers at the NFC address.
  EXPECT_FALSE(cI2CTransfer::readRegisters(i2c, I2C_ADDRESS_NFC, 0, read, 1));

  board.i2c().setNack(I2C_ADDRESS_MAX98089, false);
  board.i2c().setGarbage(I2C_ADDRESS_MAX98089, true);
  uint8_t garbage[8] = {};
  // The transfer succeeds although the data is wrong, so a true result says nothing about the
  // bytes received.
  EXPECT_TRUE(cI2CTransfer::readRegisters(i2c, I2C_ADDRESS_MAX98089, 0x40, garbage, sizeof garbage));
  uint8_t registers[8] = {};
  for (uint8_t i = 0; i < 8; ++i) registers[i] = codec->reg(0x40 + i);
  EXPECT_NE(0, memcmp(garbage, registers, sizeof garbage));
  i2c_bus_close(eI2CChipAudio, "xfer", 2);
}

// Uses no fixture, so I2CBusLockInit has not been called for this test and there is no mutex to
// wait on.
TEST(I2CBus, OpenWithoutTheMutexFails)
{
  EXPECT_EQ(i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, "early", 1), INVALID_HANDLE_VALUE);
}

} // namespace
