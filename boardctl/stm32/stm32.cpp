/*
 * Frames the commands for the STM32 microcontroller, writes them to serial port COM5 and, where an
 * answer matters, blocks until it arrives. The state sits in one sStm32Link, shared with the
 * receive callback handed to the port. Acknowledged commands wait on ackEvent, one at a time under
 * commandMutex; the hardware query and the id block wait on a responseEvent made for that request.
 * stm32Init has to succeed first, and stm32Deinit undoes it. The LED, USB host, sleep and
 * power-off commands report only that the frame was written.
 */
#include "boardctl/stm32/stm32_link.h"

#include "boardctl/log/boardlog.h"
#include "platform/clock/peer_wait.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/waits.h"

#include <utility>

namespace {

constexpr DWORD kReplyWaitMs = 10000;
constexpr DWORD kAckWaitMs = 5000;

void closeIfSet(HANDLE handle)
{
  if (handle != nullptr) CloseHandle(handle);
}

// Sends a request answered through the response event and waits for it; the event exists
// only while the request is pending.
bool requestWithResponse(uint8_t code, char* idBuffer)
{
  sStm32Link& link = stm32Link();
  HANDLE response = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (response == nullptr) return false;
  {
    // The event and the buffer are in place before the request goes out, so even an immediate
    // answer finds something to signal.
    std::lock_guard<std::mutex> guard(link.responseLock);
    link.responseEvent = response;
    link.idBuffer = idBuffer;
    link.idCount = 0;
  }
  const bool answered =
      stm32Send(code) && WaitForSingleObject(response, clock_peer_wait_ms(kReplyWaitMs)) == WAIT_OBJECT_0;
  {
    // stm32SignalResponse sets the event under this same lock, so once the field is null nobody
    // can signal the handle and it can be closed. An answer after the timeout finds null and is
    // ignored.
    std::lock_guard<std::mutex> guard(link.responseLock);
    link.responseEvent = nullptr;
    link.idBuffer = nullptr;
  }
  CloseHandle(response);
  return answered;
}

// A command the microcontroller acknowledges: one at a time, since they share the event.
bool sendAndWaitAck(uint8_t code, const std::vector<uint8_t>& data)
{
  sStm32Link& link = stm32Link();
  if (!link.open) return false;
  WaitForSingleObject(link.commandMutex, INFINITE);
  HANDLE ack = link.ackEvent;
  // Drops an acknowledgement left over from an earlier command that had timed out; it would
  // otherwise be taken for this one's.
  ResetEvent(ack);
  const bool acknowledged =
      stm32Send(code, data) && WaitForSingleObject(ack, clock_peer_wait_ms(kAckWaitMs)) == WAIT_OBJECT_0;
  ReleaseMutex(link.commandMutex);
  return acknowledged;
}

}  // namespace

sStm32Link& stm32Link()
{
  // Never destroyed, so a receive callback still running at process exit finds the link intact.
  static sStm32Link* const link = new sStm32Link;
  return *link;
}

bool stm32Send(uint8_t code, const std::vector<uint8_t>& data)
{
  // The length byte counts the code, the data and the checksum: two data bytes give 4 in a frame
  // of six bytes.
  std::vector<uint8_t> frame{STM32_START, static_cast<uint8_t>(data.size() + 2), code};
  frame.insert(frame.end(), data.begin(), data.end());
  uint8_t checksum = 0;
  // The checksum is the XOR of every byte before it, the start byte included, so the XOR over a
  // whole frame is 0.
  for (uint8_t byte : frame) checksum ^= byte;
  frame.push_back(checksum);
  return stm32Link().port.Write(frame.data(), static_cast<DWORD>(frame.size())) == 0;
}

void stm32SignalResponse()
{
  sStm32Link& link = stm32Link();
  std::lock_guard<std::mutex> guard(link.responseLock);
  if (link.responseEvent != nullptr) SetEvent(link.responseEvent);
}

