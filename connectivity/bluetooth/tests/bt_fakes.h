// What the Bluetooth tests share: a recording board, a fake module behind "COM2:" that speaks
// the module's frames (stack working once its port opens, scans, connections, remote keys),
// frame builders, and a probe into the controller's link fields.
#pragma once

#include "app/text/base64.h"
#include "connectivity/bluetooth/bt_protocol.h"
#include "connectivity/bluetooth/cBtConnCtrl2.h"
#include "platform/wince/cDeviceModel.h"
#include "platform/wince/cSerialPortModel.h"
#include "testsupport/cScriptedKeys.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bt_test {

using Bytes = std::vector<uint8_t>;

// A module's binary frame with a right checksum.
inline Bytes binaryFrame(uint8_t type, uint8_t opcode, const Bytes& payload = {})
{
  const uint16_t length = uint16_t(payload.size());
  Bytes frame{kBtStx, type, opcode, uint8_t(length & 0xff), uint8_t(length >> 8),
              bt_frame_checksum(type, opcode, length)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(kBtEtx);
  return frame;
}

// A text frame around Base64 text as given.
inline Bytes textFrame(const std::string& text)
{
  Bytes frame(text.size() + 2);
  frame.front() = kBtDc1;
  std::copy(text.begin(), text.end(), frame.begin() + 1);
  frame.back() = kBtEtx;
  return frame;
}

// The decoded packet of a stack event: the envelope, then code, parameter length, parameters.
inline Bytes eventPacket(uint8_t code, const Bytes& params, uint8_t sequence = 1)
{
  Bytes packet(kBtEnvelopeSize, 0);
  packet[kBtEnvSequence] = sequence;
  packet[kBtEnvKind] = kBtKindStackEvent;
  const size_t size = params.size() + 2;
  packet[kBtEnvEventSize] = uint8_t(size & 0xff);
  packet[kBtEnvEventSize + 1] = uint8_t(size >> 8);
  packet.push_back(code);
  packet.push_back(uint8_t(params.size()));
  packet.insert(packet.end(), params.begin(), params.end());
  return packet;
}

// A packet as the module sends it: Base64 without padding inside a text frame.
inline Bytes packetFrame(const Bytes& packet)
{
  std::string text = base64_encode_std(packet.data(), packet.size());
  text.erase(std::remove(text.begin(), text.end(), '='), text.end());
  return textFrame(text);
}

inline Bytes stackWorking() { return packetFrame(eventPacket(0x60, {2})); }
inline Bytes connectionComplete(uint8_t status) { return packetFrame(eventPacket(0x03, {status, 0, 0})); }
inline Bytes disconnectionComplete() { return packetFrame(eventPacket(0x05, {0, 0, 0})); }
inline Bytes connections(uint8_t count) { return packetFrame(eventPacket(0x61, {count})); }
inline Bytes remoteKey(uint8_t id) { return packetFrame(eventPacket(0xEC, {0x1C, 0, 0, id})); }

// A device record with the last address byte and a name.
inline BtDeviceRecord device(uint8_t last, const std::string& name)
{
  BtDeviceRecord record;
  const uint8_t address[6] = {0x10, 0x20, 0x30, 0x40, 0x50, last};
  std::memcpy(record.bytes, address, sizeof address);
  record.bytes[7] = 0x04;
  record.bytes[8] = 0x04;
  record.bytes[9] = 0x24;
  record.bytes[BtDeviceRecord::kSignalOffset] = uint8_t(int8_t(-60));
  std::memcpy(record.bytes + BtDeviceRecord::kNameOffset, name.data(), name.size());
  return record;
}

inline std::string nameOf(const BtDeviceRecord& record)
{
  const char* name = reinterpret_cast<const char*>(record.bytes + BtDeviceRecord::kNameOffset);
  return std::string(name, strnlen(name, BT_DEVICE_RECORD_SIZE - BtDeviceRecord::kNameOffset));
}

// The board: its kind and what the controller asked of it.
class cFakeBtBoard : public cBtBoard {
public:
  explicit cFakeBtBoard(int kind = kKindWithModule) : m_kind(kind) {}
  int boardKind() override { return m_kind; }
  bool btPowerOn() override
  {
    ++powerOns;
    return true;
  }
  void btPowerOff() override { ++powerOffs; }
  void setMuteSpk(bool mute) override { muted = mute; }

  std::atomic<int> powerOns{0};
  std::atomic<int> powerOffs{0};
  std::atomic<bool> muted{false};

private:
  int m_kind;
};

// How the fake module answers.
struct sBtModuleScript {
  bool silent = false;          // answers nothing at all
  uint8_t connectStatus = 0;    // status of the connection-complete event
  bool holdScanEnd = false;     // SCAN_END waits for releaseScanEnd()
  int badResponses = 0;         // this many connect requests get another opcode first
  std::vector<BtDeviceRecord> devices;
};

// The module behind "COM2:": says its stack works when the port opens (unless silent) and
// answers requests as scripted. Requests are recorded as "connect AA", "disconnect", "scan".
class cFakeBtModule : public cSerialPortModel {
public:

  cFakeBtModule() = default;
  explicit cFakeBtModule(sBtModuleScript script) : m_script(std::move(script)) {}

  DWORD open(DWORD access, DWORD shareMode) override
  {
    const DWORD result = cSerialPortModel::open(access, shareMode);
    if (result == ERROR_SUCCESS && !script().silent) send(stackWorking());
    return result;
  }

  std::vector<std::string> requests() const
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }

  bool asked(const std::string& request) const
  {
    const std::vector<std::string> all = requests();
    return std::find(all.begin(), all.end(), request) != all.end();
  }

  void releaseScanEnd() { send(binaryFrame(kBtTypeScan, kBtScanEnd)); }

  // The module sends bytes of its own (a key, an event).
  void send(const Bytes& bytes) { receive(bytes.data(), bytes.size()); }

  void setScript(sBtModuleScript script)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_script = std::move(script);
  }

