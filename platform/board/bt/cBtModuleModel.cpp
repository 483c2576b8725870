// The module's line, lines of power, timed steps and scripting; what it does with requests
// is in bt_module_requests.cpp.
#include "platform/board/bt/cBtModuleModel.h"

#include "platform/clock/clock.h"
#include "platform/wince/cTtySerialPort.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kWriteWaitMs = 500;  // host time the line waits for the host to read
constexpr char kStartedLog[] = "bt module started";

}  // namespace

// The thread starts in the body, once the members it uses exist. Both levels are read before the
// observer is added, since onPin updates one pin and judges it against the stored level of the
// other.
cBtModuleModel::cBtModuleModel(cGpioModel& gpio)
    : m_gpio(gpio)
{
  m_enable = gpio.level(kEnablePin);
  m_supply = gpio.level(kSupplyPin);
  m_timedThread = std::thread([this] { runTimed(); });
  // A module found already powered still waits for an edge: a start needs the rise.
  m_observer = gpio.addPinObserver([this](DWORD pin, int level) { onPin(pin, level); });
}

// Pin edges are cut off first, then the timed steps, then the line. The join happens without
// m_lock, which runTimed needs to see m_stopping; an action already running finishes before the
// line closes.
cBtModuleModel::~cBtModuleModel()
{
  m_gpio.removePinObserver(m_observer);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = true;
    m_timed.clear();
  }
  m_changed.notify_all();
  m_timedThread.join();
  stop();
}

bool cBtModuleModel::start(const std::wstring& device)
{
  std::unique_lock<std::mutex> guard(m_writeLock);
  if (m_pty.master() >= 0) return true;
  bool ready = m_pty.open(true);
  ready = ready && m_pump.start(m_pty.master(), [this](const uint8_t* data, size_t size) { received(data, size); });
  if (!ready) {
    // stop() takes m_writeLock itself, and a std::mutex must not be locked twice by one thread.
    guard.unlock();
    stop();
    return false;
  }
  m_device = device;
  wince_register_tty(device, m_pty.slavePath());
  return true;
}

void cBtModuleModel::stop()
{
  // The pump's thread writes answers under m_writeLock: it is joined before that is taken.
  m_pump.stop();
  std::lock_guard<std::mutex> guard(m_writeLock);
  if (!m_device.empty()) wince_unregister_device(m_device);
  m_device.clear();
  m_pty.close();
}

std::string cBtModuleModel::ttyPath() const
{
  std::lock_guard<std::mutex> guard(m_writeLock);
  return m_pty.slavePath();
}

// The module runs only with both pins high: with enable at 1, supply going from 0 to 1 starts it,
// and either pin falling ends the run. m_writeLock is taken below while m_lock is held, so code
// holding m_writeLock must not take m_lock.
void cBtModuleModel::onPin(DWORD pin, int level)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (pin == kEnablePin) m_enable = level;
  else if (pin == kSupplyPin) m_supply = level;
  else return;
  const bool running = m_enable != 0 && m_supply != 0;
  if (running == m_running) return;
  m_running = running;
  // Clearing m_timed is not enough: runTimed may already have taken an action out and be running
  // it unlocked. Such an action still carries the old number and gives up at its currentLocked
  // check.
  ++m_generation;
  m_working = false;
  m_link.reset();
  m_timed.clear();
  m_reader.reset();
  if (!running) return;
  {
    // A module coming out of reset starts from an empty line: neither the host's leftovers
    // nor reports of its previous run reach anyone.
    std::lock_guard<std::mutex> line(m_writeLock);
    if (m_pty.slaveHold() >= 0) tcflush(m_pty.slaveHold(), TCIOFLUSH);
  }
  const uint64_t generation = m_generation;
  afterLocked(m_timings.bootMs, [this, generation] { boot(generation); });
}

void cBtModuleModel::boot(uint64_t generation)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!currentLocked(generation)) return;
    // Queued before the writes, so time spent waiting for the host does not add to stackMs.
    // stackUp still cannot overtake them, as runTimed runs one action at a time.
    afterLocked(m_timings.stackMs, [this, generation] { stackUp(generation); });
  }
  sendLogLine(kStartedLog);
  sendFrame(bt_link::binary_frame(bt_link::kTypeAnswer, bt_link::kOpAwaitInitialization));
  sendEvent(bt_link::kEventStackState, {bt_link::kStateInitializing});
}

void cBtModuleModel::stackUp(uint64_t generation)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!currentLocked(generation)) return;
    // Set before the reports go out: a request the host sends in reply to them would otherwise be
    // ignored by handle().
    m_working = true;
  }
  sendEvent(bt_link::kEventStackState, {bt_link::kStateWorking});
  sendFrame(bt_link::binary_frame(bt_link::kTypeAnswer, bt_link::kOpStackWorking));
}

// The caller holds m_lock. Callers of waitForRequests wait on m_changed too, so waking just one
// waiter could miss the timer thread.
void cBtModuleModel::afterLocked(uint32_t ms, std::function<void()> action)
{
  m_timed.emplace(clock_deadline(ms), std::move(action));
  m_changed.notify_all();
}

