// What the module's packets mean: responses to requests and scan reports (binary frames),
// stack events and log lines (text frames). The receiver calls these under the controller's
// lock. Every field is read only inside the packet that carries it.
#include "connectivity/bluetooth/cBtConnCtrl2.h"

#include "app/keyboard/event_flags.h"
#include "app/log/sdlog.h"
#include "connectivity/bluetooth/bt_hci_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kParseResponse[] = "cBtConnCtrl2::ParseResponse";
constexpr char kParsePacket[] = "cBtConnCtrl2::ParseNewPacket2";

constexpr uint8_t kEventConnectionComplete = 0x03;
constexpr uint8_t kEventDisconnectionComplete = 0x05;
constexpr uint8_t kEventStackState = 0x60;
constexpr uint8_t kEventConnections = 0x61;
constexpr uint8_t kEventRemoteControl = 0xEC;
constexpr uint8_t kRemoteKeySubEvent = 0x1C;
constexpr uint8_t kStateWorking = 2;
// Used as the status of an event that carries no parameter byte; being non-zero, it cannot pass
// for success in a connection-complete event.
constexpr uint8_t kNoStatus = 255;

// Event bytes: code, parameter length, then the parameters.
constexpr size_t kEventParams = 2;
// Counted from the start of the event, so a dump shows at most bytes 2 to 31: a 40-byte event
// prints 30 parameter bytes and then "and 8 bytes more".
constexpr size_t kDumpedEventBytes = 32;

// A scan report as a whole record: a short one is zero-filled and the name always ends
// inside the record, so that the menus can read it as text.
BtDeviceRecord scanRecord(const uint8_t* payload, size_t length)
{
  BtDeviceRecord record;
  std::memcpy(record.bytes, payload, std::min(length, BT_DEVICE_RECORD_SIZE));
  record.bytes[BT_DEVICE_RECORD_SIZE - 1] = 0;
  return record;
}

void logScanRecord(const BtDeviceRecord& r)
{
  const char* name = reinterpret_cast<const char*>(r.bytes + BtDeviceRecord::kNameOffset);
  // These bytes are little-endian: 04 04 24 00 at offsets 7 to 10 give 0x240404. The top byte is
  // made unsigned first because, promoted to int, a value from 0x80 up would be shifted into the
  // sign bit.
  const unsigned cod = r.bytes[7] | (r.bytes[8] << 8) | (r.bytes[9] << 16) | (unsigned(r.bytes[10]) << 24);
  const unsigned clockOffset = r.bytes[11] | (r.bytes[12] << 8);
  sdlog_message("%s: SCAN_RESULT name: %s Device found: %2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X with COD: 0x%06x",
                kParseResponse, name, r.bytes[0], r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4], r.bytes[5], cod);
  sdlog_message("%s: pageScan %d, clock offset 0x%04x, rssi %d dBm , name '%s'", kParseResponse, int(r.bytes[6]),
                clockOffset, r.signalDbm(), name);
}

}  // namespace

