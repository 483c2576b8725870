// The simulator's "bt" commands over the Bluetooth module model; syntax in sim_device_commands.h.
#include "platform/board/control/sim_device_commands.h"

#include "platform/board/bt/cBtModuleModel.h"
#include "platform/board/control/wifi_command_words.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

struct sKeyName {
  const char* name;
  uint8_t operationId;
};

// AVRCP operation ids of a headset's keys.
constexpr sKeyName kKeyNames[] = {{"volup", 0x41},   {"voldown", 0x42}, {"play", 0x44},    {"stop", 0x45},
                                  {"pause", 0x46},   {"forward", 0x4B}, {"backward", 0x4C}};

// Takes exactly six pairs of hex digits joined by colons, in either letter case; anything else
// gives none.
std::optional<tBtAddress> addressOf(const std::string& word)
{
  tBtAddress address{};
  // With 17 characters assured, the last index used, 5 * 3 + 1 = 16, stays inside the word.
  if (word.size() != 17) return std::nullopt;
  for (size_t i = 0; i < 6; ++i) {
    const char high = word[i * 3];
    const char low = word[i * 3 + 1];
    // Pair i starts at i * 3 with its colon just before: for i = 1 the digits are at 3 and 4, the
    // colon at 2. The digits are tested first because strtoul would also accept a sign or a blank.
    if ((i > 0 && word[i * 3 - 1] != ':') || !std::isxdigit(static_cast<unsigned char>(high)) ||
        !std::isxdigit(static_cast<unsigned char>(low)))
      return std::nullopt;
    address[i] = static_cast<uint8_t>(std::strtoul(word.substr(i * 3, 2).c_str(), nullptr, 16));
  }
  return address;
}

