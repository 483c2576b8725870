/*
 * Plays the microcontroller's side of the serial link over a pseudo-terminal. Bytes from the
 * master reach parse(), which cuts them into checked frames, records each and hands it to
 * answer(). Replies leave through sendAnswer(), where the silence and checksum faults apply, while
 * unprompted messages go through sendFrame() and skip those faults. A second thread compares the
 * running clock with the armed alarm. m_lock guards the records, settings and clock and is not
 * recursive, so it is released before calling anything that takes it again; m_writeLock keeps
 * frames whole on the wire.
 */
#include "platform/board/mcu/cMcuPeer.h"

#include "platform/clock/clock.h"
#include "platform/wince/cTtySerialPort.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

constexpr uint8_t kStart = 0x01;
// The length byte is the data size plus two, which equals the number of bytes after it (code,
// data, checksum), so 14 allows 12 data bytes.
constexpr size_t kMaxLength = 14;
constexpr uint32_t kTakenWaitMs = 1000;
constexpr uint32_t kAlarmPollMs = 250;  // program time

int minuteOfDay(const SYSTEMTIME& time)
{
  return time.wHour * 60 + time.wMinute;
}

// XOR over the start byte, length, code and data: a time query 01 02 04 gives 07.
uint8_t checksum(const uint8_t* bytes, size_t size)
{
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum ^= bytes[i];
  return sum;
}

}  // namespace

cMcuPeer::cMcuPeer()
{
  GetLocalTime(&m_time);
  m_timeGivenAt = GetTickCount();
}

// The watcher thread must be joined before its member is destroyed, since destroying a joinable
// std::thread ends the process.
cMcuPeer::~cMcuPeer()
{
  stop();
}

bool cMcuPeer::start(const std::wstring& device)
{
  if (m_running) return true;
  bool ready = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ready = m_pty.open(false);
  }
  ready = ready && m_pump.start(m_pty.master(), [this](const uint8_t* data, size_t size) { parse(data, size); });
  if (!ready) {
    // Undoes whatever part of the start succeeded; m_device is still empty, so no name is
    // unregistered.
    stop();
    return false;
  }
  m_running = true;
  m_device = device;
  wince_register_tty(device, ttyPath());
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set before the thread exists, or watchAlarm() could find it false and end at once.
    m_watching = true;
  }
  m_alarmWatch = std::thread([this] { watchAlarm(); });
  return true;
}

// The watcher and the pump are stopped before the pair is closed, because both can write to the
// master. The join is done without m_lock, which the watcher needs to come out of its wait.
void cMcuPeer::stop()
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_watching = false;
  }
  m_changed.notify_all();
  if (m_alarmWatch.joinable()) m_alarmWatch.join();
  m_pump.stop();
  m_running = false;
  if (!m_device.empty()) wince_unregister_device(m_device);
  m_device.clear();
  std::lock_guard<std::mutex> guard(m_lock);
  m_pty.close();
}

std::string cMcuPeer::ttyPath() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pty.slavePath();
}