// Sorts out two opcodes whatever their type, then pass-through frames, then scan progress. These
// return before the matching at the end, so they can arrive while a request is open without
// turning it into a bad response.
void cBtConnCtrl2::ParseResponse(const BtFrameHeader& header, const uint8_t* payload)
{
  if (header.bOpcode == kBtOpStackWorking) {
    sdlog_message("%s: m_InPacket.bOpcode=STACK_WORKING, ignore here", kParseResponse);
    return;
  }
  if (header.bOpcode == kBtOpAwaitInitialization) {
    sdlog_message("%s: m_InPacket.bOpcode=AWAIT_INITIALIZATION_EVENT, ignore here", kParseResponse);
    return;
  }
  if (header.bType == kBtTypePassThrough) {
    sdlog_message("%s: m_InPacket.bOpcode=OPCODE_PASS_THROUGH, ignore here", kParseResponse);
    return;
  }
  if (header.bType == kBtTypeScan) {
    if (header.bOpcode >= kBtScanStart && header.bOpcode <= kBtScanEnd) {
      parseScanResponse(header, payload);
      return;
    }
    sdlog_message("%s: m_InPacket.bOpcode=%d, ignoring", kParseResponse, int(header.bOpcode));
  } else {
    sdlog_message("%s: m_InPacket.bType=%d, ignoring", kParseResponse, int(header.bType));
  }
  // Only the first frame that gets here settles a request. With nothing awaited (opcode 0), or
  // after an answer or a time-out, a frame changes nothing; while a request is open, a different
  // opcode fails it at once and waitResponse returns false.
  if (m_awaitedOpcode == 0 || m_response != eBtResponseWaiting) return;
  const unsigned first = header.wPayloadlen != 0 ? payload[0] : 0;
  if (header.bOpcode == m_awaitedOpcode) {
    sdlog_message("%s: RESPONSED DONE 0x%2.2x 0x%2.2x", kParseResponse, unsigned(header.bOpcode), first);
    m_response = eBtResponseDone;
  } else {
    sdlog_message("%s: BAD RESPONSE 0x%2.2x 0x%2.2x", kParseResponse, unsigned(header.bOpcode), first);
    m_response = eBtResponseBad;
  }
}

// Gathers records in m_scanResults and copies them to m_devices only at the end, so a scan that
// breaks off leaves the last finished list as it was. The next start discards the partial records.
void cBtConnCtrl2::parseScanResponse(const BtFrameHeader& header, const uint8_t* payload)
{
  switch (header.bOpcode) {
  case kBtScanStart:
    sdlog_message("%s: m_InPacket.bOpcode=SCAN_START", kParseResponse);
    m_scanResults.clear();
    break;
  case kBtScanResult: {
    sdlog_message("%s: m_InPacket.bOpcode=SCAN_RESULT", kParseResponse);
    const BtDeviceRecord record = scanRecord(payload, header.wPayloadlen);
    logScanRecord(record);
    m_scanResults.push_back(record);
    break;
  }
  default:
    sdlog_message("%s: m_InPacket.bOpcode=SCAN_END", kParseResponse);
    m_devices = m_scanResults;
    // Completes the request here, since these frames return from ParseResponse before its opcode
    // match.
    m_response = eBtResponseDone;
    break;
  }
}

// The sizes in the envelope are the sender's claims and are cut to the bytes that really follow
// it: 100 announced with 40 present are read as 40. Log lines with non-zero flags and packets of
// other kinds are dropped without a log entry.
void cBtConnCtrl2::ParseNewPacket2(const uint8_t* packet, size_t length)
{
  if (length < kBtEnvelopeSize) return;
  const uint8_t kind = packet[kBtEnvKind];
  const size_t room = length - kBtEnvelopeSize;
  const uint8_t* body = packet + kBtEnvelopeSize;
  if (kind == kBtKindStackEvent) {
    const size_t size = std::min<size_t>(bt_le16(packet + kBtEnvEventSize), room);
    DumpHciPacket(packet[kBtEnvSequence], body, size);
    parseStackEvent(packet, body, size);
    return;
  }
  if (kind == kBtKindLogLine && bt_le16(packet + kBtEnvLogFlags) == 0) {
    const size_t textLength = std::min<size_t>(bt_le16(packet + kBtEnvLogLength), room);
    // The text ends at its first zero byte or after textLength bytes, as nothing guarantees a
    // terminator in the packet.
    const std::string text(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), textLength));
    sdlog_message("ESP32LOG: %s", text.c_str());
  }
}

void cBtConnCtrl2::DumpHciPacket(uint8_t sequence, const uint8_t* event, size_t size)
{
  const uint8_t code = size != 0 ? event[0] : 0;
  char part[64];
  std::snprintf(part, sizeof part, "DumpHciPacket: seq %u 0x%2.2x(%s) size %u: ", unsigned(sequence), unsigned(code),
                bt_hci_event_name(code), unsigned(size));
  std::string line = part;
  for (size_t i = kEventParams; i < std::min(size, kDumpedEventBytes); ++i) {
    std::snprintf(part, sizeof part, "%2.2x ", unsigned(event[i]));
    line += part;
  }
  if (size > kDumpedEventBytes) {
    std::snprintf(part, sizeof part, "and %u bytes more", unsigned(size - kDumpedEventBytes));
    line += part;
  }
  sdlog_message("%s: %s", "cBtConnCtrl2::DumpHciPacket", line.c_str());
}

