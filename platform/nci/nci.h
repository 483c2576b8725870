// Our NCI library: reader mode over the NFC controller through the transport of tml.h. It
// resets and configures the controller, runs discovery, tells the tag that was activated
// (one after the other when several are in the field), reads a Type 2 tag's NDEF message
// into the registered pull callback and checks the tag's presence. Results: 0 success,
// NXPNCI_ERROR failure. One thread at a time drives the library.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

constexpr int NXPNCI_SUCCESS = 0;
constexpr int NXPNCI_ERROR = -1;

// Modes of NxpNci_ConfigureMode (bits).
constexpr uint32_t NXPNCI_MODE_CARDEMU = 1;
constexpr uint32_t NXPNCI_MODE_P2P = 2;
constexpr uint32_t NXPNCI_MODE_RW = 4;

// Discovery technologies (entries of the table of NxpNci_StartDiscovery).
constexpr uint8_t MODE_POLL = 0x00;
constexpr uint8_t TECH_PASSIVE_NFCA = 0x00;
constexpr uint8_t TECH_PASSIVE_NFCB = 0x01;
constexpr uint8_t TECH_PASSIVE_NFCF = 0x02;
constexpr uint8_t TECH_PASSIVE_15693 = 0x06;

// Protocols of the RF interface record.
constexpr uint8_t PROT_T1T = 0x01;
constexpr uint8_t PROT_T2T = 0x02;
constexpr uint8_t PROT_T3T = 0x03;
constexpr uint8_t PROT_ISODEP = 0x04;
constexpr uint8_t PROT_T5T = 0x06;
constexpr uint8_t PROT_MIFARE = 0x80;

// Operations of NxpNci_ProcessReaderMode.
constexpr int READ_NDEF = 0;
constexpr int PRESENCE_CHECK = 2;

// The RF interface record of an activated tag, 40 bytes: interface, protocol, mode and
// technology (bits 7..4 mode, 0 = poll; low bits the technology), the more-tags flag, then
// the technology's parameters at the offsets below.
struct NxpNci_RfIntf {
  uint8_t Interface;
  uint8_t Protocol;
  uint8_t ModeTech;
  uint8_t MoreTags;
  uint8_t Info[36];
};
static_assert(sizeof(NxpNci_RfIntf) == 40, "the record is passed on as 40 bytes");

// Offsets in Info: NFC-A.
constexpr size_t NFCA_SENS_RES = 0;     // 2 bytes
constexpr size_t NFCA_NFCID_LEN = 2;
constexpr size_t NFCA_NFCID = 3;        // up to 10 bytes
constexpr size_t NFCA_SEL_RES_LEN = 13;
constexpr size_t NFCA_SEL_RES = 14;
constexpr size_t NFCA_NFCID_MAX = 10;
// NFC-B: SENSB_RES length, then SENSB_RES.
constexpr size_t NFCB_SENSB_RES_LEN = 0;
constexpr size_t NFCB_SENSB_RES = 1;
// NFC-F: bit rate (1 = 212 kbit/s), SENSF_RES length, SENSF_RES.
constexpr size_t NFCF_BITRATE = 0;
constexpr size_t NFCF_SENSF_RES_LEN = 1;
constexpr size_t NFCF_SENSF_RES = 2;
// ISO 15693: AFI, DSFID, 8-byte ID.
constexpr size_t NFCV_AFI = 0;
constexpr size_t NFCV_DSFID = 1;
constexpr size_t NFCV_ID = 2;

// Receives a read NDEF message: called with consecutive pieces of the message (at most
// NXPNCI_NDEF_PIECE bytes each) and the whole message's size; an empty message is one call
// with no piece.
using RW_NDEF_PullCallback = void (*)(unsigned char* piece, unsigned short pieceLength, unsigned int messageSize);
constexpr size_t NXPNCI_NDEF_PIECE = 256;

// Registers the callback that receives NDEF messages (null: messages are read and dropped).
void RW_NDEF_RegisterPullCallback(RW_NDEF_PullCallback callback);

// Resets and initialises the controller.
int NxpNci_Connect();

// Writes the controller's settings.
int NxpNci_ConfigureSettings();

// Maps the modes (NXPNCI_MODE_* bits) to the RF interfaces; reader mode only here.
int NxpNci_ConfigureMode(uint32_t mode);

// Starts polling for the technologies of the table.
int NxpNci_StartDiscovery(const uint8_t* technologies, uint8_t count);

// Stops discovery; the controller goes idle.
int NxpNci_StopDiscovery();

// Waits for a tag and fills the record; NXPNCI_ERROR when none came (the transport gave up).
int NxpNci_WaitForDiscoveryNotification(NxpNci_RfIntf* record);

// READ_NDEF: reads the tag's NDEF message into the pull callback. PRESENCE_CHECK: returns
// when the tag is gone (or the controller no longer answers). NXPNCI_ERROR when the tag holds
// no message or the exchange failed.
int NxpNci_ProcessReaderMode(const NxpNci_RfIntf* record, int operation);

// Puts the current tag to sleep and activates the next one of the field on the bus the
// caller holds; the record then describes it.
int NxpNci_ReaderActivateNext(HANDLE bus, NxpNci_RfIntf* record);
