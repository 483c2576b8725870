// The simulator's fuel gauge commands: the battery it measures and what it has learned.
#include "platform/board/control/gauge_commands.h"

#include "platform/board/gauge/cMax17055Model.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Cycles counts hundredths of a cycle in 16 bits: more than 100 at once could wrap it.
constexpr long kMostCyclesAtOnce = 100;

// Checks the form only; each caller has to check the range of the result itself.
std::optional<long> integer(const std::string& word)
{
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// The values are raw register contents in decimal, and their order is part of the reply's format.
std::string learnedText(const cMax17055Model& gauge)
{
  std::ostringstream text;
  text << gauge.reg(cMax17055Model::kRComp0) << ',' << gauge.reg(cMax17055Model::kTempCo) << ','
       << gauge.reg(cMax17055Model::kFullCapRep) << ',' << gauge.reg(cMax17055Model::kCycles) << ','
       << gauge.reg(cMax17055Model::kFullCapNom);
  return text.str();
}

}  // namespace

std::string sim_gauge_command(cMax17055Model& gauge, const std::string& arguments)
{
  std::istringstream in(arguments);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  const char* const bad = "ERR bad argument";
  if (w.empty()) return bad;
  // The two words are tried first; anything else in front is taken as the charge of the battery
  // form.
  if (w[0] == "learned") return w.size() == 1 ? "OK " + learnedText(gauge) : bad;
  if (w[0] == "learn") {
    const std::optional<long> cycles = w.size() == 2 ? integer(w[1]) : std::nullopt;
    // The lower limit also keeps a negative count from turning into a huge one in the cast to
    // unsigned.
    if (!cycles || *cycles < 1 || *cycles > kMostCyclesAtOnce) return bad;
    gauge.learn(static_cast<unsigned>(*cycles));
    return "OK";
  }
  const std::optional<long> percent = integer(w[0]);
  const std::optional<long> millivolts = w.size() > 1 ? integer(w[1]) : std::nullopt;
  // A missing current means 0, while a third word that is no number leaves this empty and refuses
  // the command, as in "50 3800 much". A negative current is accepted and stands for discharging.
  const std::optional<long> current = w.size() > 2 ? integer(w[2]) : std::optional<long>(0);
  // The voltage has no default, so a charge alone, such as "50", is refused here.
  if (w.size() > 3 || !percent || !millivolts || !current || *percent < 0 || *percent > 100 || *millivolts <= 0)
    return bad;
  gauge.setBattery(static_cast<double>(*percent), static_cast<double>(*millivolts), static_cast<double>(*current));
  return "OK";
}