// m_pending carries an unfinished frame over to the next call, so frames may arrive split at any
// byte or several at once.
void cMcuPeer::parse(const uint8_t* bytes, size_t size)
{
  m_pending.insert(m_pending.end(), bytes, bytes + size);
  size_t at = 0;
  while (at < m_pending.size()) {
    if (m_pending[at] != kStart) {
      ++at;
      continue;
    }
    if (at + 1 >= m_pending.size()) break;
    const size_t length = m_pending[at + 1];
    if (length < 2 || length > kMaxLength) {
      // Steps past the start byte alone, since the bad length may itself be the real start: in 01
      // 01 02 04 07 the frame begins at the second byte.
      ++at;
      continue;
    }
    // The rest of the frame has not come yet; `at` stays on its start byte, so it is kept.
    if (at + 2 + length > m_pending.size()) break;
    const uint8_t* frameStart = m_pending.data() + at;
    if (checksum(frameStart, length + 1) != frameStart[length + 1]) {
      // The length byte is at least 2 here and cannot be a start byte, so both are skipped and the
      // search goes on inside the rejected frame.
      at += 2;
      continue;
    }
    sCommand command;
    command.code = frameStart[2];
    // The data lies between the code and the checksum; with length 2 the range is empty.
    command.data.assign(frameStart + 3, frameStart + length + 1);
    at += length + 2;
    {
      // Recorded before the answer goes out, so whoever receives the answer already finds the
      // command in commands() and countOf().
      std::lock_guard<std::mutex> guard(m_lock);
      m_commands.push_back(command);
      ++m_counts[command.code];
    }
    m_changed.notify_all();
    answer(command);
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void cMcuPeer::answer(const sCommand& command)
{
  switch (command.code) {
    case eTimeQuery:
      sendTime();
      return;
    case ePushTime:
      // A push that is too short leaves the clock alone but is still acknowledged below. The guard
      // ends with this block, before the next case locks m_lock again.
      if (command.data.size() >= 7) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto& d = command.data;
        // The data runs hour, minute, second, day, month, year since 2000, weekday, the order
        // sendTime() uses; SYSTEMTIME wants year, month, weekday, day first.
        m_time = SYSTEMTIME{static_cast<WORD>(2000 + d[5]), d[4], d[6], d[3], d[0], d[1], d[2], 0};
        m_timeGivenAt = GetTickCount();
      }
      [[fallthrough]];
    case eSetAlarm:
    case eClearAlarm: {
      std::unique_lock<std::mutex> guard(m_lock);
      if (command.code == eClearAlarm) m_alarm.reset();
      if (command.code == eSetAlarm && command.data.size() >= 2) {
        m_alarm = std::make_pair(command.data[0], command.data[1]);
        // Armed inside its own minute, it waits for the next day, as a real RTC alarm does.
        m_lastMinuteOfDay = minuteOfDay(nowLocked());
      }
      // The alarm or clock has already changed by now; holding delays just the acknowledgement,
      // which carries the command's own code and no data.
      if (m_holdAcks) {
        m_heldAcks.push_back(command.code);
        return;
      }
      guard.unlock();
      sendAnswer(command.code);
      return;
    }
    case ePowerStatus: {
      std::unique_lock<std::mutex> guard(m_lock);
      const uint8_t powerByte = m_powerByte;
      guard.unlock();
      sendAnswer(ePowerStatus, {powerByte});
      return;
    }
    case eIdBlock: {
      std::unique_lock<std::mutex> guard(m_lock);
      const std::string id = m_identification;
      guard.unlock();
      // Two blocks of 8 and 5 characters, each after its block number.
      for (size_t block = 0; block < 2; ++block) {
        std::vector<uint8_t> data(1, static_cast<uint8_t>(block));
        // setIdentification() keeps the string at 13 characters, so block 0 takes indices 0 to 7
        // and block 1 takes 8 to 12.
        for (size_t i = block * 8; i < (block == 0 ? 8 : id.size()); ++i) data.push_back(static_cast<uint8_t>(id[i]));
        sendAnswer(eIdBlock, data);
      }
      return;
    }
    case eHardwareKind: {
      std::unique_lock<std::mutex> guard(m_lock);
      // Low byte first: board 320 (0x0140) goes as 40 01. The version adds two bytes, so the
      // length byte is 6 with it and 4 without.
      std::vector<uint8_t> data{static_cast<uint8_t>(m_raw & 0xFF), static_cast<uint8_t>(m_raw >> 8)};
      if (m_firmware) {
        data.push_back(static_cast<uint8_t>(*m_firmware & 0xFF));
        data.push_back(static_cast<uint8_t>(*m_firmware >> 8));
      }
      guard.unlock();
      sendAnswer(eHardwareKind, data);
      return;
    }
    default:
      // LED, sleep, power off, USB host and the program's ping answers are only recorded.
      return;
  }
}

std::vector<uint8_t> cMcuPeer::frame(uint8_t code, const std::vector<uint8_t>& data)
{
  std::vector<uint8_t> bytes;
  bytes.reserve(data.size() + 4);
  bytes.push_back(kStart);
  bytes.push_back(static_cast<uint8_t>(data.size() + 2));
  bytes.push_back(code);
  for (uint8_t byte : data) bytes.push_back(byte);
  bytes.push_back(checksum(bytes.data(), bytes.size()));
  return bytes;
}

bool cMcuPeer::sendAnswer(uint8_t code, const std::vector<uint8_t>& data)
{
  std::vector<uint8_t> bytes = frame(code, data);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Silence counts as success, because no write has failed.
    if (m_silent) return true;
    // Flipping every bit guarantees a mismatch: 07 becomes F8.
    if (m_badChecksum) bytes.back() ^= 0xFF;
  }
  return writeAll(bytes);
}

