// The controller's NCI state machine: reset and initialisation, the discovery map, polling,
// activation of one tag (or listing of several for the host to select), T2T READ over the
// Frame RF interface, deactivation, and the RF error that tells the host a tag has gone.
#include "platform/board/nfc/cNfcControllerModel.h"

#include "platform/nci/nci_frames.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

enum eRfState {
  eRfIdle,         // after reset or a deactivation to idle
  eRfDiscovering,  // polling; a tag brought in is reported at once
  eRfWaitSelect,   // several tags listed (or the active one put to sleep): the host selects
  eRfActive,       // one tag activated, data goes to it
};

constexpr uint8_t kSensRes[] = {0x44, 0x00};
constexpr uint8_t kSelResT2t = 0x00;

std::vector<uint8_t> packet(uint8_t h0, uint8_t h1, std::vector<uint8_t> payload)
{
  std::vector<uint8_t> out{h0, h1, static_cast<uint8_t>(payload.size())};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> response(uint8_t group, uint8_t opcode, std::vector<uint8_t> payload)
{
  return packet(nci::header0(nci::kMtResponse, group), opcode, std::move(payload));
}

std::vector<uint8_t> notification(uint8_t group, uint8_t opcode, std::vector<uint8_t> payload)
{
  return packet(nci::header0(nci::kMtNotification, group), opcode, std::move(payload));
}

// The NFC-A poll parameters of a tag: SENS_RES, NFCID1, SEL_RES.
std::vector<uint8_t> nfcAParameters(const std::vector<uint8_t>& uid)
{
  std::vector<uint8_t> out(kSensRes, kSensRes + sizeof kSensRes);
  const size_t idLength = std::min<size_t>(uid.size(), 10);
  out.push_back(static_cast<uint8_t>(idLength));
  out.insert(out.end(), uid.begin(), uid.begin() + static_cast<long>(idLength));
  out.push_back(1);
  out.push_back(kSelResT2t);
  return out;
}

// The tag's memory: UID and check bytes, lock bytes, the capability container naming the
// data area's size, then the NDEF TLV and the terminator, padded to whole READs.
std::vector<uint8_t> tagMemory(const cNfcControllerModel::sTag& tag)
{
  std::vector<uint8_t> uid = tag.uid;
  uid.resize(7, 0);
  std::vector<uint8_t> data;
  data.push_back(0x03);
  if (tag.ndef.size() < 0xFF) {
    data.push_back(static_cast<uint8_t>(tag.ndef.size()));
  } else {
    data.push_back(0xFF);
    data.push_back(static_cast<uint8_t>(tag.ndef.size() >> 8));
    data.push_back(static_cast<uint8_t>(tag.ndef.size()));
  }
  data.insert(data.end(), tag.ndef.begin(), tag.ndef.end());
  data.push_back(0xFE);
  data.resize((data.size() + nci::kT2tReadSize - 1) / nci::kT2tReadSize * nci::kT2tReadSize, 0);
  // The capability container counts the data area in units of 8 bytes, at most 255 of them;
  // a message beyond what READ's one-byte block address reaches cannot be read whole, as on
  // a real tag.
  const size_t units = std::min<size_t>(data.size() / 8, 0xFF);
  const uint8_t bcc0 = static_cast<uint8_t>(0x88 ^ uid[0] ^ uid[1] ^ uid[2]);
  const uint8_t bcc1 = static_cast<uint8_t>(uid[3] ^ uid[4] ^ uid[5] ^ uid[6]);
  std::vector<uint8_t> memory = {uid[0], uid[1], uid[2], bcc0, uid[3], uid[4], uid[5], uid[6],
                                 bcc1,   0x48,   0x00,   0x00, 0xE1,   0x10,   static_cast<uint8_t>(units), 0x00};
  memory.insert(memory.end(), data.begin(), data.end());
  return memory;
}

} // namespace

struct cNfcControllerModel::sState {
  explicit sState(cGpioModel& pins) : gpio(pins) {}

  cGpioModel& gpio;
  mutable std::mutex lock;
  // Tags in the field, each with the serial that tells it from a later tag of equal content.
  std::vector<sTag> tags;
  std::vector<unsigned> serials;
  unsigned nextSerial = 1;
  std::deque<std::vector<uint8_t>> outgoing;
  size_t readOffset = 0;
  bool initialised = false;
  bool mapped = false;
  eRfState rf = eRfIdle;
  // The activated tag's serial; the discovery ids given out for the tags listed.
  unsigned active = 0;
  std::vector<unsigned> listed;

  // VEN low holds the controller in reset: everything is forgotten and it does not answer.
  bool poweredLocked()
  {
    if (gpio.level(kVenPin) != 0) return true;
    resetLocked();
    return false;
  }