std::string addressText(const tBtAddress& address)
{
  // Six pairs and five colons are 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

std::string device(cBtModuleModel& module, const std::vector<std::string>& w)
{
  // w[0] is the word "device" itself. The conditional makes a temporary string, which the
  // reference keeps alive until the function returns.
  const std::string& verb = w.size() > 1 ? w[1] : std::string();
  if (verb == "clear" && w.size() == 2) {
    module.clearDevices();
    return "OK";
  }
  // Parsed once for the verbs that need it; each tests it itself so that it can answer with its
  // own usage text.
  const std::optional<tBtAddress> address = w.size() > 2 ? addressOf(w[2]) : std::nullopt;
  if (verb == "add") {
    // Without a fifth word the value is -60. A given one must fit the signed byte it is stored in.
    const auto rssi = w.size() == 5 ? sim_integer(w[4], -128, 127) : std::optional<long long>(-60);
    if (!address || w.size() < 4 || w.size() > 5 || w[3].empty() || !rssi)
      return "ERR usage: device add ADDR NAME [-128..127]";
    cBtModuleModel::sDevice added;
    added.address = *address;
    added.name = w[3];
    added.rssi = static_cast<int8_t>(*rssi);
    module.addDevice(added);
    return "OK";
  }
  if (verb == "remove") {
    if (!address || w.size() != 3) return "ERR usage: device remove ADDR";
    return module.removeDevice(*address) ? "OK" : "ERR no device " + w[2];
  }
  if (verb == "fail") {
    // Both "none" and a bad number leave this empty. The next check tells them apart by the word,
    // so only "none" goes on, as kNoCompletion.
    const auto status = w.size() == 4 && w[3] != "none" ? sim_integer(w[3], 0, 255) : std::nullopt;
    if (!address || w.size() != 4 || (!status && w[3] != "none")) return "ERR usage: device fail ADDR 0..255|none";
    module.setConnectOutcome(*address, status ? static_cast<int>(*status) : cBtModuleModel::kNoCompletion);
    return "OK";
  }
  return "ERR usage: device add|remove|fail|clear";
}

std::string key(cBtModuleModel& module, const std::vector<std::string>& w)
{
  if (w.size() != 2) return "ERR usage: key NAME|0..255";
  // A number from 0 to 255 is the operation id itself; a name takes its id from the table, so
  // "volup" and "65" both send 0x41.
  std::optional<long long> id = sim_integer(w[1], 0, 255);
  for (const sKeyName& entry : kKeyNames) {
    if (w[1] == entry.name) id = entry.operationId;
  }
  if (!id) return "ERR unknown key " + sim_quote_word(w[1]);
  return module.sendKey(static_cast<uint8_t>(*id)) ? "OK" : "ERR the module's stack is not working";
}

std::string timing(cBtModuleModel& module, const std::vector<std::string>& w)
{
  // Works on a copy: fields not named keep their values, and an error in a later word returns
  // before setTimings, so a bad command changes nothing.
  cBtModuleModel::sTimings timings = module.timings();
  const std::map<std::string, uint32_t*> fields = {
      {"boot", &timings.bootMs}, {"stack", &timings.stackMs}, {"scan", &timings.scanStepMs}, {"link", &timings.linkMs},
      {"page", &timings.pageMs}};
  const std::string usage = "ERR usage: timing NAME=MS ... (boot stack scan link page)";
  if (w.size() < 2) return usage;
  for (size_t i = 1; i < w.size(); ++i) {
    const size_t equals = w[i].find('=');
    // Without '=' this looks up the whole word, which may be a known name such as "boot"; the test
    // for npos on the next line refuses that.
    const auto field = fields.find(w[i].substr(0, equals));
    if (equals == std::string::npos || field == fields.end()) return usage;
    const auto ms = sim_integer(w[i].substr(equals + 1), 0, 3600000);
    if (!ms) return "ERR " + field->first + " must be 0..3600000 ms";
    *field->second = static_cast<uint32_t>(*ms);
  }
  module.setTimings(timings);
  return "OK";
}

std::string status(const cBtModuleModel& module)
{
  const cBtModuleModel::sStatus s = module.status();
  // For the stack, working is tested before powered, so "starting" means powered but not yet
  // working.
  return std::string("OK power=") + (s.powered ? "on" : "off") +
         " stack=" + (s.working ? "working" : s.powered ? "starting" : "off") +
         " link=" + (s.link ? addressText(*s.link) : "none") + " devices=" + std::to_string(s.devices) +
         " scans=" + std::to_string(s.scans) + " connects=" + std::to_string(s.connects) +
         " disconnects=" + std::to_string(s.disconnects) + " keys=" + std::to_string(s.keys) +
         " requests=" + std::to_string(s.requests) + " bad=" + std::to_string(s.badRequests) +
         " silent=" + (s.silent ? "on" : "off");
}

std::string trimmed(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The last non-blank exists because a first one was found. For " a b " they are at 1 and 3, so 3
  // + 1 - 1 = 3 characters remain, the inner blank included.
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

}  // namespace

std::string sim_bt_command(cBtModuleModel& module, const std::string& arguments)
{
  // A log line is taken as written, quotes and backslashes included.
  const std::string text = trimmed(arguments);
  // "log" must stand alone or be followed by a blank, so a word like "logs" goes on to the
  // splitter and ends in the usage reply.
  if (text.rfind("log", 0) == 0 && (text.size() == 3 || text[3] == ' ' || text[3] == '\t')) {
    const std::string line = trimmed(text.substr(3));
    if (line.empty()) return "ERR usage: log TEXT";
    return module.sendLog(line) ? "OK" : "ERR the module's stack is not working";
  }
  std::vector<std::string> w;
  std::string error;
  if (!sim_split_words(arguments, w, error)) return "ERR " + error;
  if (w.empty()) return "ERR usage: bt device|silent|key|log|timing|status";
  const std::string& verb = w[0];
  if (verb == "device") return device(module, w);
  if (verb == "key") return key(module, w);
  if (verb == "timing") return timing(module, w);
  if (verb == "status" && w.size() == 1) return status(module);
  if (verb == "silent" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    module.setSilent(w[1] == "on");
    return "OK";
  }
  return "ERR usage: bt device|silent|key|log|timing|status";
}
