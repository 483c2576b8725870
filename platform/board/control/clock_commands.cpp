/*
 * Answers the clock commands: it splits off the verb, then sets or reads the microcontroller's
 * time, reads its armed alarm or changes the program's time scale. Times are parsed by the control
 * server's sim_parse_time, so both accept the same format and range.
 */
#include "platform/board/control/clock_commands.h"

#include "platform/board/control/cSimControlServer.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/clock/clock.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::string formatTime(const SYSTEMTIME& time)
{
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.wYear}, unsigned{time.wMonth},
                unsigned{time.wDay}, unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond});
  return text;
}

// A time scale as VOCAMOR_TIME_SCALE takes it: a whole number from 1 to 100000, digits only.
std::optional<unsigned> parseScale(const std::string& text)
{
  // Six characters are enough for 100000 and keep strtoul far from overflow; the digit test
  // refuses the signs and blanks it would accept.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < 1 || value > 100000) return {};
  return static_cast<unsigned>(value);
}

}  // namespace

std::string sim_clock_command(cMcuPeer& mcu, const std::string& arguments)
{
  // Split at the first blank only, because a time holds one itself: "set 2024-04-09 13:05:00"
  // leaves "2024-04-09 13:05:00" in rest.
  const size_t split = arguments.find(' ');
  const std::string verb = arguments.substr(0, split);
  const std::string rest = split == std::string::npos ? std::string() : arguments.substr(split + 1);
  if (verb == "set") {
    const std::optional<SYSTEMTIME> time = sim_parse_time(rest);
    if (!time) return "ERR bad argument";
    // Set first, so that the time sent next is the new one.
    mcu.setTime(*time);
    return mcu.sendTime() ? "OK" : "ERR send failed";
  }
  if (verb == "scale") {
    const std::optional<unsigned> scale = parseScale(rest);
    if (!scale) return "ERR bad argument";
    // Taken as the environment's scale is: divided by a slow build's slowdown.
    clock_set_time_scale(*scale);
    return "OK";
  }
  // The verbs from here on take no argument.
  if (!rest.empty()) return "ERR bad argument";
  if (verb == "now") return "OK " + formatTime(mcu.now());
  if (verb == "alarm") {
    const std::optional<std::pair<uint8_t, uint8_t>> alarm = mcu.armedAlarm();
    if (!alarm) return "OK none";
    char text[24];
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned{alarm->first}, unsigned{alarm->second});
    return std::string("OK ") + text;
  }
  return "ERR unknown clock command";
}