bool stm32Init(STM32_CALLBACK callback)
{
  sStm32Link& link = stm32Link();
  // A second call keeps the running link together with the callback of the first.
  if (link.open) return true;
  link.writeIndex = 0;
  link.readIndex = 0;
  link.callback = callback;
  if (link.port.isOpen()) link.port.Close();
  if (link.port.Open(L"COM5:", 0, 0, true, &stm32OnReceive) != 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Init serial port COM5 failed\r\n");
    link.port.Close();
    return false;
  }
  link.port.Purge();
  link.port.GetError();
  link.commandMutex = CreateMutex(nullptr, FALSE, nullptr);
  link.ackEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Set before the handshake because stm32Deinit does nothing on a link that is not open; the
  // failure paths below rely on it to release the port and the handles.
  link.open = true;
  if (link.commandMutex == nullptr || link.ackEvent == nullptr || !stm32GetTime() ||
      WaitForSingleObject(link.ackEvent, clock_peer_wait_ms(kReplyWaitMs)) != WAIT_OBJECT_0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Cannot read STM32 time during initialization");
    stm32Deinit();
    return false;
  }
  // Cleared so that only a fresh answer can fill it; a response that leaves the kind at 0 counts
  // as a failure.
  link.kind = 0;
  link.version = 0;
  if (!requestWithResponse(STM32_HARDWARE, nullptr) || link.kind == 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Cannot determine hardware kind");
    stm32Deinit();
    return false;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_STM32, "Hardware initialized: kind=%d stm=%u", link.kind.load(),
       static_cast<unsigned>(link.version));
  return true;
}

int stm32Deinit()
{
  sStm32Link& link = stm32Link();
  if (!link.open) return 1;
  link.port.Purge();
  link.port.Close();
  // Each field is nulled before its handle is closed, so a later reader finds null instead of a
  // closed handle.
  closeIfSet(std::exchange(link.commandMutex, nullptr));
  closeIfSet(link.ackEvent.exchange(nullptr));
  link.kind = 0;
  link.open = false;
  return 1;
}

bool stm32GetTime()
{
  // Does not wait: stm32Init awaits the answer on ackEvent itself.
  return stm32Send(STM32_GET_TIME);
}

bool stm32PushTime(const SYSTEMTIME& time)
{
  // The year travels as an offset from 2000 to fit one byte: 2024 is sent as 24.
  return sendAndWaitAck(STM32_PUSH_TIME,
                        {static_cast<uint8_t>(time.wHour), static_cast<uint8_t>(time.wMinute),
                         static_cast<uint8_t>(time.wSecond), static_cast<uint8_t>(time.wDay),
                         static_cast<uint8_t>(time.wMonth), static_cast<uint8_t>(time.wYear - 2000),
                         static_cast<uint8_t>(time.wDayOfWeek)});
}

bool stm32SetAlarm(int hour, int minute)
{
  return sendAndWaitAck(STM32_SET_ALARM, {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute)});
}

bool stm32ClearAlarm()
{
  return sendAndWaitAck(STM32_CLEAR_ALARM, {});
}

bool stm32SetLed(int led, int status)
{
  return stm32Send(STM32_LED, {static_cast<uint8_t>(led), static_cast<uint8_t>(status)});
}

bool stm32SetUsbHost(bool on)
{
  return stm32Send(COMMAND_SETUSBHOST, {static_cast<uint8_t>(on ? 1 : 0)});
}

bool stm32Sleep()
{
  return stm32Send(STM32_SLEEP);
}

bool stm32PowerOff()
{
  return stm32Send(STM32_POWER_OFF);
}

bool stm32RequestPowerStatus()
{
  // Nothing is sent while the kind is unknown, that is before the hardware query is answered and
  // after stm32Deinit.
  return stm32Link().kind != 0 && stm32Send(STM32_POWER_STATUS);
}

char* stm32ReadId(char* buffer)
{
  if (buffer == nullptr) return nullptr;
  // Leaves an empty string in the caller's buffer when no answer comes.
  buffer[0] = '\0';
  return requestWithResponse(STM32_ID_BLOCK, buffer) ? buffer : nullptr;
}

int stm32HardwareKind()
{
  return stm32Link().kind;
}

uint16_t stm32FirmwareVersion()
{
  return stm32Link().version;
}

int stm32KindOfRaw(unsigned raw)
{
  // Rounds down to the nearest known kind, testing from the highest: 310 gives 300, and anything
  // below the lowest gives 0.
  if (raw >= STM32_KIND_320) return STM32_KIND_320;
  if (raw >= 300) return 300;
  if (raw >= STM32_KIND_230) return STM32_KIND_230;
  return 0;
}

SYSTEMTIME stm32TimeRecord()
{
  sStm32Link& link = stm32Link();
  // Copies the record under its lock, so the caller cannot get a half-updated time.
  std::lock_guard<std::mutex> guard(link.timeLock);
  return link.time;
}