  void resetLocked()
  {
    outgoing.clear();
    readOffset = 0;
    initialised = false;
    mapped = false;
    rf = eRfIdle;
    active = 0;
    listed.clear();
    updateIrqLocked();
  }

  void updateIrqLocked() { gpio.setLevel(kIrqPin, outgoing.empty() ? 0 : 1); }

  void queueLocked(std::vector<uint8_t> bytes)
  {
    outgoing.push_back(std::move(bytes));
    updateIrqLocked();
  }

  const sTag* tagWithSerial(unsigned serial) const
  {
    for (size_t i = 0; i < tags.size(); ++i) {
      if (serials[i] == serial) return &tags[i];
    }
    return nullptr;
  }

  void activateLocked(unsigned serial, uint8_t discoveryId)
  {
    const sTag* tag = tagWithSerial(serial);
    if (tag == nullptr) return;
    active = serial;
    rf = eRfActive;
    std::vector<uint8_t> payload = {discoveryId, nci::kInterfaceFrame, nci::kProtocolT2T, nci::kModeNfcAPoll,
                                    0xFF, 0x01};
    const std::vector<uint8_t> parameters = nfcAParameters(tag->uid);
    payload.push_back(static_cast<uint8_t>(parameters.size()));
    payload.insert(payload.end(), parameters.begin(), parameters.end());
    // Data exchange mode and technology, bit rates, no activation parameters.
    payload.insert(payload.end(), {nci::kModeNfcAPoll, 0x00, 0x00, 0x00});
    queueLocked(notification(nci::kGidRf, nci::kOidRfIntfActivated, std::move(payload)));
  }

  // Polling found the field's tags: one is activated, several are listed for selection.
  void discoverLocked()
  {
    if (rf != eRfDiscovering || tags.empty()) return;
    if (tags.size() == 1) {
      activateLocked(serials[0], 1);
      return;
    }
    listed = serials;
    rf = eRfWaitSelect;
    for (size_t i = 0; i < tags.size(); ++i) {
      std::vector<uint8_t> payload = {static_cast<uint8_t>(i + 1), nci::kProtocolT2T, nci::kModeNfcAPoll};
      const std::vector<uint8_t> parameters = nfcAParameters(tags[i].uid);
      payload.push_back(static_cast<uint8_t>(parameters.size()));
      payload.insert(payload.end(), parameters.begin(), parameters.end());
      payload.push_back(i + 1 == tags.size() ? nci::kDiscoverLast : nci::kDiscoverMore);
      queueLocked(notification(nci::kGidRf, nci::kOidRfDiscover, std::move(payload)));
    }
  }

  void coreCommand(uint8_t opcode)
  {
    switch (opcode) {
    case nci::kOidCoreReset:
      resetLocked();
      queueLocked(response(nci::kGidCore, opcode, {nci::kStatusOk}));
      // Reason (power-on), NCI version 2.0.
      queueLocked(notification(nci::kGidCore, opcode, {0x01, 0x20}));
      return;
    case nci::kOidCoreInit:
      initialised = true;
      // Status, features, the largest control payload.
      queueLocked(response(nci::kGidCore, opcode, {nci::kStatusOk, 0x00, 0x00, 0x00, 0x00, 0xFF}));
      return;
    case nci::kOidCoreSetConfig:
      queueLocked(response(nci::kGidCore, opcode, {initialised ? nci::kStatusOk : nci::kStatusSemanticError, 0x00}));
      return;
    default:
      queueLocked(response(nci::kGidCore, opcode, {nci::kStatusRejected}));
    }
  }

  void rfCommand(uint8_t opcode, const std::vector<uint8_t>& p)
  {
    switch (opcode) {
    case nci::kOidRfDiscoverMap:
      mapped = initialised && !p.empty();
      queueLocked(response(nci::kGidRf, opcode, {mapped ? nci::kStatusOk : nci::kStatusSemanticError}));
      return;
    case nci::kOidRfDiscover: {
      const bool accepted = mapped && rf == eRfIdle && !p.empty() && p[0] > 0;
      queueLocked(response(nci::kGidRf, opcode, {accepted ? nci::kStatusOk : nci::kStatusSemanticError}));
      if (!accepted) return;
      rf = eRfDiscovering;
      discoverLocked();
      return;
    }
    case nci::kOidRfDiscoverSelect: {
      const size_t index = p.empty() ? 0 : p[0];
      const bool known = rf == eRfWaitSelect && p.size() >= 3 && index >= 1 && index <= listed.size() &&
                         tagWithSerial(listed[index - 1]) != nullptr;
      queueLocked(response(nci::kGidRf, opcode, {known ? nci::kStatusOk : nci::kStatusSemanticError}));
      if (known) activateLocked(listed[index - 1], static_cast<uint8_t>(index));
      return;
    }
    case nci::kOidRfDeactivate: {
      const uint8_t type = p.empty() ? nci::kDeactivateIdle : p[0];
      const bool sleepable = type == nci::kDeactivateSleep && rf == eRfActive && !listed.empty();
      const bool accepted = rf != eRfIdle && (type == nci::kDeactivateIdle || type == nci::kDeactivateDiscovery || sleepable);
      queueLocked(response(nci::kGidRf, opcode, {accepted ? nci::kStatusOk : nci::kStatusSemanticError}));
      if (!accepted) return;
      active = 0;
      if (type == nci::kDeactivateIdle) {
        rf = eRfIdle;
        listed.clear();
      } else if (type == nci::kDeactivateSleep) {
        rf = eRfWaitSelect;
      } else {
        rf = eRfDiscovering;
        listed.clear();
      }
      // Type, reason (the host asked).
      queueLocked(notification(nci::kGidRf, opcode, {type, 0x00}));
      if (rf == eRfDiscovering) discoverLocked();
      return;
    }
    default:
      queueLocked(response(nci::kGidRf, opcode, {nci::kStatusRejected}));
    }
  }

