// Discovery: polling, the notification of an activated tag (or of several tags, of which
// the first is selected), the switch to the next tag and the stop.
#include "platform/nci/nci.h"
#include "platform/nci/nci_link.h"
#include "platform/nci/tml.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A tag the controller listed when several were in the field, not yet activated.
struct sDiscovered {
  uint8_t id;
  uint8_t protocol;
};

// Touched only by the thread that drives the library.
std::vector<sDiscovered> g_waiting;

// Copies `count` parameter bytes into the record's Info at `at`, clipped to `room`; the
// number copied.
size_t copyClipped(NxpNci_RfIntf& record, size_t at, const uint8_t* from, size_t count, size_t room)
{
  const size_t n = std::min(count, room);
  if (n > 0) memcpy(record.Info + at, from, n);
  return n;
}

// Fills the technology parameters; every length is checked against what the packet holds.
void fillParameters(NxpNci_RfIntf& record, const uint8_t* p, size_t n)
{
  memset(record.Info, 0, sizeof record.Info);
  switch (record.ModeTech & 0x0F) {
  case TECH_PASSIVE_NFCA: {
    if (n < 3) return;
    copyClipped(record, NFCA_SENS_RES, p, 2, 2);
    const size_t idLength = std::min<size_t>(p[2], n - 3);
    record.Info[NFCA_NFCID_LEN] = static_cast<uint8_t>(copyClipped(record, NFCA_NFCID, p + 3, idLength, NFCA_NFCID_MAX));
    const size_t at = 3 + idLength;
    if (at < n && p[at] > 0 && at + 1 < n) {
      record.Info[NFCA_SEL_RES_LEN] = 1;
      record.Info[NFCA_SEL_RES] = p[at + 1];
    }
    return;
  }
  case TECH_PASSIVE_NFCB: {
    if (n < 1) return;
    const size_t length = std::min<size_t>(p[0], n - 1);
    record.Info[NFCB_SENSB_RES_LEN] =
        static_cast<uint8_t>(copyClipped(record, NFCB_SENSB_RES, p + 1, length, sizeof record.Info - NFCB_SENSB_RES));
    return;
  }
  case TECH_PASSIVE_NFCF: {
    if (n < 2) return;
    record.Info[NFCF_BITRATE] = p[0];
    const size_t length = std::min<size_t>(p[1], n - 2);
    record.Info[NFCF_SENSF_RES_LEN] =
        static_cast<uint8_t>(copyClipped(record, NFCF_SENSF_RES, p + 2, length, sizeof record.Info - NFCF_SENSF_RES));
    return;
  }
  case TECH_PASSIVE_15693:
    // Response flags, DSFID, the 8-byte ID; the AFI is not reported on activation.
    if (n < 10) return;
    record.Info[NFCV_DSFID] = p[1];
    copyClipped(record, NFCV_ID, p + 2, 8, 8);
    return;
  default:
    return;
  }
}

// Fills the record from an RF_INTF_ACTIVATED_NTF; false when the packet is too short.
bool fillRecord(const nci::sPacket& packet, NxpNci_RfIntf& record)
{
  const uint8_t* p = packet.payload();
  const size_t n = packet.payloadSize();
  // Discovery id, interface, protocol, mode and technology, payload size, credits, length.
  if (n < 7 || static_cast<size_t>(p[6]) > n - 7) return false;
  record.Interface = p[1];
  record.Protocol = p[2];
  record.ModeTech = p[3];
  record.MoreTags = g_waiting.empty() ? 0 : 1;
  fillParameters(record, p + 7, p[6]);
  return true;
}

// Selects the first waiting tag and reads its activation.
bool selectNext(HANDLE bus, NxpNci_RfIntf& record)
{
  if (g_waiting.empty()) return false;
  const sDiscovered next = g_waiting.front();
  g_waiting.erase(g_waiting.begin());
  const uint8_t select[] = {next.id, next.protocol, nci::kInterfaceFrame};
  if (!nci::command(bus, nci::kGidRf, nci::kOidRfDiscoverSelect, select, sizeof select)) return false;
  nci::sPacket activated;
  return nci::await(bus, nci::kMtNotification, nci::kGidRf, nci::kOidRfIntfActivated, activated) &&
         fillRecord(activated, record);
}