void cBtModuleModel::runTimed()
{
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_stopping) {
    if (m_timed.empty()) {
      m_changed.wait(guard);
      continue;
    }
    const auto deadline = m_timed.begin()->first;
    if (std::chrono::steady_clock::now() < deadline) {
      // A step queued meanwhile may be due sooner, so after a wake the loop looks at the front of
      // the queue again.
      m_changed.wait_until(guard, deadline);
      continue;
    }
    // Taken out before unlocking, because onPin may clear the queue while the action runs; run
    // unlocked, because actions take m_lock themselves.
    std::function<void()> action = std::move(m_timed.begin()->second);
    m_timed.erase(m_timed.begin());
    guard.unlock();
    action();
    guard.lock();
  }
}

void cBtModuleModel::sendFrame(const std::vector<uint8_t>& frame)
{
  std::lock_guard<std::mutex> line(m_writeLock);
  writeAll(frame);
}

void cBtModuleModel::sendEvent(uint8_t code, const std::vector<uint8_t>& parameters)
{
  // The sequence number is taken where the frame is written, so numbers go out in order.
  std::lock_guard<std::mutex> line(m_writeLock);
  writeAll(bt_link::text_frame(bt_link::event_packet(m_sequence++, code, parameters)));
}

void cBtModuleModel::sendLogLine(const std::string& text)
{
  std::lock_guard<std::mutex> line(m_writeLock);
  writeAll(bt_link::text_frame(bt_link::log_packet(m_sequence++, text)));
}

// The caller holds m_writeLock, which keeps frames of different threads from mixing. With no line
// open or the module silent, the bytes are discarded. kWriteWaitMs limits each stall, not the
// whole frame; when a wait runs out, the rest of the frame is abandoned.
void cBtModuleModel::writeAll(const std::vector<uint8_t>& bytes)
{
  if (m_pty.master() < 0 || m_silent) return;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(m_pty.master(), bytes.data() + written, bytes.size() - written);
    if (put > 0) {
      written += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) return;
    pollfd out{m_pty.master(), POLLOUT, 0};
    if (poll(&out, 1, kWriteWaitMs) <= 0) return;
  }
}

void cBtModuleModel::addDevice(const sDevice& device)
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                  [&](const sDevice& d) { return d.address == device.address; });
  if (found != m_devices.end()) *found = device;
  else m_devices.push_back(device);
}

bool cBtModuleModel::removeDevice(const tBtAddress& address)
{
  constexpr uint8_t kRemoteUserTerminated = 0x13;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto kept = std::remove_if(m_devices.begin(), m_devices.end(),
                                     [&](const sDevice& d) { return d.address == address; });
    if (kept == m_devices.end()) return false;
    m_devices.erase(kept, m_devices.end());
    // An empty m_link also differs from the address, so this returns unless the removed device is
    // the linked one.
    if (m_link != address) return true;
    m_link.reset();
    generation = m_generation;
  }
  // Called after m_lock is released, since it locks again; a reset in between changes the
  // generation and no report is sent.
  completeDisconnect(generation, kRemoteUserTerminated);
  return true;
}

void cBtModuleModel::clearDevices()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_devices.clear();
}

void cBtModuleModel::setConnectOutcome(const tBtAddress& address, int status)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Zero removes the script rather than forcing success: an address not among the devices then
  // gets a page timeout.
  if (status == 0) m_outcomes.erase(address);
  else m_outcomes[address] = status;
}

void cBtModuleModel::setSilent(bool silent)
{
  // Takes effect in writeAll: requests are still handled and recorded, and sequence numbers still
  // advance.
  m_silent = silent;
}

void cBtModuleModel::setTimings(const sTimings& timings)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_timings = timings;
}

bool cBtModuleModel::sendKey(uint8_t operationId)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_working) return false;
    ++m_counts.keys;
  }
  // AVRCP operation: sub-event, channel id, operation id, no operands.
  constexpr uint8_t kAvrcpChannel = 0x41;
  sendEvent(bt_link::kEventRemoteControl, {bt_link::kSubEventOperation, kAvrcpChannel, 0, operationId, 0, 0});
  return true;
}

bool cBtModuleModel::sendLog(const std::string& text)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_working) return false;
  }
  // A text of 120 bytes goes out as lines of 53, 53 and 14; an empty one sends nothing and still
  // returns true.
  for (size_t at = 0; at < text.size(); at += bt_link::kMaxLogText) {
    sendLogLine(text.substr(at, bt_link::kMaxLogText));
  }
  return true;
}

cBtModuleModel::sStatus cBtModuleModel::status() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  sStatus status = m_counts;
  status.powered = m_running;
  status.working = m_working;
  status.link = m_link;
  status.devices = m_devices.size();
  status.requests = m_requests.size();
  status.badRequests = m_reader.dropped();
  status.silent = m_silent;
  return status;
}

cBtModuleModel::sTimings cBtModuleModel::timings() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_timings;
}

std::vector<cBtModuleModel::sDevice> cBtModuleModel::devices() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_devices;
}

std::vector<bt_link::sRequest> cBtModuleModel::requests() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests;
}

bool cBtModuleModel::waitForRequests(size_t count, uint32_t ms) const
{
  std::unique_lock<std::mutex> guard(m_lock);
  // The count is a total, not a number of new requests: to wait for one more, pass the current
  // size plus one. A total already reached returns true at once.
  return m_changed.wait_until(guard, clock_deadline(ms), [&] { return m_requests.size() >= count; });
}