bool cMcuPeer::sendFrame(uint8_t code, const std::vector<uint8_t>& data)
{
  return writeAll(frame(code, data));
}

bool cMcuPeer::sendPing()
{
  return sendFrame(ePing);
}

bool cMcuPeer::sendKeyWord(uint16_t keyWord)
{
  return sendFrame(eKeyWord, {static_cast<uint8_t>(keyWord & 0xFF), static_cast<uint8_t>(keyWord >> 8)});
}

bool cMcuPeer::sendAlarm()
{
  return sendFrame(eAlarm);
}

// now() takes and releases m_lock before sendAnswer() takes it. The year travels as an offset from
// 2000, so 2024 is sent as 24.
bool cMcuPeer::sendTime()
{
  const SYSTEMTIME time = now();
  return sendAnswer(eTime, {static_cast<uint8_t>(time.wHour), static_cast<uint8_t>(time.wMinute),
                            static_cast<uint8_t>(time.wSecond), static_cast<uint8_t>(time.wDay),
                            static_cast<uint8_t>(time.wMonth), static_cast<uint8_t>(time.wYear - 2000),
                            static_cast<uint8_t>(time.wDayOfWeek)});
}

bool cMcuPeer::sendPowerByte(uint8_t powerByte)
{
  return sendFrame(ePowerStatus, {powerByte});
}

// m_writeLock is held until the last byte, since the pump's answers, the watcher's alarm and a
// test's own messages may come from different threads. Partial writes are continued and
// interrupted ones retried.
bool cMcuPeer::writeAll(const std::vector<uint8_t>& bytes)
{
  std::lock_guard<std::mutex> guard(m_writeLock);
  if (m_pty.master() < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(m_pty.master(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    written += static_cast<size_t>(put);
  }
  return true;
}

bool cMcuPeer::waitTaken() const
{
  // Bytes written to the master reach the slave's input queue a moment later; the chunk is
  // taken once that queue has been seen empty twice in a row.
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(kTakenWaitMs);
  int emptySeen = 0;
  while (Steady::now() < until) {
    int waiting = 0;
    if (ioctl(m_pty.slaveHold(), FIONREAD, &waiting) != 0) return false;
    // Any waiting byte starts the count again, so the two empty readings must be consecutive,
    // about a millisecond apart.
    emptySeen = waiting == 0 ? emptySeen + 1 : 0;
    if (emptySeen >= 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits after the last chunk too, so true means the port has taken everything; the first failure
// or timeout leaves the remaining chunks unsent.
bool cMcuPeer::sendChunks(const std::vector<std::vector<uint8_t>>& chunks)
{
  for (const std::vector<uint8_t>& chunk : chunks) {
    if (!writeAll(chunk) || !waitTaken()) return false;
  }
  return true;
}

void cMcuPeer::setRawBoard(uint16_t raw)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_raw = raw;
}

void cMcuPeer::setFirmware(std::optional<uint16_t> version)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_firmware = version;
}

void cMcuPeer::setIdentification(const std::string& thirteen)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_identification = thirteen;
  // Cuts or pads to the 13 characters that answer() indexes: "32" becomes 32 followed by eleven
  // zeros.
  m_identification.resize(13, '0');
}

void cMcuPeer::setPowerByte(uint8_t powerByte)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_powerByte = powerByte;
}

// The time and its tick change together under the lock, as nowLocked() adds the ticks since the
// one to the other. m_lastMinuteOfDay is not touched, so a jump from another minute into the
// alarm's minute sets it off.
void cMcuPeer::setTime(const SYSTEMTIME& time)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_time = time;
  m_timeGivenAt = GetTickCount();
}

