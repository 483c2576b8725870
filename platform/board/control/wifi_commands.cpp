// The simulator's "wifi" commands over the Wi-Fi module model; syntax in sim_device_commands.h.
#include "platform/board/control/sim_device_commands.h"

#include "platform/board/control/wifi_command_words.h"
#include "platform/board/wifi/cEsp8266Model.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// The adapter record holds 15 characters of an address.
constexpr size_t kAddressChars = 15;
// Counted in bytes, not characters: 16 Cyrillic letters in UTF-8 already fill it.
constexpr size_t kSsidBytes = 32;
constexpr size_t kKeyBytes = 64;

struct sAuthName {
  const char* name;
  int mode;
};

// Read both ways: authMode() turns a name into its number, authName() turns the number back into
// the name for status. A key given without auth relies on 3 being wpa2 here.
constexpr sAuthName kWifiAuthNames[] = {{"open", 0},     {"wep", 1},      {"wpa", 2},
                                    {"wpa2", 3},     {"wpa-wpa2", 4}, {"enterprise", 5}};

struct sFaultName {
  const char* name;
  cEsp8266Model::eFault fault;
};

constexpr sFaultName kFaultNames[] = {
    {"never-appears", cEsp8266Model::eFaultNeverAppears},
    {"runtime-not-ready", cEsp8266Model::eFaultRuntimeNotReady},
    {"mode-stuck", cEsp8266Model::eFaultModeStuck},
    {"scan-list", cEsp8266Model::eFaultScanList},
    {"firmware-version", cEsp8266Model::eFaultFirmwareVersion},
    {"flash", cEsp8266Model::eFaultFlash},
    {"connect", cEsp8266Model::eFaultConnect},
};

struct sJoinName {
  const char* name;
  cEsp8266Model::eJoin join;
};

// Shared by the join command and status; a join state without an entry here would leave its field
// out of the status reply.
constexpr sJoinName kJoinNames[] = {{"address", cEsp8266Model::eJoinAddress},
                                    {"linklocal", cEsp8266Model::eJoinLinkLocal},
                                    {"none", cEsp8266Model::eJoinNoAddress}};

// A mode without a name is written as its number, which authMode() accepts again: 7 becomes "7".
std::string authName(int mode)
{
  for (const sAuthName& entry : kWifiAuthNames)
    if (entry.mode == mode) return entry.name;
  return std::to_string(mode);
}

// Names are tried first, then a number 0..255, so auth=3 means the same as auth=wpa2 and modes
// without a name can be scripted too.
std::optional<int> authMode(const std::string& word)
{
  for (const sAuthName& entry : kWifiAuthNames)
    if (word == entry.name) return entry.mode;
  if (const auto number = sim_integer(word, 0, 255)) return static_cast<int>(*number);
  return std::nullopt;
}

// Accepts exactly 17 characters: pair i starts at i * 3 with its separator just before it, so pair
// 1 is characters 3 and 4 after the separator at 2. Colons and dashes may be mixed.
std::optional<std::array<uint8_t, 6>> bssidOf(const std::string& word)
{
  std::array<uint8_t, 6> bssid{};
  if (word.size() != 17) return std::nullopt;
  for (size_t i = 0; i < 6; ++i) {
    if (i > 0 && word[i * 3 - 1] != ':' && word[i * 3 - 1] != '-') return std::nullopt;
    const auto byte = sim_integer("0x" + word.substr(i * 3, 2), 0, 255);
    // The number check alone would take a digit followed by a NUL byte, which \x00 can put in a
    // word, since the conversion stops at the NUL. Both characters must therefore be hex digits.
    if (!byte || !std::isxdigit(static_cast<unsigned char>(word[i * 3])) ||
        !std::isxdigit(static_cast<unsigned char>(word[i * 3 + 1])))
      return std::nullopt;
    bssid[i] = static_cast<uint8_t>(*byte);
  }
  return bssid;
}

