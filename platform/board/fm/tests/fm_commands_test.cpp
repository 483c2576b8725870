// The simulator's "fm" commands: the stations they put on the air are what the tuner's seeks
// find; bad frequencies and words are refused without changing anything.
#include "platform/board/control/sim_fm_commands.h"
#include "platform/board/fm/cSi4705Model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds text commands to sim_fm_command() and compares both the reply and the station list the
// tuner model then holds. This helper reduces that list to its frequencies, in list order, so a
// table row can state the whole expected list. Signal strengths are therefore checked separately,
// and the status test also mixes text commands with raw bus writes to the same tuner.
std::vector<uint16_t> frequencies(const cSi4705Model& tuner)
{
  std::vector<uint16_t> out;
  for (const cSi4705Model::sStation& station : tuner.stations()) out.push_back(station.frequency);
  return out;
}

TEST(FmCommands, ANewTunerHearsTheDemoStations)
{
  cSi4705Model tuner;
  EXPECT_EQ(frequencies(tuner), (std::vector<uint16_t>{8830, 9520, 10150, 10470, 10620}));
  for (const cSi4705Model::sStation& station : tuner.stations()) {
    // Found at every sensitivity: above the strictest thresholds (RSSI 20, SNR 3).
    EXPECT_GE(station.rssi, 20);
    EXPECT_GE(station.snr, 3);
  }
}

TEST(FmCommands, CommandsChangeTheStationsOnTheAir)
{
  cSi4705Model tuner;
  // The rows run in order on one tuner, each starting from the list the row before left, so moving
  // or removing one changes what later rows must expect. The refused 63.95 and 108.05 lie just
  // outside the chip's range of 64.00 to 108.00.
  const struct {
    const char* command;
    const char* reply;
    std::vector<uint16_t> stations;
  } steps[] = {
      {"stations 87.9 10150:30:8 104.75", "OK", {8790, 10150, 10475}},
      {"add 64.00 50 20", "OK", {6400, 8790, 10150, 10475}},
      {"add 64 50 20", "ERR bad argument", {6400, 8790, 10150, 10475}},  // 640 kHz, not 64 MHz
      {"add 101.5 60", "OK", {6400, 8790, 10150, 10475}},
      {"remove 87.90", "OK", {6400, 10150, 10475}},
      {"remove 99.0", "ERR no station on 99.00", {6400, 10150, 10475}},
      {"stations 63.95", "ERR bad argument", {6400, 10150, 10475}},
      {"stations 108.05", "ERR bad argument", {6400, 10150, 10475}},
      {"add 10150:xx", "ERR bad argument", {6400, 10150, 10475}},
      {"stations", "ERR bad argument", {6400, 10150, 10475}},
      {"clear", "OK", {}},
      {"demo", "OK", {8830, 9520, 10150, 10470, 10620}},
      {"tune 101.5", "ERR fm: unknown command", {8830, 9520, 10150, 10470, 10620}},
      {"", "ERR fm: command missing", {8830, 9520, 10150, 10470, 10620}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(sim_fm_command(tuner, step.command), step.reply);
    // Checked after refusals too, which shows that a refused command left the list alone.
    EXPECT_EQ(frequencies(tuner), step.stations);
  }
  // 101.5 is already on the air from the demo list with RSSI 52. The list of frequencies cannot
  // show an entry being updated, so the new RSSI of 60 is looked up directly.
  sim_fm_command(tuner, "add 101.5 60 9");
  for (const cSi4705Model::sStation& station : tuner.stations()) {
    if (station.frequency == 10150) {
      EXPECT_EQ(station.rssi, 60);
    }
  }
}

TEST(FmCommands, StatusTellsPowerFrequencyAndStations)
{
  cSi4705Model tuner;
  ASSERT_EQ(sim_fm_command(tuner, "stations 95.2:38:15"), "OK");
  // Stations can be set while the tuner is off; the frequency is 0.00 because nothing has been
  // tuned yet.
  EXPECT_EQ(sim_fm_command(tuner, "status"), "OK power=off freq=0.00 stations=95.20:38:15");
  const uint8_t powerUp[] = {0x01, 0x00, 0xB0};
  // Without this the tune below would be refused and the frequency would stay 0.
  ASSERT_TRUE(tuner.write(powerUp, sizeof powerUp));
  const uint8_t tune[] = {0x20, 0x00, 0x25, 0x30, 0x00};  // 9520
  ASSERT_TRUE(tuner.write(tune, sizeof tune));
  EXPECT_EQ(sim_fm_command(tuner, "status"), "OK power=on freq=95.20 stations=95.20:38:15");
  EXPECT_EQ(sim_fm_command(tuner, "stuck maybe"), "ERR bad argument");
  EXPECT_EQ(sim_fm_command(tuner, "stuck on"), "OK");
}

}  // namespace
