// The board's housekeeping microcontroller, simulated: the far end of "COM5:" on a host
// pseudo-terminal. It answers the time, the board number with its firmware version, the
// identification block and the power byte; acknowledges the alarm and time commands; records
// every command it gets (LED, sleep, power off, USB host ...); and sends pings, key words,
// alarms and power bytes when a test or vocamor-sim tells it to. Its clock runs at the
// program's pace from the last time it was given, and the alarm it was armed with goes off
// when that clock enters the alarm's minute, whether the board sleeps or not. It can be told to fail:
// silence, wrong checksums, held acknowledgements, garbage and odd chunking of its frames.
#pragma once

#include "platform/board/sim/cSimPty.h"
#include "platform/wince/cFdPump.h"
#include "platform/wince/systime.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class cMcuPeer {
public:
  // Command and message codes of the link.
  enum eCode : uint8_t {
    ePing = 0,
    eAck = 1,
    eKeyWord = 2,
    eTimeQuery = 4,
    eTime = 5,
    ePushTime = 6,
    eSleep = 8,
    ePowerOff = 10,
    eSetAlarm = 12,
    eClearAlarm = 14,
    eAlarm = 16,
    eLed = 21,
    ePowerStatus = 22,
    eIdBlock = 24,
    eHardwareKind = 25,
    eSetUsbHost = 32,
  };

  // One frame the program sent, with its data bytes.
  struct sCommand {
    uint8_t code = 0;
    std::vector<uint8_t> data;
  };

  cMcuPeer();
  ~cMcuPeer();
  cMcuPeer(const cMcuPeer&) = delete;
  cMcuPeer& operator=(const cMcuPeer&) = delete;

  // Opens the pseudo-terminal pair, registers the device name with its slave side and starts
  // answering. False when no pseudo-terminal could be had.
  bool start(const std::wstring& device = L"COM5:");

  // Stops answering, unregisters the name and closes the pair; harmless when not started.
  void stop();

  // The host path of the slave side ("/dev/pts/N"); empty before start.
  std::string ttyPath() const;

  // A whole frame: start byte, length, code, data, XOR checksum.
  static std::vector<uint8_t> frame(uint8_t code, const std::vector<uint8_t>& data = {});

  // Sends one frame of its own; false when the write failed.
  bool sendFrame(uint8_t code, const std::vector<uint8_t>& data = {});
  bool sendPing();
  bool sendKeyWord(uint16_t keyWord);
  bool sendAlarm();
  bool sendPowerByte(uint8_t powerByte);
  // Sends the clock's time as the answer to a time query carries it.
  bool sendTime();

  // Sends bytes as they stand (garbage, broken frames), each chunk written once the port has
  // taken the previous one, so that a frame can arrive split or two frames in one read.
  bool sendChunks(const std::vector<std::vector<uint8_t>>& chunks);

  // What the board reports: the raw board number, the firmware version (absent: the kind
  // reply has no version, L = 4), the 13-character identification, the power byte, the time.
  void setRawBoard(uint16_t raw);
  void setFirmware(std::optional<uint16_t> version);
  void setIdentification(const std::string& thirteen);
  void setPowerByte(uint8_t powerByte);
  void setTime(const SYSTEMTIME& time);

  // The clock now: the last time given (by a test or the program's push) plus the program
  // time passed since.
  SYSTEMTIME now() const;

  // The armed alarm's hour and minute; none while it is cleared.
  std::optional<std::pair<uint8_t, uint8_t>> armedAlarm() const;

  // Faults: answer nothing at all; answer with a wrong checksum; keep the acknowledgements of
  // commands 6, 12 and 14 until releaseAcks().
  void setSilent(bool silent);
  void setBadChecksum(bool bad);
  void holdAcks(bool hold);
  void releaseAcks();

  // Every well-formed frame received so far, in order.
  std::vector<sCommand> commands() const;

  // The last command of that code, if any came.
  std::optional<sCommand> last(uint8_t code) const;

  // How many commands of that code came.
  size_t countOf(uint8_t code) const;

  // Waits (host milliseconds) until at least `count` commands of that code came.
  bool waitForCount(uint8_t code, size_t count, uint32_t ms) const;

private:
  void parse(const uint8_t* bytes, size_t size);
  void answer(const sCommand& command);
  bool writeAll(const std::vector<uint8_t>& bytes);
  bool sendAnswer(uint8_t code, const std::vector<uint8_t>& data = {});
  bool waitTaken() const;
  SYSTEMTIME nowLocked() const;
  // Watches the clock for the armed alarm's minute until stop().
  void watchAlarm();

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::mutex m_writeLock;
  std::wstring m_device;
  cSimPty m_pty;
  cFdPump m_pump;        // hands what the program writes to parse()
  bool m_running = false;
  std::vector<uint8_t> m_pending;
  std::vector<sCommand> m_commands;
  // Commands per code, kept as they come: the control server asks for them many times a second.
  std::array<size_t, 256> m_counts{};
  std::vector<uint8_t> m_heldAcks;
  uint16_t m_raw = 320;
  std::optional<uint16_t> m_firmware = uint16_t{0x0105};
  std::string m_identification = "3200000000001";
  uint8_t m_powerByte = 0x01;
  SYSTEMTIME m_time{};
  uint32_t m_timeGivenAt = 0;  // program tick of m_time
  std::optional<std::pair<uint8_t, uint8_t>> m_alarm;
  int m_lastMinuteOfDay = -1;  // the minute the watcher saw last
  bool m_watching = false;
  std::thread m_alarmWatch;
  bool m_silent = false;
  bool m_badChecksum = false;
  bool m_holdAcks = false;
};