// A stable, locally administered BSSID for a network scripted without one.
std::array<uint8_t, 6> bssidFor(const std::string& ssid)
{
  // The hash depends on the SSID's bytes alone, so show and wps give the same name the same BSSID.
  // Unsigned overflow wraps and is part of the mixing.
  uint32_t hash = 2166136261u;
  for (const unsigned char c : ssid) hash = (hash ^ c) * 16777619u;
  return {0x02, 0x5E, static_cast<uint8_t>(hash >> 24), static_cast<uint8_t>(hash >> 16),
          static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash)};
}

bool isIpv4(const std::string& text)
{
  in_addr parsed{};
  return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

// An IPv4 address, optionally followed by ":port".
bool isGateway(const std::string& text)
{
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return isIpv4(text);
  // The last two tests refuse forms that sim_integer would read, such as +80 or 0x50 for 80. The
  // port is known not to be empty by then, so its first character can be looked at.
  return isIpv4(text.substr(0, colon)) && sim_integer(text.substr(colon + 1), 1, 65535).has_value() &&
         text[colon + 1] != '+' && text[colon + 1] != '0';
}

// "name=value" options after the positional words; false on an unknown or repeated name.
bool options(const std::vector<std::string>& words, size_t from, const std::vector<std::string>& names,
             std::map<std::string, std::string>& out)
{
  // The words are already split and unquoted, so key="a b" comes here as one word. Only the first
  // equals sign divides: key=a=b gives the value a=b. A value may be empty.
  for (size_t i = from; i < words.size(); ++i) {
    const size_t equals = words[i].find('=');
    if (equals == std::string::npos) return false;
    const std::string name = words[i].substr(0, equals);
    if (std::find(names.begin(), names.end(), name) == names.end() || out.count(name) != 0) return false;
    out[name] = words[i].substr(equals + 1);
  }
  return true;
}

// Builds the whole network locally and hands it over only when every given option has passed, so a
// refused command leaves the module as it was. Options not given keep the defaults of sNetwork,
// except the BSSID, which is derived from the SSID.
std::string show(cEsp8266Model& module, const std::vector<std::string>& w)
{
  if (w.size() < 2 || w[1].empty()) return "ERR usage: show SSID [rssi=N] [auth=MODE] [key=KEY] [bssid=MAC]";
  if (w[1].size() > kSsidBytes) return "ERR SSID longer than 32 bytes";
  std::map<std::string, std::string> given;
  if (!options(w, 2, {"rssi", "auth", "key", "bssid"}, given)) return "ERR unknown or repeated option";
  cEsp8266Model::sNetwork network;
  network.ssid = w[1];
  network.bssid = bssidFor(w[1]);
  if (given.count("rssi")) {
    const auto rssi = sim_integer(given["rssi"], -128, 0);
    if (!rssi) return "ERR rssi must be -128..0";
    network.rssi = static_cast<int>(*rssi);
  }
  if (given.count("key")) {
    if (given["key"].size() > kKeyBytes) return "ERR key longer than 64 bytes";
    network.key = given["key"];
    // A key implies wpa2 unless auth says otherwise, so auth is applied after this, whatever order
    // the words came in: auth=wep key=abcde ends as mode 1.
    network.authMode = 3;
  }
  if (given.count("auth")) {
    const auto mode = authMode(given["auth"]);
    if (!mode) return "ERR unknown auth";
    network.authMode = *mode;
  }
  if (given.count("bssid")) {
    const auto bssid = bssidOf(given["bssid"]);
    if (!bssid) return "ERR bssid must be six hex pairs";
    network.bssid = *bssid;
  }
  module.showNetwork(network);
  return "OK shown " + sim_quote_word(network.ssid);
}

std::string status(const cEsp8266Model& module)
{
  std::string reply = "OK power=";
  reply += module.powered() ? "on" : "off";
  reply += " driver=";
  reply += module.driverPresent() ? "yes" : "no";
  reply += " runtime=";
  reply += module.runtimeReady() ? "yes" : "no";
  reply += " mode=" + std::to_string(module.mode());
  reply += " version=" + std::to_string(module.firmwareVersion());
  reply += " flash=";
  reply += module.flashActive() ? "active" : "idle";
  reply += " flashes=" + std::to_string(module.flashSuccesses()) + "/" + std::to_string(module.flashRuns());
  reply += " associated=" + sim_quote_word(module.associatedSsid());
  for (const sJoinName& entry : kJoinNames)
    if (entry.join == module.join()) reply += std::string(" join=") + entry.name;
  reply += " address=" + module.address() + " gateway=" + module.gateway();
  reply += " wps=";
  reply += module.wpsAnswerSet() ? "answer" : "none";
  reply += " faults=";
  std::string faults;
  // Joined by commas in table order, for example scan-list,connect; collected apart so that an
  // empty list can be written as none.
  for (const sFaultName& entry : kFaultNames)
    if (module.fault(entry.fault)) faults += (faults.empty() ? "" : ",") + std::string(entry.name);
  reply += faults.empty() ? "none" : faults;
  const auto networks = module.networks();
  reply += " networks=" + std::to_string(networks.size());
  // Keys are never shown.
  for (const auto& network : networks)
    reply += " " + sim_quote_word(network.ssid) + ":" + std::to_string(network.rssi) + ":" + authName(network.authMode);
  return reply;
}

// Changes a copy of the current timings and sets it back at the end: names left out keep their
// values, and driver=10 flash=x changes nothing, not even driver.
std::string timing(cEsp8266Model& module, const std::vector<std::string>& w)
{
  std::map<std::string, std::string> given;
  if (w.size() < 2 || !options(w, 1, {"driver", "runtime", "associate", "address", "wps", "flash"}, given))
    return "ERR usage: timing NAME=MS ... (driver runtime associate address wps flash)";
  cEsp8266Model::sTimings timings = module.timings();
  // Points into the local copy. The names must match the list given to options() above, or at()
  // would throw for one that is missing here.
  const std::map<std::string, uint32_t*> fields = {
      {"driver", &timings.driverMs},       {"runtime", &timings.runtimeMs}, {"associate", &timings.associateMs},
      {"address", &timings.addressMs},     {"wps", &timings.wpsMs},         {"flash", &timings.flashMs}};
  for (const auto& [name, value] : given) {
    const auto ms = sim_integer(value, 0, 3600000);
    if (!ms) return "ERR " + name + " must be 0..3600000 ms";
    *fields.at(name) = static_cast<uint32_t>(*ms);
  }
  module.setTimings(timings);
  return "OK";
}

std::string wps(cEsp8266Model& module, const std::vector<std::string>& w)
{
  // Only these two words together clear the answer; with a key after it, none is an ordinary SSID.
  if (w.size() == 2 && w[1] == "none") {
    module.setWpsAnswer(std::nullopt);
    return "OK wps none";
  }
  if (w.size() < 3 || w.size() > 5) return "ERR usage: wps none | wps SSID KEY [bssid=MAC] [empty=N]";
  if (w[1].empty() || w[1].size() > kSsidBytes) return "ERR SSID must be 1..32 bytes";
  if (w[2].size() > kKeyBytes) return "ERR key longer than 64 bytes";
  // The BSSID starts as the one show would derive for this SSID, so the answer matches a network
  // shown without a bssid; the option replaces it below.
  cEsp8266Model::sWpsAnswer answer{w[1], w[2], bssidFor(w[1])};
  std::map<std::string, std::string> given;
  if (!options(w, 3, {"bssid", "empty"}, given)) return "ERR unknown or repeated option";
  if (given.count("bssid")) {
    const auto bssid = bssidOf(given["bssid"]);
    if (!bssid) return "ERR bssid must be six hex pairs";
    answer.bssid = *bssid;
  }
  if (given.count("empty")) {
    const auto runs = sim_integer(given["empty"], 0, 1000);
    if (!runs) return "ERR empty must be 0..1000 runs";
    answer.emptyRuns = static_cast<unsigned>(*runs);
  }
  module.setWpsAnswer(answer);
  return "OK wps " + sim_quote_word(answer.ssid);
}

std::string address(cEsp8266Model& module, const std::vector<std::string>& w)
{
  if (w.size() < 2 || w.size() > 3) return "ERR usage: address IP [GATEWAY[:PORT]]";
  if (!isIpv4(w[1])) return "ERR address must be an IPv4 address";
  // Leaving the gateway out keeps the current one, which goes through the same checks again.
  const std::string gateway = w.size() == 3 ? w[2] : module.gateway();
  if (!isGateway(gateway)) return "ERR gateway must be an IPv4 address with an optional :port";
  if (gateway.size() > kAddressChars) return "ERR gateway longer than 15 characters";
  module.setAddress(w[1], gateway);
  return "OK address " + w[1] + " gateway " + gateway;
}

}  // namespace