protected:
  void transmit(const uint8_t* data, size_t size) override
  {
    // Every request is one whole write: STX, 'R', opcode, length, checksum, payload, ETX.
    if (size < 7 || data[0] != kBtStx || data[1] != kBtRequestType) return;
    const uint8_t opcode = data[2];
    const sBtModuleScript now = script();
    if (opcode == kBtOpConnect) {
      record("connect " + hex(data[6 + 5]));
      if (now.silent) return;
      if (takeBadResponse()) {
        send(binaryFrame(kBtRequestType, kBtOpDisconnect, {0}));
        return;
      }
      send(binaryFrame(kBtRequestType, kBtOpConnect, {0}));
      send(connectionComplete(now.connectStatus));
      if (now.connectStatus == 0) send(connections(1));
    } else if (opcode == kBtOpDisconnect) {
      record("disconnect");
      if (now.silent) return;
      send(binaryFrame(kBtRequestType, kBtOpDisconnect, {0}));
      send(disconnectionComplete());
      send(connections(0));
    } else if (opcode == kBtOpScan) {
      record("scan");
      if (now.silent) return;
      send(binaryFrame(kBtTypeScan, kBtScanStart));
      for (const BtDeviceRecord& found : now.devices) {
        send(binaryFrame(kBtTypeScan, kBtScanResult, Bytes(found.bytes, found.bytes + BT_DEVICE_RECORD_SIZE)));
      }
      if (!now.holdScanEnd) releaseScanEnd();
    }
  }

private:
  static std::string hex(uint8_t byte)
  {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xf]};
  }

  sBtModuleScript script() const
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_script;
  }

  bool takeBadResponse()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_script.badResponses == 0) return false;
    --m_script.badResponses;
    return true;
  }

  void record(const std::string& request)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(request);
  }

  mutable std::mutex m_lock;
  sBtModuleScript m_script;
  std::vector<std::string> m_requests;
};

// Puts a fake module behind "COM2:" for the test's lifetime.
class cFakeModulePort {
public:
  explicit cFakeModulePort(sBtModuleScript script = sBtModuleScript())
      : m_module(std::make_shared<cFakeBtModule>(std::move(script)))
  {
    std::shared_ptr<cFakeBtModule> module = m_module;
    wince_register_device(L"COM2:", [module] { return module; });
  }
  ~cFakeModulePort() { wince_unregister_device(L"COM2:"); }
  cFakeModulePort(const cFakeModulePort&) = delete;
  cFakeModulePort& operator=(const cFakeModulePort&) = delete;

  cFakeBtModule& module() { return *m_module; }

private:
  std::shared_ptr<cFakeBtModule> m_module;
};

}  // namespace bt_test

// Reads and presets the controller's link fields, so that packets can be checked one by one.
// Records and lists are read under the controller's lock, as the worker writes them.
struct BtControllerProbe {
  cBtConnCtrl2& c;

  std::unique_lock<std::recursive_mutex> locked() const { return std::unique_lock<std::recursive_mutex>(c.m_lock); }

  void awaitResponse(uint8_t opcode)
  {
    c.m_awaitedOpcode = opcode;
    c.m_response = eBtResponseWaiting;
  }
  uint32_t response() const { return c.m_response; }
  void linkUp(bool up) { c.m_linkUp = up; }
  bool linkUp() const { return c.m_linkUp; }
  void storedState(enState_t state) { c.m_state = state; }
  enState_t storedState() const { return c.m_state; }
  eBtWanted wanted() const { return c.m_wanted; }
  int button() const {
    const auto guard = locked();
    return c.m_button;
  }
  bool hciWorking() const { return c.m_hciWorking; }
  uint8_t connections() const {
    const auto guard = locked();
    return c.m_connections;
  }
  uint8_t connStatus() const { return c.m_connStatus; }
  bool connComplete() const { return c.m_connComplete; }
  BtDeviceRecord target() const {
    const auto guard = locked();
    return c.m_targetDevice;
  }
  std::vector<BtDeviceRecord> devices() const {
    const auto guard = locked();
    return c.m_devices;
  }
  std::vector<BtDeviceRecord> scanResults() const {
    const auto guard = locked();
    return c.m_scanResults;
  }
  void target(const BtDeviceRecord& device)
  {
    const auto guard = locked();
    c.m_targetDevice = device;
  }
  void feed(const bt_test::Bytes& bytes) { c.bt_Serial_clb(bytes.data(), bytes.size()); }
  eBtLinkReport linkReport() const {
    const auto guard = locked();
    return c.m_linkReport;
  }
};
