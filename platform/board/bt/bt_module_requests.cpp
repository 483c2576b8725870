// What the simulated module does with the host's requests: scans, connects and disconnects,
// answered at once and completed by timed reports.
#include "platform/board/bt/cBtModuleModel.h"

#include <algorithm>

namespace {

using namespace bt_link;

// HCI status and reason codes the module reports.
constexpr uint8_t kSuccess = 0x00;
constexpr uint8_t kPageTimeout = 0x04;
constexpr uint8_t kConnectionExists = 0x0B;
constexpr uint8_t kInvalidParameters = 0x12;
constexpr uint8_t kLocalHostTerminated = 0x16;

constexpr uint16_t kLinkHandle = 0x0080;
constexpr uint8_t kLinkTypeAcl = 0x01;

}  // namespace

void cBtModuleModel::received(const uint8_t* bytes, size_t size)
{
  std::vector<sRequest> requests;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A module held in reset hears nothing.
    if (!m_running) return;
    requests = m_reader.feed(bytes, size);
  }
  for (sRequest& request : requests) {
    handle(request);
    // Recorded once answered, so that whoever waits for it finds the answer on the line.
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(std::move(request));
    m_changed.notify_all();
  }
}

void cBtModuleModel::handle(const sRequest& request)
{
  // The run of the module that heard the request; a reset meanwhile cancels what it starts.
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Until its stack works the module takes no requests.
    if (!m_working) return;
    generation = m_generation;
  }
  switch (request.opcode) {
    case kOpConnect:
      connect(request, generation);
      return;
    case kOpDisconnect:
      disconnect(generation);
      return;
    case kOpScan:
      scan(generation);
      return;
    default:
      // Requests this module does not know go unanswered.
      return;
  }
}

void cBtModuleModel::connect(const sRequest& request, uint64_t generation)
{
  if (request.payload.size() != 6) {
    sendFrame(binary_frame(kTypeAnswer, kOpConnect, {kInvalidParameters}));
    return;
  }
  tBtAddress address{};
  std::copy(request.payload.begin(), request.payload.end(), address.begin());
  // The answer goes out before the completion can be scheduled, so it always comes first.
  sendFrame(binary_frame(kTypeAnswer, kOpConnect, {kSuccess}));

  std::lock_guard<std::mutex> guard(m_lock);
  ++m_counts.connects;
  const int outcome = m_link ? kConnectionExists : connectOutcomeLocked(address);
  if (outcome == kNoCompletion || !currentLocked(generation)) return;
  const auto status = static_cast<uint8_t>(outcome);
  const uint32_t delay = status == kPageTimeout ? m_timings.pageMs : m_timings.linkMs;
  afterLocked(delay, [this, generation, address, status] { completeConnect(generation, address, status); });
}

int cBtModuleModel::connectOutcomeLocked(const tBtAddress& address) const
{
  const auto scripted = m_outcomes.find(address);
  if (scripted != m_outcomes.end()) return scripted->second;
  const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                 [&](const sDevice& device) { return device.address == address; });
  return known ? kSuccess : kPageTimeout;
}

int cBtModuleModel::connectOutcome(const tBtAddress& address) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return connectOutcomeLocked(address);
}

void cBtModuleModel::completeConnect(uint64_t generation, tBtAddress address, uint8_t status)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!currentLocked(generation)) return;
    // Two connects in flight: the later completion finds the link taken.
    if (status == kSuccess && m_link) status = kConnectionExists;
    if (status == kSuccess) m_link = address;
  }
  // HCI order: status, handle, the address least significant byte first, link type,
  // encryption.
  std::vector<uint8_t> parameters(11, 0);
  parameters[0] = status;
  parameters[1] = kLinkHandle & 0xFF;
  parameters[2] = kLinkHandle >> 8;
  std::reverse_copy(address.begin(), address.end(), parameters.begin() + 3);
  parameters[9] = kLinkTypeAcl;
  sendEvent(kEventConnectionComplete, parameters);
  if (status == kSuccess) sendEvent(kEventConnections, {1});
}

void cBtModuleModel::disconnect(uint64_t generation)
{
  bool linked = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts.disconnects;
    linked = currentLocked(generation) && m_link.has_value();
    if (linked) m_link.reset();
  }
  sendFrame(binary_frame(kTypeAnswer, kOpDisconnect, {kSuccess}));
  if (!linked) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!currentLocked(generation)) return;
  afterLocked(m_timings.linkMs, [this, generation] { completeDisconnect(generation, kLocalHostTerminated); });
}

void cBtModuleModel::completeDisconnect(uint64_t generation, uint8_t reason)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!currentLocked(generation)) return;
  }
  sendEvent(kEventDisconnectionComplete, {kSuccess, kLinkHandle & 0xFF, kLinkHandle >> 8, reason});
  sendEvent(kEventConnections, {0});
}

void cBtModuleModel::scan(uint64_t generation)
{
  // A scan asked for while one runs starts over.
  uint64_t scanGeneration = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts.scans;
    scanGeneration = ++m_scanGeneration;
  }
  // The scan request itself gets no answer: the host waits for the scan's end.
  sendFrame(binary_frame(kTypeScan, kScanStart));
  std::lock_guard<std::mutex> guard(m_lock);
  if (!currentLocked(generation)) return;
  afterLocked(m_timings.scanStepMs,
              [this, generation, scanGeneration] { scanStep(generation, scanGeneration, 0); });
}

void cBtModuleModel::scanStep(uint64_t generation, uint64_t scanGeneration, size_t next)
{
  std::optional<sDevice> device;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!currentLocked(generation) || scanGeneration != m_scanGeneration) return;
    if (next < m_devices.size()) {
      device = m_devices[next];
      afterLocked(m_timings.scanStepMs,
                  [this, generation, scanGeneration, next] { scanStep(generation, scanGeneration, next + 1); });
    }
  }
  if (!device) {
    sendFrame(binary_frame(kTypeScan, kScanEnd));
    return;
  }
  sendFrame(binary_frame(kTypeScan, kScanResult,
                         device_record(device->address, device->classOfDevice, device->rssi, device->name)));
}