// Collects RF_DISCOVER_NTFs until the last one; false when the list breaks off.
bool collectDiscovered(HANDLE bus, nci::sPacket packet)
{
  for (int i = 0; i < 16; ++i) {
    // Discovery id, protocol, mode and technology, parameter length, parameters, kind.
    const uint8_t* p = packet.payload();
    const size_t n = packet.payloadSize();
    if (n < 5 || static_cast<size_t>(p[3]) + 5 > n) return false;
    g_waiting.push_back(sDiscovered{p[0], p[1]});
    if (p[4 + p[3]] != nci::kDiscoverMore) return true;
    if (!nci::await(bus, nci::kMtNotification, nci::kGidRf, nci::kOidRfDiscover, packet)) return false;
  }
  return false;
}

// Sends the controller back to polling after a listed tag could not be selected (it left
// the field meanwhile), so the tags now there are listed afresh.
void restartPolling(HANDLE bus)
{
  g_waiting.clear();
  const uint8_t discovery[] = {nci::kDeactivateDiscovery};
  nci::sPacket notification;
  if (nci::command(bus, nci::kGidRf, nci::kOidRfDeactivate, discovery, sizeof discovery)) {
    nci::await(bus, nci::kMtNotification, nci::kGidRf, nci::kOidRfDeactivate, notification);
  }
}

} // namespace

int NxpNci_StartDiscovery(const uint8_t* technologies, uint8_t count)
{
  if (technologies == nullptr || count == 0 || count > 16) return NXPNCI_ERROR;
  nci::cBusHold bus("NxpNci_StartDiscovery");
  if (!bus.held()) return NXPNCI_ERROR;
  std::vector<uint8_t> payload{count};
  for (uint8_t i = 0; i < count; ++i) {
    payload.push_back(technologies[i]);
    payload.push_back(0x01);  // every polling cycle
  }
  g_waiting.clear();
  return nci::command(bus.handle(), nci::kGidRf, nci::kOidRfDiscover, payload.data(), payload.size())
             ? NXPNCI_SUCCESS
             : NXPNCI_ERROR;
}

int NxpNci_StopDiscovery()
{
  nci::cBusHold bus("NxpNci_StopDiscovery");
  if (!bus.held()) return NXPNCI_ERROR;
  g_waiting.clear();
  const uint8_t idle[] = {nci::kDeactivateIdle};
  if (!nci::command(bus.handle(), nci::kGidRf, nci::kOidRfDeactivate, idle, sizeof idle)) return NXPNCI_ERROR;
  nci::sPacket notification;
  return nci::await(bus.handle(), nci::kMtNotification, nci::kGidRf, nci::kOidRfDeactivate, notification)
             ? NXPNCI_SUCCESS
             : NXPNCI_ERROR;
}

int NxpNci_WaitForDiscoveryNotification(NxpNci_RfIntf* record)
{
  if (record == nullptr) return NXPNCI_ERROR;
  // The wait for a tag leaves the bus to the other chips.
  if (!TmlWaitIrq(0)) return NXPNCI_ERROR;
  nci::cBusHold bus("NxpNci_WaitForDiscoveryNotification");
  if (!bus.held()) return NXPNCI_ERROR;
  nci::sPacket packet;
  if (!nci::readPacket(bus.handle(), packet, nci::kAnswerTimeoutMs)) return NXPNCI_ERROR;
  if (packet.is(nci::kMtNotification, nci::kGidRf, nci::kOidRfIntfActivated)) {
    g_waiting.clear();
    return fillRecord(packet, *record) ? NXPNCI_SUCCESS : NXPNCI_ERROR;
  }
  if (!packet.is(nci::kMtNotification, nci::kGidRf, nci::kOidRfDiscover)) return NXPNCI_ERROR;
  g_waiting.clear();
  if (!collectDiscovered(bus.handle(), packet) || !selectNext(bus.handle(), *record)) {
    restartPolling(bus.handle());
    return NXPNCI_ERROR;
  }
  return NXPNCI_SUCCESS;
}

int NxpNci_ReaderActivateNext(HANDLE bus, NxpNci_RfIntf* record)
{
  if (record == nullptr || bus == INVALID_HANDLE_VALUE || g_waiting.empty()) return NXPNCI_ERROR;
  const uint8_t sleep[] = {nci::kDeactivateSleep};
  if (!nci::command(bus, nci::kGidRf, nci::kOidRfDeactivate, sleep, sizeof sleep)) return NXPNCI_ERROR;
  nci::sPacket notification;
  if (!nci::await(bus, nci::kMtNotification, nci::kGidRf, nci::kOidRfDeactivate, notification)) return NXPNCI_ERROR;
  return selectNext(bus, *record) ? NXPNCI_SUCCESS : NXPNCI_ERROR;
}
