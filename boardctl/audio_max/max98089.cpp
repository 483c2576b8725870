// The codec's operations: init table, routing, levels, mute, equaliser and probe.
#include "boardctl/audio_max/max98089.h"

#include "boardctl/audio_max/max98089_io.h"
#include "boardctl/audio_max/max98089_state.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <utility>

namespace {

using tRegWrite = std::pair<uint8_t, uint8_t>;

constexpr uint8_t REG_EQ_ENABLE = 0x49;
constexpr uint8_t REG_REVISION = 0xFF;
// First of the 100 coefficient registers that max_SetEq fills, 0x52 to 0xB5.
constexpr uint8_t REG_EQ_FIRST = 0x52;

// Lies above the level bits (31 is 0x1F), so muting can be switched on and off without losing the
// level.
constexpr uint8_t SPEAKER_MUTE_BIT = 0x80;
constexpr int LEVEL_MAX = 31;

// Written in this order while the codec is in shutdown. The speaker registers 0x3D and 0x3E are
// left out because max98089CodecInit writes them through the shadow, which has to match them.
constexpr tRegWrite kInitTable[] = {
    {0x4E, 0xF0}, {0x4B, 0x80}, {0x0F, 0x02}, {0x47, 0x00}, {0x10, 0x20}, {0x4C, 0x00}, {0x11, 0x70},
    {0x12, 0x60}, {0x13, 0x00}, {0x14, 0x10}, {0x15, 0x00}, {0x16, 0x43}, {0x19, 0x70}, {0x1A, 0x60},
    {0x1B, 0x00}, {0x1C, 0x90}, {0x1D, 0x02}, {0x1E, 0x91}, {0x50, 0x0F}, {0x4D, 0x33}, {0x2B, 0x80},
    {0x2C, 0x80}, {0x22, 0x84}, {0x25, 0x80}, {0x26, 0x80}, {0x27, 0x00}, {0x39, 0x10}, {0x3A, 0x10},
};

// Speaker level written by the init table, before any volume is set.
constexpr uint8_t SPEAKER_INIT_LEVEL = 0x10;

// Kept apart from the level so that a volume set while muted is stored with the mute bit and stays
// silent until unmuted.
std::atomic<bool> g_bSpeakerMuted{false};
// The values last written to 0x3D and 0x3E, mute bit included.
std::atomic<uint8_t> g_speakerShadow3D{0};
std::atomic<uint8_t> g_speakerShadow3E{0};

// A failed write is logged by the write itself and the sequence goes on, as on the board.
void writeAll(std::initializer_list<tRegWrite> writes)
{
  for (const tRegWrite& write : writes) max98089WriteRegister(write.first, write.second);
}

// Keeps a level out of the mute bit: 40 becomes 31 and -5 becomes 0.
int clampLevel(int level)
{
  return std::clamp(level, 0, LEVEL_MAX);
}

// Level 0x10 becomes 0x90 when muted, and 0x90 becomes 0x10 again when unmuted.
uint8_t withMute(uint8_t level, bool muted)
{
  return muted ? static_cast<uint8_t>(level | SPEAKER_MUTE_BIT) : static_cast<uint8_t>(level & ~SPEAKER_MUTE_BIT);
}

// The shadow is what max_SetMuteSpk later starts from, so the levels need not be read back from
// the codec. Any new write to 0x3D or 0x3E has to go through here, or the next mute change would
// put the old level back.
void writeSpeakerShadow(uint8_t value3D, uint8_t value3E)
{
  g_speakerShadow3D = value3D;
  g_speakerShadow3E = value3E;
  max98089WriteRegister(0x3D, value3D);
  max98089WriteRegister(0x3E, value3E);
}

int hardwareKind()
{
  return stm32HardwareKind();
}

// The first write of the init, retried once: a driver that was just reset may drop it.
bool enterShutdownForInit()
{
  if (max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_ENTER)) return true;
  log_debug_output("MAX98089: initial I2C transfer timed out; retry once after driver reset\r\n");
  if (max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_ENTER)) {
    log_debug_output("MAX98089: retry after driver reset succeeded\r\n");
    return true;
  }
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "MAX98089 did not respond to the initial register write");
  log_debug_output("MAX98089: retry after driver reset failed\r\n");
  return false;
}

} // namespace

