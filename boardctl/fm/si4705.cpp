// The Si4705 command set over the I2C bus.
#include "boardctl/fm/si4705.h"

#include "boardctl/bus/i2c_bus.h"
#include "boardctl/bus/i2c_transfer.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"

#include <cstring>

namespace {

constexpr uint8_t CMD_POWER_UP = 0x01;
constexpr uint8_t CMD_GET_REV = 0x10;
constexpr uint8_t CMD_SET_PROPERTY = 0x12;
constexpr uint8_t CMD_GET_INT_STATUS = 0x14;
constexpr uint8_t CMD_FM_TUNE_FREQ = 0x20;
constexpr uint8_t CMD_FM_SEEK_START = 0x21;
constexpr uint8_t CMD_FM_TUNE_STATUS = 0x22;

// FM receive with the external reference clock; digital audio output.
constexpr uint8_t POWER_UP_ARG1 = 0x00;
constexpr uint8_t POWER_UP_ARG2 = 0xB0;

constexpr uint16_t PROPERTY_DEBUG = 0xFF00;
constexpr uint16_t FM_BLEND_RSSI_STEREO_THRESHOLD = 0x1800;
constexpr uint16_t FM_BLEND_RSSI_MONO_THRESHOLD = 0x1801;
constexpr uint16_t FM_BLEND_STEREO_THRESHOLD = 0x1105;
constexpr uint16_t FM_BLEND_MONO_THRESHOLD = 0x1106;

constexpr uint32_t STATUS_POLL_MS = 120;
constexpr uint32_t STATUS_TIMEOUT_MS = 10000;
constexpr uint32_t POWER_UP_SETTLE_MS = 110;
constexpr uint32_t SEEK_SETTLE_MS = 10;

// Offsets in the GET_REV answer of the parts that tell the chip's generation.
constexpr size_t REV_SIZE = 9;
constexpr size_t REV_COMPONENT_MAJOR = 6;
constexpr size_t REV_COMPONENT_MINOR = 7;
constexpr size_t REV_CHIP = 8;

// The last GET_REV answer, kept for the power-up's choice of blend properties.
uint8_t g_revision[REV_SIZE] = {};

bool revisionIs(char major, char minor, char chip)
{
  return g_revision[REV_COMPONENT_MAJOR] == static_cast<uint8_t>(major) &&
         g_revision[REV_COMPONENT_MINOR] == static_cast<uint8_t>(minor) &&
         g_revision[REV_CHIP] == static_cast<uint8_t>(chip);
}

unsigned operationFailed(const char* name)
{
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s-: error RADIO_E_I2COP", name);
  return RADIO_E_I2COP;
}

void Si4705_Disable_Debug_Feature(HANDLE i2c)
{
  const uint8_t command[] = {CMD_SET_PROPERTY, 0x00, PROPERTY_DEBUG >> 8, PROPERTY_DEBUG & 0xFF, 0x00, 0x00};
  if (Si4705_I2C_Operation(i2c, command, sizeof command, nullptr, 0) != 0) {
    log_debug_output("Si4705_Disable_Debug_Feature has problems!\r\n");
  }
}

} // namespace

unsigned Si4705_I2C_Operation(HANDLE i2c, const uint8_t* command, size_t length, uint8_t* response,
                              size_t responseLength)
{
  static const char* const kName = "Si4705_I2C_Operation";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+", kName);
  if (!cI2CTransfer().write(i2c_write_address(I2C_ADDRESS_SI4705), command, length).run(i2c)) {
    log_debug_output("Si4705_I2C_Operation READ 1 I2CTransfer is problem!!!\r\n");
    return operationFailed(kName);
  }
  if (responseLength > 0) {
    const bool read = cI2CTransfer()
                          .write(i2c_read_address(I2C_ADDRESS_SI4705), nullptr, 0)
                          .read(response, static_cast<uint16_t>(responseLength))
                          .run(i2c);
    if (!read) {
      log_debug_output("Si4705_I2C_Operation READ 2 I2CTransfer is problem!!!\r\n");
      return operationFailed(kName);
    }
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s-: return %u", kName, 0u);
  return 0;
}

bool Si4705_Get_Comand_Status(HANDLE i2c, uint8_t wanted)
{
  static const char* const kName = "Si4705_Get_Comand_Status";
  uint8_t status = 0;
  const uint32_t started = GetTickCount();
  for (;;) {
    if ((status & wanted) == wanted) return true;
    Sleep(STATUS_POLL_MS);
    const uint8_t command[] = {CMD_GET_INT_STATUS};
    const unsigned error = Si4705_I2C_Operation(i2c, command, sizeof command, &status, 1);
    if (error != 0) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s: I2C error %u while waiting for status 0x%02X", kName, error, wanted);
      return false;
    }
    if ((status & wanted) == wanted) return true;
    if (GetTickCount() - started >= STATUS_TIMEOUT_MS) break;
  }
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s: timeout waiting for status 0x%02X, last status 0x%02X", kName, wanted,
       status);
  return false;
}

