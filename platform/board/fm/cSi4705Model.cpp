// The tuner's command processor.
#include "platform/board/fm/cSi4705Model.h"

#include <algorithm>

namespace {

// Models the tuner as a write-then-read exchange: write() logs a command and runs it at once
// through execute(), which leaves its reply in m_answer for read() to copy out. Until POWER_UP has
// been taken, other commands only get an error reply. Tune and seek move m_frequency and set
// m_tuneComplete and m_bandLimit, which later status commands report. Seek depends on the station
// list and on the properties stored earlier. Public methods that touch this state take m_lock; the
// private helpers rely on it being held already and must not take it again.
constexpr uint8_t CMD_POWER_UP = 0x01;
constexpr uint8_t CMD_GET_REV = 0x10;
constexpr uint8_t CMD_SET_PROPERTY = 0x12;
constexpr uint8_t CMD_GET_INT_STATUS = 0x14;
constexpr uint8_t CMD_FM_TUNE_FREQ = 0x20;
constexpr uint8_t CMD_FM_SEEK_START = 0x21;
constexpr uint8_t CMD_FM_TUNE_STATUS = 0x22;

constexpr uint8_t STATUS_CTS = 0x80;
constexpr uint8_t STATUS_ERR = 0x40;
constexpr uint8_t STATUS_STC = 0x01;
constexpr uint8_t RESP_BLTF = 0x80;
constexpr uint8_t RESP_VALID = 0x01;

constexpr uint8_t PART_NUMBER = 0x05;

// What the chip may tune at all, and its power-on seek settings.
constexpr uint16_t CHIP_LOWEST = 6400;
constexpr uint16_t CHIP_HIGHEST = 10800;
constexpr uint16_t PROP_BAND_BOTTOM = 0x1400;
constexpr uint16_t PROP_BAND_TOP = 0x1401;
constexpr uint16_t PROP_SPACING = 0x1402;
constexpr uint16_t PROP_SNR = 0x1403;
constexpr uint16_t PROP_RSSI = 0x1404;

// The noise floor where no station is.
constexpr uint8_t NOISE_RSSI = 4;

// A long run polls the tuner without end; only the latest commands are kept for inspection.
constexpr size_t COMMAND_LOG_LIMIT = 4096;

} // namespace

std::vector<cSi4705Model::sStation> cSi4705Model::demoStations()
{
  // All lie on multiples of 10, so a seek with spacing 10 lands on them exactly when it starts
  // from a multiple of 10.
  return {{8830, 45, 18}, {9520, 38, 15}, {10150, 52, 24}, {10470, 41, 16}, {10620, 35, 12}};
}

cSi4705Model::cSi4705Model() : m_stations(demoStations()) {}

bool cSi4705Model::write(const uint8_t* data, size_t count)
{
  // Checked before anything else, so a failed write leaves the log, the state and the previous
  // answer as they were.
  if (m_faults.take() != ERROR_SUCCESS) return false;
  // execute() reads command[0], so an empty write has to end here; it succeeds without being
  // logged.
  if (count == 0) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<uint8_t> command(data, data + count);
  if (m_commands.size() >= COMMAND_LOG_LIMIT) m_commands.pop_front();
  m_commands.push_back(command);
  execute(command);
  return true;
}

bool cSi4705Model::read(uint8_t* out, size_t count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Reading does not use the answer up: a second read starts again at its first byte.
  for (size_t i = 0; i < count; ++i) out[i] = i < m_answer.size() ? m_answer[i] : 0;
  return true;
}

void cSi4705Model::execute(const std::vector<uint8_t>& command)
{
  // Taken before the command runs, so a TUNE_STATUS that clears the completion flag still reports
  // it: 0x81 this time, 0x80 the next.
  const uint8_t status = static_cast<uint8_t>(STATUS_CTS | (m_tuneComplete ? STATUS_STC : 0));
  const uint8_t code = command[0];
  if (code == CMD_POWER_UP) {
    m_poweredUp = true;
    m_answer = {STATUS_CTS};
    return;
  }
  if (!m_poweredUp) {
    m_answer = {static_cast<uint8_t>(STATUS_CTS | STATUS_ERR)};
    return;
  }
  switch (code) {
  case CMD_GET_REV:
    m_answer = {status, PART_NUMBER, '2', '0', 0, 0, m_revision[0], m_revision[1], m_revision[2]};
    return;
  case CMD_SET_PROPERTY:
    // Id and value come high byte first: 12 00 14 02 00 0A stores 10 under 0x1402. A shorter
    // command stores nothing but still gets a plain status.
    if (command.size() >= 6) {
      m_properties[static_cast<uint16_t>(command[2] << 8 | command[3])] =
          static_cast<uint16_t>(command[4] << 8 | command[5]);
    }
    m_answer = {status};
    return;
  case CMD_GET_INT_STATUS:
    m_answer = {status};
    return;
  case CMD_FM_TUNE_FREQ:
    // Leaves the switch for the error answer at the end, with the current tuning untouched.
    if (command.size() < 4) break;
    tune(static_cast<uint16_t>(command[2] << 8 | command[3]));
    return;
  case CMD_FM_SEEK_START:
    // Argument 0x0C means up with wrap; a command without the argument byte seeks down without
    // wrap.
    seek(command.size() > 1 && (command[1] & 0x08) != 0, command.size() > 1 && (command[1] & 0x04) != 0);
    return;
  case CMD_FM_TUNE_STATUS: {
    const sStation* station = stationAt(m_frequency);
    // The valid flag needs both thresholds met, while the RSSI and SNR below are reported for a
    // listed station however weak it is.
    const uint8_t flags = static_cast<uint8_t>((m_bandLimit ? RESP_BLTF : 0) | (receivable(m_frequency) ? RESP_VALID : 0));
    m_answer = {status,
                flags,
                static_cast<uint8_t>(m_frequency >> 8),
                static_cast<uint8_t>(m_frequency & 0xFF),
                station != nullptr ? station->rssi : NOISE_RSSI,
                station != nullptr ? station->snr : static_cast<uint8_t>(0),
                0,
                0};
    if (command.size() > 1 && (command[1] & 0x01) != 0) m_tuneComplete = false;
    return;
  }
  default:
    break;
  }
  m_answer = {static_cast<uint8_t>(status | STATUS_ERR)};
}