// Bit 0x08 of the detect register chooses how many status bits must be set: only 0x40 when it is
// set, both 0x80 and 0x40 when it is clear. A status of 0x40 therefore means headphones with
// detect 0x0B, which max_SelectRecord writes for one of its routes, but none with detect 0x00.
bool max_HeadphonesPresent(uint8_t jackStatus, uint8_t jackDetect)
{
  const uint8_t mask = (jackDetect & 0x08) != 0 ? 0x40 : 0xC0;
  return (jackStatus & mask) == mask;
}

// Keeps the two low bits and replaces the rest. From 0x33 it gives 0xC3 for headphones and 0x3F
// for the speaker.
uint8_t max_OutputRouting(uint8_t previous, bool headphones)
{
  return static_cast<uint8_t>((previous & 0x03) | (headphones ? 0xC0 : 0x3C));
}

// Only the bus and the first write decide the result. Later writes may fail one by one, each
// logged, and the sequence still runs on to leave shutdown.
bool max98089CodecInit()
{
  cCodecBus bus("init_registers");
  if (!bus.held()) return false;
  if (!enterShutdownForInit()) return false;
  for (const tRegWrite& write : kInitTable) max98089WriteRegister(write.first, write.second);

  // The levels written next carry no mute bit, so the flag is cleared with them. A flag left set
  // from before would make max_SetMuteSpk(true) return without muting.
  g_bSpeakerMuted = false;
  writeSpeakerShadow(SPEAKER_INIT_LEVEL, SPEAKER_INIT_LEVEL);

  const uint8_t routing = max98089ReadOrZero(REG_OUTPUT_ENABLE);
  const uint8_t jackStatus = max98089ReadOrZero(REG_JACK_STATUS);
  const uint8_t jackDetect = max98089ReadOrZero(REG_JACK_DETECT);
  // The full value read is kept here (not its two low bits): the init table left 0x33.
  if (max_HeadphonesPresent(jackStatus, jackDetect)) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "max98089CodecInit() phone jack select");
    // With 0x33 read back this writes 0xF3, and the speaker branch writes 0x3F. A failed read
    // counts as 0 and gives 0xC0 or 0x3C.
    max98089WriteRegister(REG_OUTPUT_ENABLE, static_cast<uint8_t>(routing | 0xC0));
  } else {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "max98089CodecInit() phone jack unselect");
    max98089WriteRegister(REG_OUTPUT_ENABLE, static_cast<uint8_t>(routing | 0x3C));
  }
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  max98089ReadOrZero(REG_STATUS);
  return true;
}

bool max_ProbeI2C(const char* stage)
{
  log_debug_printf("MAX98089 PROBE: %s begin\r\n", stage);
  cCodecBus bus("max_ProbeI2C");
  if (!bus.held()) {
    log_debug_printf("MAX98089 PROBE: %s open failed\r\n", stage);
    return false;
  }
  uint8_t revision = 0;
  // Success means that the transfer worked. The revision is only traced, not compared, and shows
  // as 0x00 when the read failed.
  const bool answered = max98089ReadRegister(REG_REVISION, &revision);
  log_debug_printf("MAX98089 PROBE: %s %s revision=0x%02x\r\n", stage, answered ? "ok" : "failed", revision);
  return answered;
}

bool max_IsPhoneJack()
{
  cCodecBus bus;
  if (!bus.held()) return false;
  const uint8_t jackDetect = max98089ReadOrZero(REG_JACK_DETECT);
  const uint8_t jackStatus = max98089ReadOrZero(REG_JACK_STATUS);
  // A failed status read counts as 0, which never satisfies the mask, so it is reported as no
  // headphones.
  return max_HeadphonesPresent(jackStatus, jackDetect);
}

// The plug is seen on a GPIO pin chosen by the hardware kind, not in a codec register. The bus is
// taken all the same, so callers must not already own it.
bool max_IsLineInJack()
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CODEC, "max_IsLineInJack 1");
  cCodecBus bus;
  if (!bus.held()) return false;
  const DWORD pin = board_pin(eBoardPinLineInDetect, hardwareKind());
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CODEC, "max_IsLineInJack 2");
  GpioMakeInput(gpio_handle(), pin);
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CODEC, "max_IsLineInJack 3");
  const bool plugged = GpioReadPin(gpio_handle(), pin) != 0;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CODEC, "max_IsLineInJack 4");
  return plugged;
}