// Has to run before the caller clears m_linkUp, which it uses to tell a real loss from a repeated
// report: when a disconnection event and a connection count of 0 both follow one loss, the second
// does nothing. A link that ends under another wish is expected and stays silent.
void cBtConnCtrl2::noteLinkDown()
{
  if (!m_linkUp || m_wanted != eBtWantConnect) return;
  sdlog_message("%s: the linked device went away", "cBtConnCtrl2::noteLinkDown");
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_linkLost = true;
  g_bBtDisconnectedTrigger = true;
}

void cBtConnCtrl2::parseStackEvent(const uint8_t* envelope, const uint8_t* event, size_t size)
{
  if (size == 0) return;
  const uint8_t code = event[0];
  const uint8_t status = size > kEventParams ? event[kEventParams] : kNoStatus;
  switch (code) {
  case kEventConnectionComplete:
    // Status and success are stored before m_connComplete, because _connect waits for that flag
    // and then reads the other two, possibly while another thread is running the read pass.
    m_connStatus = status;
    m_connSuccess = status == 0;
    m_connComplete = true;
    sdlog_message("%s: HCI_EVENT_CONNECTION_COMPLETE status=0x%2.2x success=%u", kParsePacket, unsigned(status),
                  unsigned(status == 0));
    if (status == 0) {
      m_linkUp = true;
      // The device is taken from the current target; nothing in the event itself is used to
      // identify it.
      m_connectedDevice = m_targetDevice;
      m_lastDevice = m_connectedDevice;
      m_lastDeviceValid = true;
      m_board.setMuteSpk(true);
    } else {
      m_linkUp = false;
      m_board.setMuteSpk(false);
      setState(eStReady);
    }
    break;
  case kEventDisconnectionComplete:
    sdlog_message("%s: HCI_EVENT_DISCONNECTION_COMPLETE status=0x%2.2x", kParsePacket, unsigned(status));
    noteLinkDown();
    m_linkUp = false;
    m_board.setMuteSpk(false);
    setState(eStReady);
    break;
  // Known codes that need no action; listed so that they do not reach the error dump below.
  case 0x0C:
  case 0x15:
  case 0x66:
    break;
  case kEventStackState:
    onHciState(status);
    break;
  case kEventConnections:
    // Without this check the 255 of a missing parameter would count as 255 connections and mute
    // the loudspeaker.
    if (size <= kEventParams) break;
    m_connections = status;
    if (m_connections == 0) {
      noteLinkDown();
      m_linkUp = false;
    }
    m_board.setMuteSpk(m_connections != 0);
    break;
  case kEventRemoteControl:
    // The sub-event is byte 2 and the key byte 5, so at least 6 bytes are needed. There is room
    // for one key: a newer one replaces a key not yet fetched.
    if (size > kEventParams + 3 && event[kEventParams] == kRemoteKeySubEvent) m_button = event[kEventParams + 3];
    break;
  default:
    sdlog_hexdump(eLevelError, envelope, kBtEnvelopeSize, kBtEnvelopeSize, 0,
                  "Unknown pPacket[0] byte 0x%2.2x. Envelope: ", unsigned(code));
    break;
  }
}

// Only the working state has an effect: it ends waitStackWorking. Other named states are just
// logged and do not take m_hciWorking back; PowerOff does that.
void cBtConnCtrl2::onHciState(uint8_t value)
{
  const char* name = bt_hci_state_name(value);
  if (name == nullptr) return;
  sdlog_message("%s: %s", "cBtConnCtrl2::onHciState", name);
  if (value != kStateWorking) return;
  m_hciWorking = true;
  setState(eStReady);
}