// Splits the text once and picks the branch by its first word; the leading wifi is not part of the
// arguments. The reply begins with OK or ERR. Word counts are checked before a word is used, as
// the vector holds just what was typed.
std::string sim_wifi_command(cEsp8266Model& module, const std::string& arguments)
{
  std::vector<std::string> w;
  std::string error;
  if (!sim_split_words(arguments, w, error)) return "ERR " + error;
  if (w.empty()) return "ERR usage: wifi show|hide|rssi|key|clear|join|address|wps|version|fault|timing|status";
  const std::string& verb = w[0];
  if (verb == "show") return show(module, w);
  if (verb == "hide") {
    if (w.size() != 2) return "ERR usage: hide SSID";
    return module.hideNetwork(w[1]) ? "OK hidden " + sim_quote_word(w[1]) : "ERR no network " + sim_quote_word(w[1]);
  }
  if (verb == "rssi") {
    // A wrong word count and a value out of range both end in the usage reply; the count is tested
    // first because w[2] may not exist.
    const auto rssi = w.size() == 3 ? sim_integer(w[2], -128, 0) : std::nullopt;
    if (!rssi) return "ERR usage: rssi SSID -128..0";
    return module.setRssi(w[1], static_cast<int>(*rssi)) ? "OK" : "ERR no network " + sim_quote_word(w[1]);
  }
  if (verb == "key") {
    if (w.size() != 3) return "ERR usage: key SSID KEY";
    if (w[2].size() > kKeyBytes) return "ERR key longer than 64 bytes";
    return module.setKey(w[1], w[2]) ? "OK key set" : "ERR no network " + sim_quote_word(w[1]);
  }
  if (verb == "clear") {
    if (w.size() != 1) return "ERR usage: clear";
    module.setNetworks({});
    return "OK";
  }
  if (verb == "join") {
    if (w.size() == 2)
      for (const sJoinName& entry : kJoinNames)
        if (w[1] == entry.name) {
          module.setJoin(entry.join);
          return "OK";
        }
    // Reached for a wrong number of words as well as for an unknown name.
    return "ERR usage: join address|linklocal|none";
  }
  if (verb == "address") return address(module, w);
  if (verb == "wps") return wps(module, w);
  if (verb == "version") {
    // The upper bound is the largest uint32_t, so the cast below loses nothing.
    const auto version = w.size() == 2 ? sim_integer(w[1], 0, 0xFFFFFFFFll) : std::nullopt;
    if (!version) return "ERR usage: version N";
    module.setFirmwareVersion(static_cast<uint32_t>(*version));
    return "OK";
  }
  if (verb == "fault") {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return "ERR usage: fault NAME on|off";
    for (const sFaultName& entry : kFaultNames)
      if (w[1] == entry.name) {
        module.setFault(entry.fault, w[2] == "on");
        return "OK";
      }
    return "ERR unknown fault";
  }
  if (verb == "timing") return timing(module, w);
  if (verb == "status") return w.size() == 1 ? status(module) : "ERR usage: status";
  return "ERR unknown wifi command";
}