bool max_SelectRecord(int input)
{
  // Asked before this function takes the bus, because max_IsLineInJack takes and releases it
  // itself. Its release clears the thread's handle, so a call made inside this ownership would
  // leave the writes below without one.
  const bool lineIn = max_IsLineInJack();
  cCodecBus bus;
  if (!bus.held()) return false;
  const DWORD selector = board_pin(eBoardPinMicLineSelect, hardwareKind());
  GpioMakeOutput(gpio_handle(), selector);
  // Low is the default for the selector; only the microphone route with a line-in plug present
  // raises it again.
  GpioClearPin(gpio_handle(), selector);
  g_recordInput = input;

  // Common to all routes, and the codec stays in shutdown until the chosen route is written. The
  // route may override these values: the microphone route without a plug changes 0x15 to 0x40 and
  // 0x1D to 0x42.
  writeAll({{REG_SHUTDOWN, SHUTDOWN_ENTER}, {0x15, 0x00}, {0x1D, 0x02}, {0x18, 0x90}});
  if (input == 0 && !lineIn) {
    writeAll({{0x48, 0x30}, {0x4C, 0x03}, {0x1E, 0x81}, {0x15, 0x40}, {0x1D, 0x42}, {0x33, 0x00}, {0x34, 0x00}});
  } else if (input == 0) {
    GpioSetPin(gpio_handle(), selector);
    writeAll({{0x4C, 0x0B}, {0x48, 0x00}, {0x36, 0x34}, {0x3F, 0x42}, {0x40, 0x8F}, {0x4A, 0x00}, {0x23, 0x40},
              {0x24, 0x40}, {0x1E, 0x81}, {0x33, 0x00}, {0x34, 0x00}});
  } else if (input == 1 && !lineIn) {
    // Line-in was asked for but nothing is plugged, so these seven registers go back to their init
    // table values.
    writeAll({{0x4C, 0x00}, {0x19, 0x70}, {0x1A, 0x60}, {0x1B, 0x00}, {0x1C, 0x90}, {0x1D, 0x02}, {0x1E, 0x91}});
  } else if (input == 1) {
    writeAll({{0x37, 0x07}, {0x38, 0x07}, {0x48, 0x00}, {0x4C, 0x83}, {0x23, 0x04}, {0x24, 0x08}, {0x1E, 0x81},
              {0x33, 0x00}, {0x34, 0x00}});
  }
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  max98089ReadOrZero(REG_JACK_STATUS);
  // True means that the bus was held for the sequence; a register write that failed shows only in
  // the log.
  return true;
}

// Writes the registers for one of the cases made by the switch, the stored input and the line-in
// plug. It has to run again after max_SelectRecord or a plug change, since nothing here follows
// them.
bool max_SetPassThrough(bool on)
{
  const bool lineIn = max_IsLineInJack();
  cCodecBus bus;
  if (!bus.held()) return false;
  const bool kind230 = hardwareKind() == STM32_KIND_230;
  // The value for an unconnected path in registers 0x2B, 0x2C, 0x25 and 0x26 depends on the
  // hardware kind.
  const uint8_t d = kind230 ? 0x01 : 0x80;
  const int input = g_recordInput;
  const auto offBlock = [d] {
    writeAll({{0x2B, d}, {0x2C, d}, {0x28, 0x80}, {0x29, 0x80}, {0x22, 0x84}, {0x25, d}, {0x26, d}, {0x27, 0x00}});
  };

  writeAll({{REG_SHUTDOWN, SHUTDOWN_ENTER}, {0x16, 0x43}});
  if (!on) {
    offBlock();
  } else if (input == 0 && !lineIn) {
    // This case differs from pass-through off only in register 0x16, which gets 0x63 in place of
    // 0x43.
    max98089WriteRegister(0x16, 0x63);
    offBlock();
  } else if (input == 0) {
    writeAll({{0x2B, 0x40}, {0x2C, 0x40}, {0x25, 0x40}, {0x26, 0x40}, {0x28, 0x40}, {0x29, 0x40}, {0x27, 0x30}});
  } else if (input == 1 && !lineIn) {
    writeAll({{0x2B, d}, {0x2C, d}, {0x28, 0x80}, {0x29, 0x80}, {0x22, 0x21}, {0x25, d}, {0x26, d}});
    if (!kind230) max98089WriteRegister(0x27, 0x00);
  } else if (input == 1) {
    // The two kinds use the same values with 0x02 and 0x04 exchanged within each register pair.
    if (kind230) {
      writeAll({{0x2B, 0x04}, {0x2C, 0x02}, {0x25, 0x02}, {0x26, 0x04}});
    } else {
      writeAll({{0x2B, 0x02}, {0x2C, 0x04}, {0x25, 0x04}, {0x26, 0x02}});
    }
    writeAll({{0x28, 0x02}, {0x29, 0x04}, {0x27, 0x30}});
  }
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  max98089ReadOrZero(REG_JACK_STATUS);
  return true;
}