SYSTEMTIME cMcuPeer::now() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return nowLocked();
}

// Call with m_lock held. The fields are treated as UTC both ways, so the host's time zone and
// daylight saving cannot shift them. Given 23:59:30, 45000 ms later it returns 00:00:15 of the
// next day, with the weekday worked out from the date. The unsigned tick difference survives one
// wrap of the counter.
SYSTEMTIME cMcuPeer::nowLocked() const
{
  std::tm parts{};
  parts.tm_year = m_time.wYear - 1900;
  parts.tm_mon = m_time.wMonth - 1;
  parts.tm_mday = m_time.wDay;
  parts.tm_hour = m_time.wHour;
  parts.tm_min = m_time.wMinute;
  parts.tm_sec = m_time.wSecond;
  const std::time_t seconds = timegm(&parts) + static_cast<std::time_t>((GetTickCount() - m_timeGivenAt) / 1000);
  std::tm out{};
  gmtime_r(&seconds, &out);
  return SYSTEMTIME{static_cast<WORD>(out.tm_year + 1900), static_cast<WORD>(out.tm_mon + 1),
                    static_cast<WORD>(out.tm_wday),        static_cast<WORD>(out.tm_mday),
                    static_cast<WORD>(out.tm_hour),        static_cast<WORD>(out.tm_min),
                    static_cast<WORD>(out.tm_sec),         0};
}

std::optional<std::pair<uint8_t, uint8_t>> cMcuPeer::armedAlarm() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_alarm;
}

// Sends the alarm on the change into its minute, not for as long as the minute lasts: for 7:30
// (minute 450) it fires when 449 turns to 450, and later polls within 450 do nothing. The alarm
// stays armed and goes off again the next day.
void cMcuPeer::watchAlarm()
{
  std::unique_lock<std::mutex> guard(m_lock);
  while (m_watching) {
    m_changed.wait_for(guard, clock_host_duration(kAlarmPollMs));
    const int minute = minuteOfDay(nowLocked());
    const bool entered = minute != m_lastMinuteOfDay;
    m_lastMinuteOfDay = minute;
    // m_watching is tested again because stop() may have cleared it during the wait.
    if (!m_watching || !entered || !m_alarm || minute != m_alarm->first * 60 + m_alarm->second) continue;
    // The write may block, so other threads get m_lock meanwhile.
    guard.unlock();
    sendAlarm();
    guard.lock();
  }
}

void cMcuPeer::setSilent(bool silent)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_silent = silent;
}

void cMcuPeer::setBadChecksum(bool bad)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_badChecksum = bad;
}

// Turning the hold off here does not send what is already held; releaseAcks() does.
void cMcuPeer::holdAcks(bool hold)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_holdAcks = hold;
}

void cMcuPeer::releaseAcks()
{
  std::vector<uint8_t> held;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_holdAcks = false;
    // Taken out under the lock and sent after it, in order of arrival, because sendAnswer() locks
    // m_lock itself. The silence and checksum faults in force at that moment apply.
    held.swap(m_heldAcks);
  }
  for (uint8_t code : held) sendAnswer(code);
}

std::vector<cMcuPeer::sCommand> cMcuPeer::commands() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commands;
}

std::optional<cMcuPeer::sCommand> cMcuPeer::last(uint8_t code) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Searched from the newest back, so the first match is the latest.
  for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
    if (it->code == code) return *it;
  }
  return std::nullopt;
}

size_t cMcuPeer::countOf(uint8_t code) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_counts[code];
}

// The count is the total since construction, so a total already reached returns at once. To wait
// for one more command, pass countOf(code) + 1.
bool cMcuPeer::waitForCount(uint8_t code, size_t count, uint32_t ms) const
{
  std::unique_lock<std::mutex> guard(m_lock);
  return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_counts[code] >= count; });
}
