// Bring-up of the controller: reset, initialisation, settings and the RF interface mapping.
#include "platform/nci/nci.h"
#include "platform/nci/nci_link.h"

namespace {

// Brings the controller up in separate steps, each taking the bus for its own scope and reporting
// NXPNCI_SUCCESS or NXPNCI_ERROR. Connecting resets and then initialises it, the settings set the
// length of a polling cycle, and the mode maps Type 2 tags to the Frame RF interface. No state is
// kept here between the steps.
constexpr uint8_t kKeepConfiguration = 0x01;
// TOTAL_DURATION of a polling cycle: 500 ms, little-endian.
constexpr uint8_t kParamTotalDuration = 0x00;
// Discovery map entry: T2T in poll mode on the Frame RF interface.
constexpr uint8_t kMapPoll = 0x01;

} // namespace

int NxpNci_Connect()
{
  nci::cBusHold bus("NxpNci_Connect");
  if (!bus.held()) return NXPNCI_ERROR;
  const uint8_t reset[] = {kKeepConfiguration};
  if (!nci::command(bus.handle(), nci::kGidCore, nci::kOidCoreReset, reset, sizeof reset)) return NXPNCI_ERROR;
  // A reset is answered twice, by a response and then by this notification; init goes out only
  // after both were read.
  nci::sPacket notification;
  if (!nci::await(bus.handle(), nci::kMtNotification, nci::kGidCore, nci::kOidCoreReset, notification)) {
    return NXPNCI_ERROR;
  }
  const uint8_t init[] = {0x00, 0x00};
  return nci::command(bus.handle(), nci::kGidCore, nci::kOidCoreInit, init, sizeof init) ? NXPNCI_SUCCESS
                                                                                            : NXPNCI_ERROR;
}

int NxpNci_ConfigureSettings()
{
  nci::cBusHold bus("NxpNci_ConfigureSettings");
  if (!bus.held()) return NXPNCI_ERROR;
  // One parameter: its id, its length of 2, then 0x01F4 = 500 with the low byte first.
  const uint8_t config[] = {0x01, kParamTotalDuration, 0x02, 0xF4, 0x01};
  return nci::command(bus.handle(), nci::kGidCore, nci::kOidCoreSetConfig, config, sizeof config) ? NXPNCI_SUCCESS
                                                                                                  : NXPNCI_ERROR;
}

int NxpNci_ConfigureMode(uint32_t mode)
{
  // Checked before the bus is taken, so a mode without the reader bit sends nothing.
  if ((mode & NXPNCI_MODE_RW) == 0) return NXPNCI_ERROR;
  nci::cBusHold bus("NxpNci_ConfigureMode");
  if (!bus.held()) return NXPNCI_ERROR;
  const uint8_t map[] = {0x01, nci::kProtocolT2T, kMapPoll, nci::kInterfaceFrame};
  return nci::command(bus.handle(), nci::kGidRf, nci::kOidRfDiscoverMap, map, sizeof map) ? NXPNCI_SUCCESS
                                                                                          : NXPNCI_ERROR;
}