  // A frame for the active tag: T2T READ answers 16 bytes and the status; a tag that has
  // left the field, or a frame it cannot take, gives the RF error.
  void data(const std::vector<uint8_t>& frame)
  {
    const sTag* tag = rf == eRfActive ? tagWithSerial(active) : nullptr;
    if (tag == nullptr || frame.size() != 2 || frame[0] != nci::kT2tRead) {
      queueLocked(notification(nci::kGidCore, nci::kOidCoreInterfaceError, {nci::kStatusRfTimeout, 0x00}));
      return;
    }
    const std::vector<uint8_t> memory = tagMemory(*tag);
    const size_t from = size_t{frame[1]} * nci::kT2tBlockSize;
    std::vector<uint8_t> answer(nci::kT2tReadSize + 1, 0);
    for (size_t i = 0; i < nci::kT2tReadSize && from + i < memory.size(); ++i) answer[i] = memory[from + i];
    answer[nci::kT2tReadSize] = nci::kStatusOk;
    queueLocked(packet(nci::kMtData, 0x00, std::move(answer)));
  }
};

cNfcControllerModel::cNfcControllerModel(cGpioModel& gpio) : m_state(std::make_shared<sState>(gpio)) {}

cNfcControllerModel::~cNfcControllerModel() = default;

void cNfcControllerModel::presentTags(std::vector<sTag> tags)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->tags = std::move(tags);
  m_state->serials.clear();
  for (size_t i = 0; i < m_state->tags.size(); ++i) m_state->serials.push_back(m_state->nextSerial++);
  if (m_state->gpio.level(kVenPin) != 0) m_state->discoverLocked();
}

void cNfcControllerModel::removeTags()
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->tags.clear();
  m_state->serials.clear();
}

size_t cNfcControllerModel::tagCount() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->tags.size();
}

std::vector<cNfcControllerModel::sTag> cNfcControllerModel::tags() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->tags;
}

bool cNfcControllerModel::initialised() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->initialised;
}

bool cNfcControllerModel::write(const uint8_t* data, size_t count)
{
  sState& s = *m_state;
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.poweredLocked()) return false;
  // A packet whose length byte disagrees with what was written is dropped, as the chip does.
  if (count < nci::kHeaderSize || data[2] != count - nci::kHeaderSize) return true;
  const std::vector<uint8_t> payload(data + nci::kHeaderSize, data + count);
  const uint8_t type = data[0] & nci::kMtMask;
  const uint8_t group = data[0] & 0x0F;
  const uint8_t opcode = data[1] & 0x3F;
  if (type == nci::kMtData) {
    s.data(payload);
  } else if (type == nci::kMtCommand && group == nci::kGidCore) {
    s.coreCommand(opcode);
  } else if (type == nci::kMtCommand && group == nci::kGidRf) {
    s.rfCommand(opcode, payload);
  } else if (type == nci::kMtCommand) {
    s.queueLocked(response(group, opcode, {nci::kStatusRejected}));
  }
  return true;
}

bool cNfcControllerModel::read(uint8_t* out, size_t count)
{
  sState& s = *m_state;
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.poweredLocked()) return false;
  // A read takes the next bytes of the packet at the head; zeros when there is none.
  std::fill(out, out + count, 0);
  if (s.outgoing.empty()) return true;
  const std::vector<uint8_t>& head = s.outgoing.front();
  const size_t n = std::min(count, head.size() - s.readOffset);
  std::copy(head.begin() + static_cast<long>(s.readOffset), head.begin() + static_cast<long>(s.readOffset + n), out);
  s.readOffset += n;
  if (s.readOffset >= head.size()) {
    s.outgoing.pop_front();
    s.readOffset = 0;
    s.updateIrqLocked();
  }
  return true;
}
