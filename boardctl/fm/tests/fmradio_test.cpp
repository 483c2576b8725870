// The tuner driver on the simulated Si4705: power-up and its properties, the band limits of
// a tune, seeks that stop at stations or the band edge, scans, antenna and sensitivity, and
// the failures of a tuner that does not answer.
#include "boardctl/fm/tests/tuner_fixture.h"

#include "boardctl/fm/si4705.h"
#include "platform/wince/lasterror.h"

namespace {

constexpr uint8_t SET_PROPERTY = 0x12;
constexpr uint8_t FM_TUNE_FREQ = 0x20;
constexpr uint8_t FM_SEEK_START = 0x21;

tCommand property(uint16_t id, uint16_t value)
{
  return {SET_PROPERTY, 0x00, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xFF),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

// The fixed property set every power-up ends with.
const std::vector<tCommand> kPowerUpProperties = {
    property(0x0104, 44100), property(0x0102, 0),     property(0x0201, 32768), property(0x0202, 1),
    property(0x1107, 0),     property(0x1100, 2),     property(0x1400, 6400),  property(0x1401, 10790),
    property(0x1402, 10),    property(0x1402, 10),    property(0x1403, 3),     property(0x1404, 20),
};

const std::vector<cSi4705Model::sStation> kStations = {
    {8750, 45, 20}, {9120, 30, 12}, {10010, 12, 9}, {10150, 50, 25}, {10790, 40, 18},
};

TEST_F(TunerBench, PowerUpProgramsTheChipByItsRevision)
{
  struct {
    char revision[3];
    std::vector<tCommand> blend;
  } const cases[] = {
      {{'7', '0', 'D'}, {property(0xFF00, 0), property(0x1800, 49), property(0x1801, 30)}},
      {{'2', '0', 'B'}, {property(0x1105, 49), {0x14}, property(0x1106, 30), {0x14}}},
      {{'6', '0', 'C'}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.revision, 3));
    m_tuner->setRevision(c.revision[0], c.revision[1], c.revision[2]);
    m_tuner->clearCommands();
    ASSERT_TRUE(FMRadioInit());
    EXPECT_TRUE(FMRadioIsReady());
    std::vector<tCommand> expected = {{0x01, 0x00, 0xB0}, {0x10}};
    expected.insert(expected.end(), c.blend.begin(), c.blend.end());
    expected.insert(expected.end(), kPowerUpProperties.begin(), kPowerUpProperties.end());
    EXPECT_EQ(m_tuner->commands(), expected);
  }
  EXPECT_EQ(m_board.gpio().level(kFmResetPin), 1);
  EXPECT_EQ(m_board.gpio().direction(kFmResetPin), cGpioModel::eDirectionOutput);
  EXPECT_EQ(m_board.gpio().direction(kFmSecondPin), cGpioModel::eDirectionInput);
}

TEST_F(TunerBench, PowerUpFailsWhenTheTunerDoesNotAnswer)
{
  struct {
    const char* what;
    unsigned skip;
  } const cases[] = {{"POWER_UP", 0}, {"GET_REV", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_tuner->faults().failNext(ERROR_GEN_FAILURE, 1, c.skip);
    EXPECT_FALSE(FMRadioInit());
    EXPECT_FALSE(FMRadioIsReady());
    EXPECT_EQ(FMRadioSetFreq(10150, nullptr), 0);
  }
  EXPECT_TRUE(m_log.waitFor("API.FM:      [E] Si4705_I2C_Operation-: error RADIO_E_I2COP", 2));
  // The tuner answers again: the next power-up succeeds.
  EXPECT_TRUE(FMRadioInit());
}

TEST_F(TunerBench, NothingIsSentBeforeThePowerUp)
{
  uint16_t out[4] = {};
  EXPECT_EQ(FMRadioSetFreq(10150, nullptr), 0);
  EXPECT_EQ(FMRadioSeek(true), 0);
  EXPECT_EQ(FMRadioScan(out, 4), 0);
  FMRadioSetAntenna(1);
  FMRadioSetSensitivity(1);
  EXPECT_TRUE(m_tuner->commands().empty());
  EXPECT_TRUE(m_log.waitFor("API.FM:      [E] FMRadioScan- 1"));
}

TEST_F(TunerBench, TuneAcceptsTheWholeBandOnly)
{
  powerUp(kStations);
  struct {
    uint16_t asked;
    uint16_t tuned;
  } const cases[] = {{6399, 0}, {6400, 6400}, {10150, 10150}, {10800, 10800}, {10801, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    sFmTuneStatus status;
    EXPECT_EQ(FMRadioSetFreq(c.asked, &status), c.tuned);
    if (c.tuned != 0) {
      EXPECT_EQ(m_tuner->frequency(), c.tuned);
    }
  }
  EXPECT_TRUE(m_log.waitFor("FMRadioSetFreq: invalid dFreq", 2));
  EXPECT_EQ(commandsOf(FM_TUNE_FREQ).size(), 3u);
  // A tune reports the station's signal in its status.
  sFmTuneStatus status;
  ASSERT_EQ(FMRadioSetFreq(10150, &status), 10150);
  EXPECT_EQ(status.bytes[4], 50);
  EXPECT_EQ(status.bytes[5], 25);
}

TEST_F(TunerBench, SeekStopsAtTheNextStationOrTheBandEdge)
{
  powerUp({{9120, 30, 12}});
  struct {
    uint16_t from;
    bool up;
    uint16_t found;
  } const cases[] = {
      {8000, true, 9120}, {10000, false, 9120}, {9120, true, 10790}, {9120, false, 6400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.up ? " up" : " down"));
    ASSERT_EQ(FMRadioSetFreq(c.from, nullptr), c.from);
    m_tuner->clearCommands();
    EXPECT_EQ(FMRadioSeek(c.up), c.found);
    // Never with wrap.
    EXPECT_EQ(commandsOf(FM_SEEK_START), (std::vector<tCommand>{{FM_SEEK_START, c.up ? uint8_t(0x08) : uint8_t(0x00)}}));
  }
}

TEST_F(TunerBench, ScanFindsTheStationsAboveTheThresholds)
{
  powerUp(kStations);
  uint16_t out[16] = {};
  // 100.10 MHz is below the RSSI threshold of 20.
  ASSERT_EQ(FMRadioScan(out, 16), 4);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{8750, 9120, 10150, 10790}));
  EXPECT_TRUE(m_log.waitFor("API.FM:      [I] FMRadioScan: FREQ 10790"));
  EXPECT_EQ(commandsOf(FM_TUNE_FREQ), (std::vector<tCommand>{{FM_TUNE_FREQ, 0x00, 0x19, 0x00, 0x00}}));