bool Si4705_SetProperty(HANDLE i2c, uint16_t property, uint16_t value)
{
  const uint8_t command[] = {CMD_SET_PROPERTY,
                             0x00,
                             static_cast<uint8_t>(property >> 8),
                             static_cast<uint8_t>(property & 0xFF),
                             static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value & 0xFF)};
  uint8_t status = 0;
  return Si4705_I2C_Operation(i2c, command, sizeof command, &status, 1) == 0;
}

bool Si4705_On(HANDLE i2c)
{
  const uint8_t powerUp[] = {CMD_POWER_UP, POWER_UP_ARG1, POWER_UP_ARG2};
  if (Si4705_I2C_Operation(i2c, powerUp, sizeof powerUp, nullptr, 0) != 0) {
    log_debug_output("Si4705_On has problems!\r\n");
    return false;
  }
  Sleep(POWER_UP_SETTLE_MS);
  const uint8_t getRev[] = {CMD_GET_REV};
  uint8_t revision[REV_SIZE] = {};
  if (Si4705_I2C_Operation(i2c, getRev, sizeof getRev, revision, sizeof revision) != 0) {
    log_debug_output("problem to send Si4705_GET_INFO!\r\n");
    return false;
  }
  memcpy(g_revision, revision, sizeof g_revision);

  if (revisionIs('7', '0', 'D')) {
    log_debug_output("d60");
    Si4705_Disable_Debug_Feature(i2c);
    Si4705_SetProperty(i2c, FM_BLEND_RSSI_STEREO_THRESHOLD, 49);
    Si4705_SetProperty(i2c, FM_BLEND_RSSI_MONO_THRESHOLD, 30);
  }
  if (revisionIs('2', '0', 'B')) {
    log_debug_output("20b");
    Si4705_SetProperty(i2c, FM_BLEND_STEREO_THRESHOLD, 49);
    Si4705_Get_Comand_Status(i2c, SI4705_STATUS_CTS);
    Si4705_SetProperty(i2c, FM_BLEND_MONO_THRESHOLD, 30);
    Si4705_Get_Comand_Status(i2c, SI4705_STATUS_CTS);
  }

  static const struct {
    uint16_t property;
    uint16_t value;
  } kProperties[] = {
      {0x0104, 44100},                       // digital output sample rate
      {0x0102, 0},                           // digital output format
      {0x0201, 32768},                       // reference clock
      {0x0202, 1},                           // reference clock prescaler
      {FM_ANTENNA_INPUT, 0},
      {0x1100, 2},                           // de-emphasis
      {0x1400, FM_BAND_BOTTOM},              // seek band bottom
      {0x1401, FM_SEEK_TOP},                 // seek band top
      {0x1402, 10},                          // seek spacing, written twice
      {0x1402, 10},
      {FM_SEEK_TUNE_SNR_THRESHOLD, 3},
      {FM_SEEK_TUNE_RSSI_THRESHOLD, 20},
  };
  for (const auto& entry : kProperties) Si4705_SetProperty(i2c, entry.property, entry.value);
  log_debug_output(" ready\r\n");
  return true;
}

uint16_t Si4705_TUNE_STATUS(HANDLE i2c, sFmTuneStatus* status)
{
  const uint8_t command[] = {CMD_FM_TUNE_STATUS, 0x00};
  if (Si4705_I2C_Operation(i2c, command, sizeof command, status->bytes, sizeof status->bytes) != 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s: problem to send Si4705_TUNE_STATUS", "Si4705_TUNE_STATUS");
    return 0;
  }
  return static_cast<uint16_t>(status->bytes[2] * 256 + status->bytes[3]);
}

uint16_t Si4705_TUNE_FREQ(HANDLE i2c, uint16_t frequency, sFmTuneStatus* status)
{
  const uint8_t command[] = {CMD_FM_TUNE_FREQ, 0x00, static_cast<uint8_t>(frequency >> 8),
                             static_cast<uint8_t>(frequency & 0xFF), 0x00};
  if (Si4705_I2C_Operation(i2c, command, sizeof command, nullptr, 0) != 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "problem to send Si4705_TUNE_FREQ");
  }
  if (!Si4705_Get_Comand_Status(i2c, SI4705_STATUS_CTS | SI4705_STATUS_STC)) return 0;
  return Si4705_TUNE_STATUS(i2c, status);
}

uint16_t Si4705_SEEK_START(HANDLE i2c, bool up, bool wrap, sFmTuneStatus* status)
{
  const uint8_t mode = static_cast<uint8_t>((up ? 0x08 : 0x00) | (wrap ? 0x04 : 0x00));
  const uint8_t command[] = {CMD_FM_SEEK_START, mode};
  Si4705_I2C_Operation(i2c, command, sizeof command, nullptr, 0);
  if (!Si4705_Get_Comand_Status(i2c, SI4705_STATUS_CTS | SI4705_STATUS_STC)) return 0;
  Sleep(SEEK_SETTLE_MS);
  return Si4705_TUNE_STATUS(i2c, status);
}