bool max_SelectOutput(bool headphones, bool override)
{
  cCodecBus bus;
  if (!bus.held()) return false;
  // Set while the bus is held, so a jack event handled after this call sees it before deciding
  // whether to reroute.
  g_bOutputOverride = override;
  const uint8_t routing = max98089ReadOrZero(REG_OUTPUT_ENABLE);
  max98089ReadOrZero(REG_JACK_STATUS);
  max98089ReadOrZero(REG_JACK_DETECT);
  writeAll({{REG_SHUTDOWN, SHUTDOWN_ENTER},
            {REG_OUTPUT_ENABLE, max_OutputRouting(routing, headphones)},
            {0x2A, 0x80},
            {REG_SHUTDOWN, SHUTDOWN_LEAVE}});
  return true;
}

bool max_SetVolumeSpk(int first, int second)
{
  cCodecBus bus;
  if (!bus.held()) return false;
  const uint8_t levelFirst = static_cast<uint8_t>(clampLevel(first));
  const uint8_t levelSecond = static_cast<uint8_t>(clampLevel(second));
  const bool muted = g_bSpeakerMuted;
  // The second level goes to 0x3D and 0x3C, the first to 0x3E and 0x3B, and only 0x3D and 0x3E
  // carry the mute bit. Levels 10 and 40 while muted give 0x3D = 0x9F, 0x3E = 0x8A, 0x3B = 0x0A
  // and 0x3C = 0x1F.
  writeSpeakerShadow(withMute(levelSecond, muted), withMute(levelFirst, muted));
  writeAll({{0x3B, levelFirst}, {0x3C, levelSecond}});
  return true;
}

void max_SetMuteSpk(bool muted)
{
  if (g_bSpeakerMuted == muted) return;
  cCodecBus bus;
  if (!bus.held()) return;
  // Changed only once the bus is held. Set earlier, a call that could not get the bus would make
  // the next one return at the top as already done.
  g_bSpeakerMuted = muted;
  writeSpeakerShadow(withMute(g_speakerShadow3D, muted), withMute(g_speakerShadow3E, muted));
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "bMuted: %d", muted ? 1 : 0);
}

bool max_SetVolumeHP(int first, int second)
{
  cCodecBus bus;
  if (!bus.held()) return false;
  writeAll({{0x39, static_cast<uint8_t>(clampLevel(first))}, {0x3A, static_cast<uint8_t>(clampLevel(second))}});
  return true;
}

bool max_SetEq(const uint8_t* coefficients, bool on)
{
  cCodecBus bus;
  if (!bus.held()) return false;
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_ENTER);
  if (coefficients != nullptr) {
    // The caller must pass 100 bytes; the length is not checked. Each word is swapped on the way:
    // bytes 0x34, 0x12 at the start put 0x12 in 0x52 and 0x34 in 0x53.
    for (int i = 0; i < 50; ++i) {
      const uint8_t low = coefficients[2 * i];
      const uint8_t high = coefficients[2 * i + 1];
      max98089WriteRegister(static_cast<uint8_t>(REG_EQ_FIRST + 2 * i), high);
      max98089WriteRegister(static_cast<uint8_t>(REG_EQ_FIRST + 2 * i + 1), low);
    }
  }
  const uint8_t enable = max98089ReadOrZero(REG_EQ_ENABLE);
  // Only the two low bits switch the equalisers; the other six keep the value just read. Without
  // new coefficients, those already in the codec stay in use.
  max98089WriteRegister(REG_EQ_ENABLE, static_cast<uint8_t>((enable & 0xFC) | (on ? 0x03 : 0x00)));
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  return true;
}

// Writes no register but the shutdown one, so it restores neither routing nor levels.
bool max_Enable()
{
  cCodecBus bus;
  if (!bus.held()) return false;
  max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  return true;
}
