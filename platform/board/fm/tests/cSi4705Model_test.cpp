// The tuner model's seek over its station list: wrap-around, the band limit flag, the
// thresholds, and commands refused before power-up.
#include "platform/board/fm/cSi4705Model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the tuner model with raw command bytes and checks the status it reads back. The fixture
// powers the tuner up and programs the band and spacing, so each test only has to set its
// stations, tune to a start and seek. The outcome is fetched with a separate status command, whose
// eight-byte answer is cut down to this struct.
struct sTuneStatus {
  uint8_t status;
  uint8_t flags;
  uint16_t frequency;
};

class Si4705Model : public testing::Test {
protected:
  void SetUp() override
  {
    // Has to come first: before power-up the property commands below would be refused and nothing
    // stored.
    send({0x01, 0x00, 0xB0});
    // Lower than the model's fallback of 8750, so that the starts at 8000 and 8700 lie inside the
    // band.
    setProperty(0x1400, 6400);
    setProperty(0x1401, 10790);
    setProperty(0x1402, 10);
  }

  uint8_t send(std::vector<uint8_t> command)
  {
    EXPECT_TRUE(m_tuner.write(command.data(), command.size()));
    uint8_t status = 0;
    EXPECT_TRUE(m_tuner.read(&status, 1));
    return status;
  }

  void setProperty(uint16_t id, uint16_t value)
  {
    send({0x12, 0x00, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)});
  }

  sTuneStatus tuneStatus()
  {
    // The zero argument leaves the completion flag set in the model.
    const uint8_t command[] = {0x22, 0x00};
    EXPECT_TRUE(m_tuner.write(command, sizeof command));
    uint8_t answer[8] = {};
    EXPECT_TRUE(m_tuner.read(answer, sizeof answer));
    return {answer[0], answer[1], static_cast<uint16_t>(answer[2] << 8 | answer[3])};
  }

  void tune(uint16_t frequency) { send({0x20, 0x00, static_cast<uint8_t>(frequency >> 8), static_cast<uint8_t>(frequency), 0x00}); }

  cSi4705Model m_tuner;
};

TEST_F(Si4705Model, SeekWrapsRoundTheBandOrStopsAtItsLimit)
{
  // The thresholds are not programmed here, so the fallback RSSI of 20 rules out the station at
  // 9000 with its 10.
  m_tuner.setStations({{8750, 40, 10}, {10500, 40, 10}, {9000, 10, 10}});
  struct {
    uint16_t from;
    uint8_t mode;
    uint16_t frequency;
    uint8_t flags;
  } const cases[] = {
      {10600, 0x0C, 8750, 0x01},   // up with wrap
      {8000, 0x04, 10500, 0x01},   // down with wrap
      {10600, 0x08, 10790, 0x80},  // up, no wrap: rests on the top
      {8700, 0x00, 6400, 0x80},    // down, no wrap: rests on the bottom
      {8750, 0x08, 10500, 0x01},   // the weak 90.00 MHz is passed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " mode " << int(c.mode));
    tune(c.from);
    send({0x21, c.mode});
    const sTuneStatus status = tuneStatus();
    EXPECT_EQ(status.frequency, c.frequency);
    EXPECT_EQ(status.flags, c.flags);
    // 0x80 says the command was taken, 0x01 that the seek completed; resting on a limit also
    // counts as completed.
    EXPECT_EQ(status.status & 0x81, 0x81);
  }
}

TEST_F(Si4705Model, ALapWithoutAStationReturnsToTheStart)
{
  m_tuner.setStations({});
  tune(9000);
  send({0x21, 0x0C});
  // From 9000 the seek makes (10790 - 6400) / 10 + 1 = 440 steps before giving up.
  const sTuneStatus status = tuneStatus();
  EXPECT_EQ(status.frequency, 9000);
  EXPECT_EQ(status.flags, 0x80);
}

TEST_F(Si4705Model, CommandsBeforePowerUpAndOutOfRangeTunesAreErrors)
{
  cSi4705Model cold;
  const uint8_t getRev[] = {0x10};
  ASSERT_TRUE(cold.write(getRev, sizeof getRev));
  uint8_t status = 0;
  ASSERT_TRUE(cold.read(&status, 1));
  // 0x80 for the command taken plus 0x40 for the error.
  EXPECT_EQ(status, 0xC0);
  EXPECT_FALSE(cold.poweredUp());
  EXPECT_TRUE(m_tuner.poweredUp());

  tune(9000);
  // One above the highest frequency the chip takes, 10800; the tune before it gives a known
  // frequency to keep.
  tune(10801);
  EXPECT_EQ(m_tuner.frequency(), 9000);
  const uint8_t poll[] = {0x14};
  ASSERT_TRUE(m_tuner.write(poll, 1));
  ASSERT_TRUE(m_tuner.read(&status, 1));
  EXPECT_EQ(status & 0x01, 0) << "a refused tune completes nothing";
}

}  // namespace
