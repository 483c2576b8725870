// The simulated fuel gauge through its "gauge" commands: the battery it measures, learning
// over charge cycles, and what it reports as learned in the driver's layout.
#include "platform/board/control/gauge_commands.h"

#include "platform/board/gauge/cMax17055Model.h"

#include <gtest/gtest.h>

TEST(GaugeCommands, LearningMovesWhatTheGaugeReportsAsLearned)
{
  cMax17055Model gauge;
  // A gauge fresh from its power-on reset.
  EXPECT_EQ(sim_gauge_command(gauge, "learned"), "OK 112,8766,3000,0,3000");
  EXPECT_EQ(sim_gauge_command(gauge, "learn 2"), "OK");
  EXPECT_EQ(sim_gauge_command(gauge, "learned"), "OK 114,8764,2999,200,2999");
  // What it learned is gone after a power-on reset.
  gauge.powerOnReset();
  EXPECT_EQ(sim_gauge_command(gauge, "learned"), "OK 112,8766,3000,0,3000");
}

TEST(GaugeCommands, TheBatteryItMeasuresAndWhatItRefuses)
{
  cMax17055Model gauge;
  EXPECT_EQ(sim_gauge_command(gauge, "100 4150 -250"), "OK");
  EXPECT_EQ(gauge.reg(cMax17055Model::kRepSOC), 100 * 256);
  EXPECT_EQ(gauge.reg(cMax17055Model::kCurrent), static_cast<uint16_t>(-250 * 32 / 5));

  const char* const refused[] = {"", "learn", "learn 0", "learn 101", "learn two", "learn 1 2", "learned now",
                                 "101 3800", "50", "50 0", "50 3800 much", "50 3800 0 1", "forget"};
  for (const char* arguments : refused) EXPECT_EQ(sim_gauge_command(gauge, arguments), "ERR bad argument") << arguments;
  EXPECT_EQ(sim_gauge_command(gauge, "learned"), "OK 112,8766,3000,0,3000");
}
