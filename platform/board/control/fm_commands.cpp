// The simulator's FM commands: the stations the tuner hears, a stuck tuner, and its status.
#include "platform/board/control/sim_fm_commands.h"

#include "platform/board/fm/cSi4705Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// The limits are in units of 10 kHz, so they stand for 64.00 and 108.00 MHz. Both fit in 16 bits,
// which keeps the casts in frequency() from losing anything.
constexpr long kLowest = 6400;
constexpr long kHighest = 10800;
constexpr long kDefaultRssi = 40;
constexpr long kDefaultSnr = 15;

// An empty field in the middle is kept but one at the very end is dropped: "10150::5" gives three
// parts with an empty second one, which integer() refuses, while "10150:" gives just "10150".
std::vector<std::string> split(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The whole word has to be a decimal number between low and high, both included. A number too
// large for long comes back from strtol as the nearest limit of long.
std::optional<long> integer(const std::string& word, long low, long high)
{
  // strtol reads an empty word as 0 with end on its terminator, which would pass the check below
  // as a valid 0.
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

// "101.5" (MHz) or "10150" (10 kHz units), inside the tuner's range.
std::optional<uint16_t> frequency(const std::string& word)
{
  // The point alone decides the unit: "101.0" is read as MHz, while "101" means 101 units of 10
  // kHz and is refused as too low.
  if (word.find('.') == std::string::npos) {
    const std::optional<long> units = integer(word, kLowest, kHighest);
    if (!units) return std::nullopt;
    return static_cast<uint16_t>(*units);
  }
  char* end = nullptr;
  const double mhz = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !std::isfinite(mhz)) return std::nullopt;
  // Few decimal fractions are exact in binary, so the product may fall just short of a whole
  // number and a plain cast would lose a unit. Rounding also settles further decimals: 101.506
  // becomes 10151.
  const long units = std::lround(mhz * 100.0);
  if (units < kLowest || units > kHighest) return std::nullopt;
  return static_cast<uint16_t>(units);
}

// "FREQ[:RSSI[:SNR]]".
std::optional<cSi4705Model::sStation> station(const std::string& word)
{
  const std::vector<std::string> parts = split(word, ':');
  // Has to come before parts[0] is read, since an empty word splits into no parts at all.
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  const std::optional<uint16_t> at = frequency(parts[0]);
  // A part left out takes its default, but one that is present and malformed leaves the optional
  // empty and so refuses the whole station. The limit of 127 keeps the later cast to uint8_t
  // exact.
  const std::optional<long> rssi = parts.size() > 1 ? integer(parts[1], 0, 127) : kDefaultRssi;
  const std::optional<long> snr = parts.size() > 2 ? integer(parts[2], 0, 127) : kDefaultSnr;
  if (!at || !rssi || !snr) return std::nullopt;
  return cSi4705Model::sStation{*at, static_cast<uint8_t>(*rssi), static_cast<uint8_t>(*snr)};
}

// The fraction is padded to two digits, so 6405 prints as "64.05" and not "64.5".
std::string mhz(uint16_t units)
{
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", units / 100u, units % 100u);
  return text;
}

// Each station is written as "101.50:40:15", a form that station() reads back. With no stations
// the line ends right after "stations=".
std::string status(const cSi4705Model& tuner)
{
  std::string line = std::string("OK power=") + (tuner.poweredUp() ? "on" : "off") + " freq=" + mhz(tuner.frequency()) +
                     " stations=";
  const std::vector<cSi4705Model::sStation> stations = tuner.stations();
  for (size_t i = 0; i < stations.size(); ++i) {
    line += (i == 0 ? "" : ",") + mhz(stations[i].frequency) + ":" + std::to_string(stations[i].rssi) + ":" +
            std::to_string(stations[i].snr);
  }
  return line;
}

// Both callers first drop any older entry on the new station's frequency, so the unstable sort has
// no tie to break between the two.
void sortByFrequency(std::vector<cSi4705Model::sStation>& stations)
{
  std::sort(stations.begin(), stations.end(),
            [](const cSi4705Model::sStation& a, const cSi4705Model::sStation& b) { return a.frequency < b.frequency; });
}

}  // namespace

// Each change is parsed in full before the tuner is touched, so a refused command leaves the
// stations as they were. A wrong number of words after clear, demo, stuck or status falls through
// to "unknown command", not "bad argument".
std::string sim_fm_command(cSi4705Model& tuner, const std::string& arguments)
{
  std::istringstream in(arguments);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty()) return "ERR fm: command missing";
  const std::string& verb = w[0];
  const char* const bad = "ERR bad argument";

  if (verb == "stations") {
    std::vector<cSi4705Model::sStation> stations;
    for (size_t i = 1; i < w.size(); ++i) {
      const std::optional<cSi4705Model::sStation> entry = station(w[i]);
      if (!entry) return bad;
      // The last entry for a frequency wins, however it is spelled: "stations 101.5:20 10150:30"
      // leaves one station with RSSI 30.
      stations.erase(std::remove_if(stations.begin(), stations.end(),
                                    [&](const cSi4705Model::sStation& s) { return s.frequency == entry->frequency; }),
                     stations.end());
      stations.push_back(*entry);
    }
    // A list without entries is refused; emptying the air takes "clear".
    if (stations.empty()) return bad;
    sortByFrequency(stations);
    tuner.setStations(std::move(stations));
    return "OK";
  }
  if (verb == "add") {
    if (w.size() < 2 || w.size() > 4) return bad;
    // Joining the words with colons lets station() do the parsing and fill in the defaults: "add
    // 101.5 30" becomes "101.5:30".
    std::string spec = w[1];
    for (size_t i = 2; i < w.size(); ++i) spec += ":" + w[i];
    const std::optional<cSi4705Model::sStation> entry = station(spec);
    if (!entry) return bad;
    std::vector<cSi4705Model::sStation> stations = tuner.stations();
    stations.erase(std::remove_if(stations.begin(), stations.end(),
                                  [&](const cSi4705Model::sStation& s) { return s.frequency == entry->frequency; }),
                   stations.end());
    stations.push_back(*entry);
    sortByFrequency(stations);
    tuner.setStations(std::move(stations));
    return "OK";
  }
  if (verb == "remove") {
    const std::optional<uint16_t> at = w.size() == 2 ? frequency(w[1]) : std::nullopt;
    if (!at) return bad;
    std::vector<cSi4705Model::sStation> stations = tuner.stations();
    // remove_if only moves the kept stations forward, so getting the old end back means that none
    // matched.
    const auto end = std::remove_if(stations.begin(), stations.end(),
                                    [&](const cSi4705Model::sStation& s) { return s.frequency == *at; });
    if (end == stations.end()) return "ERR no station on " + mhz(*at);
    stations.erase(end, stations.end());
    tuner.setStations(std::move(stations));
    return "OK";
  }
  if (verb == "clear" && w.size() == 1) {
    tuner.setStations({});
    return "OK";
  }
  if (verb == "demo" && w.size() == 1) {
    tuner.setStations(cSi4705Model::demoStations());
    return "OK";
  }
  if (verb == "stuck" && w.size() == 2) {
    if (w[1] != "on" && w[1] != "off") return bad;
    tuner.setStuck(w[1] == "on");
    return "OK";
  }
  if (verb == "status" && w.size() == 1) return status(tuner);
  return "ERR fm: unknown command";
}