void cSi4705Model::tune(uint16_t frequency)
{
  // Cleared before the range check, so a refused tune reports no completion although the old
  // frequency stays.
  m_tuneComplete = false;
  if (frequency < CHIP_LOWEST || frequency > CHIP_HIGHEST) {
    m_answer = {static_cast<uint8_t>(STATUS_CTS | STATUS_ERR)};
    return;
  }
  m_frequency = frequency;
  m_bandLimit = false;
  m_tuneComplete = !m_stuck;
  m_answer = {STATUS_CTS};
}

void cSi4705Model::seek(bool up, bool wrap)
{
  m_tuneComplete = false;
  const uint16_t bottom = prop(PROP_BAND_BOTTOM, 8750);
  const uint16_t top = prop(PROP_BAND_TOP, 10790);
  // Keeps a programmed spacing of 0 from dividing by zero in the step count.
  const int spacing = std::max<int>(1, prop(PROP_SPACING, 10));
  const int step = up ? spacing : -spacing;
  int candidate = m_frequency;
  // Assumed until a station is found; only a receivable candidate clears it.
  m_bandLimit = true;
  // One lap of the band at most: with wrap, coming round without a station ends the seek.
  const int steps = (top - bottom) / spacing + 1;
  for (int i = 0; i < steps; ++i) {
    // Stepping before testing makes a seek that starts on a station move on from it.
    candidate += step;
    if (candidate > top || candidate < bottom) {
      if (!wrap) {
        // Without wrap the chip rests on the limit it ran into.
        candidate = up ? top : bottom;
        break;
      }
      // The limit itself is the next candidate: with top 10790 and spacing 10, going up from 10790
      // gives 10800, which becomes the bottom and is tested below.
      candidate = up ? bottom : top;
    }
    if (receivable(static_cast<uint16_t>(candidate))) {
      m_bandLimit = false;
      break;
    }
  }
  // Wrapping restarts the steps from a band limit, so a fruitless lap need not end where it began;
  // the start is restored explicitly.
  if (m_bandLimit && wrap) candidate = m_frequency;
  m_frequency = static_cast<uint16_t>(candidate);
  m_tuneComplete = !m_stuck;
  m_answer = {STATUS_CTS};
}

const cSi4705Model::sStation* cSi4705Model::stationAt(uint16_t frequency) const
{
  for (const sStation& station : m_stations) {
    // Only an exact match counts, and the first of duplicate entries wins. The pointer goes into
    // m_stations, so it must not outlive the lock.
    if (station.frequency == frequency) return &station;
  }
  return nullptr;
}

bool cSi4705Model::receivable(uint16_t frequency) const
{
  const sStation* station = stationAt(frequency);
  // Both limits are inclusive; 20 and 3 apply until the properties are set.
  return station != nullptr && station->rssi >= prop(PROP_RSSI, 20) && station->snr >= prop(PROP_SNR, 3);
}

uint16_t cSi4705Model::prop(uint16_t id, uint16_t otherwise) const
{
  const auto found = m_properties.find(id);
  return found != m_properties.end() ? found->second : otherwise;
}

void cSi4705Model::setStations(std::vector<sStation> stations)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stations = std::move(stations);
}

std::vector<cSi4705Model::sStation> cSi4705Model::stations() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stations;
}

void cSi4705Model::setRevision(char componentMajor, char componentMinor, char chipRevision)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_revision[0] = static_cast<uint8_t>(componentMajor);
  m_revision[1] = static_cast<uint8_t>(componentMinor);
  m_revision[2] = static_cast<uint8_t>(chipRevision);
}

void cSi4705Model::setStuck(bool stuck)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_stuck = stuck;
}

std::vector<std::vector<uint8_t>> cSi4705Model::commands() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_commands.begin(), m_commands.end()};
}

void cSi4705Model::clearCommands()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_commands.clear();
}

uint16_t cSi4705Model::property(uint16_t id) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Tells 0 for a property never set, even where seek() falls back to another value, such as 10
  // for the spacing.
  return prop(id, 0);
}

bool cSi4705Model::poweredUp() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_poweredUp;
}

uint16_t cSi4705Model::frequency() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_frequency;
}