  // A more sensitive seek hears the weak station too.
  FMRadioSetSensitivity(2);
  EXPECT_EQ(FMRadioScan(out, 16), 5);
  EXPECT_EQ(out[2], 10010);
}

TEST_F(TunerBench, ScanStopsAtTheMaximumOrWhenNothingIsLeft)
{
  struct {
    std::vector<cSi4705Model::sStation> stations;
    int maximum;
    std::vector<uint16_t> found;
    size_t seeks;
  } const cases[] = {
      {kStations, 2, {8750, 9120}, 2},
      {kStations, 0, {}, 0},
      // A silent band: the first seek runs into the band's top and finds nothing there.
      {{}, 16, {}, 1},
      {{{9500, 60, 30}}, 16, {9500}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stations.size() << " stations, maximum " << c.maximum);
    powerUp(c.stations);
    uint16_t out[16] = {};
    ASSERT_EQ(FMRadioScan(out, c.maximum), static_cast<int>(c.found.size()));
    EXPECT_EQ(std::vector<uint16_t>(out, out + c.found.size()), c.found);
    EXPECT_EQ(commandsOf(FM_TUNE_FREQ).size(), 1u);
    EXPECT_EQ(commandsOf(FM_SEEK_START).size(), c.seeks);
  }
}

TEST_F(TunerBench, SensitivityAndAntennaSetTheirProperties)
{
  powerUp({});
  struct {
    int level;
    uint16_t snr;
    uint16_t rssi;
  } const cases[] = {{1, 2, 10}, {2, 1, 5}, {0, 3, 20}, {3, 3, 20}, {-1, 3, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    m_tuner->clearCommands();
    FMRadioSetSensitivity(c.level);
    EXPECT_EQ(m_tuner->property(FM_SEEK_TUNE_SNR_THRESHOLD), c.snr);
    EXPECT_EQ(m_tuner->property(FM_SEEK_TUNE_RSSI_THRESHOLD), c.rssi);
    EXPECT_EQ(m_tuner->commands().empty(), c.level < 0 || c.level > 2);
  }
  FMRadioSetAntenna(5);
  EXPECT_EQ(m_tuner->property(FM_ANTENNA_INPUT), 1);
  FMRadioSetAntenna(0);
  EXPECT_EQ(m_tuner->property(FM_ANTENNA_INPUT), 0);
}

TEST_F(TunerBench, ATuneThatNeverCompletesTimesOut)
{
  powerUp(kStations);
  m_tuner->setStuck(true);
  const uint32_t started = GetTickCount();
  EXPECT_EQ(FMRadioSetFreq(10150, nullptr), 0);
  EXPECT_GE(GetTickCount() - started, 10000u);
  EXPECT_TRUE(m_log.waitFor("Si4705_Get_Comand_Status: timeout waiting for status 0x81, last status 0x80"));
  EXPECT_TRUE(FMRadioIsReady());
}

TEST_F(TunerBench, ABusErrorWhileWaitingEndsTheTune)
{
  powerUp(kStations);
  // The tune command goes through; the first status poll is not answered.
  m_tuner->faults().failNext(ERROR_GEN_FAILURE, 1, 1);
  EXPECT_EQ(FMRadioSetFreq(10150, nullptr), 0);
  EXPECT_TRUE(m_log.waitFor("Si4705_Get_Comand_Status: I2C error 7 while waiting for status 0x81"));
}

TEST_F(TunerBench, DeinitHoldsTheTunerInReset)
{
  powerUp(kStations);
  FMRadioDeinit();
  EXPECT_FALSE(FMRadioIsReady());
  EXPECT_EQ(m_board.gpio().level(kFmResetPin), 0);
  EXPECT_EQ(FMRadioSeek(true), 0);
}

}  // namespace
