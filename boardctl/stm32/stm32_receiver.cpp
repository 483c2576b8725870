/*
 * Cuts the byte stream of the port into frames and acts on each one. Bytes go into the shared
 * ring, nextFrame takes out the whole frames with a right checksum, and handle answers a ping,
 * stores time, kind or identification in the link, wakes a waiting sender through an event and
 * tells the callback. The ring indexes have no lock, so all of this must stay on the one listener
 * thread. The callback runs on that thread too, and a slow one delays the next acknowledgement.
 */
#include "boardctl/stm32/stm32_link.h"

#include "boardctl/log/boardlog.h"
#include "platform/wince/events.h"

#include <cstdio>

namespace {

// The length byte counts the code, the data and the checksum, so 14 leaves 12 data bytes. With
// start and length a frame takes at most 16 bytes, well within the ring.
constexpr size_t kMaxLength = 14;

// The fixed data a message needs; a shorter frame is dropped rather than read past its end.
constexpr size_t kTimeData = 7;
constexpr size_t kHardwareData = 2;
// Two bytes of board number and two of version; a reply with only the first two is still accepted.
constexpr size_t kVersionData = 4;
constexpr size_t kIdHeader = 1;

size_t ringNext(size_t index, size_t steps = 1)
{
  return (index + steps) % STM32_RING_SIZE;
}

// Bytes from one index up to the other across the ring's end: from 30 to 2 is (2 + 32 - 30) % 32 =
// 4. Equal indexes count as empty.
size_t ringCount(size_t from, size_t to)
{
  return (to + STM32_RING_SIZE - from) % STM32_RING_SIZE;
}

// One received frame: its command code and data bytes.
struct sFrame {
  uint8_t code = 0;
  std::vector<uint8_t> data;

  // The data byte at the index, 0 past the frame's end.
  uint8_t at(size_t index) const { return index < data.size() ? data[index] : 0; }
  // Low byte first: 0x34, 0x12 gives 0x1234. A missing high byte reads as 0.
  uint16_t word(size_t index) const { return static_cast<uint16_t>(at(index) | (at(index + 1) << 8)); }
};

void notify(uint8_t code, DWORD data)
{
  const STM32_CALLBACK callback = stm32Link().callback;
  if (callback != nullptr) callback(code, data);
}

void setAck()
{
  // Read once, so that the test and SetEvent use the same handle even if a sender changes it in
  // between.
  HANDLE ack = stm32Link().ackEvent;
  if (ack != nullptr) SetEvent(ack);
}

bool tooShort(const sFrame& frame, size_t needed)
{
  if (frame.data.size() >= needed) return false;
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Frame %u dropped: %u data bytes, %u needed",
       static_cast<unsigned>(frame.code), static_cast<unsigned>(frame.data.size()), static_cast<unsigned>(needed));
  return true;
}

void onTime(const sFrame& frame)
{
  if (tooShort(frame, kTimeData)) return;
  sStm32Link& link = stm32Link();
  {
    // The block ends before notify, because a callback that takes timeLock to read the record
    // would otherwise wait for its own thread.
    std::lock_guard<std::mutex> guard(link.timeLock);
    link.time.wHour = frame.at(0);
    link.time.wMinute = frame.at(1);
    link.time.wSecond = frame.at(2);
    link.time.wDay = frame.at(3);
    link.time.wMonth = frame.at(4);
    link.time.wYear = static_cast<WORD>(frame.at(5) + 2000);
    link.time.wDayOfWeek = frame.at(6);
    link.time.wMilliseconds = 0;
  }
  notify(STM32_TIME, 0);
  setAck();
}

// Appends the characters after the block number to the pending read, in order of arrival; the
// number itself is only logged. A frame holds at most 11 characters, so the 13 need two or more,
// and the event is set only once they are complete.
void onIdBlock(const sFrame& frame)
{
  if (tooShort(frame, kIdHeader)) return;
  const uint8_t block = frame.at(0);
  if (block == 255) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Error get serial number");
  } else {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_STM32, "Get serial number block: %d", block);
  }
  sStm32Link& link = stm32Link();
  std::lock_guard<std::mutex> guard(link.responseLock);
  if (link.idBuffer == nullptr) return;
  for (size_t i = kIdHeader; i < frame.data.size() && link.idCount < STM32_ID_LENGTH; ++i) {
    link.idBuffer[link.idCount++] = static_cast<char>(frame.data[i]);
  }
  if (link.idCount == STM32_ID_LENGTH && link.responseEvent != nullptr) SetEvent(link.responseEvent);
}

void onHardware(const sFrame& frame)
{
  if (tooShort(frame, kHardwareData)) return;
  sStm32Link& link = stm32Link();
  const unsigned raw = frame.word(0);
  link.kind = stm32KindOfRaw(raw);
  if (frame.data.size() >= kVersionData) link.version = frame.word(2);
  const unsigned version = link.version;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_STM32, "Hardware response: raw=%u kind=%d stm=%u", raw, link.kind.load(), version);
  char line[96];
  std::snprintf(line, sizeof line, "STM32: hardware raw=%u kind=%d stm=%u\r\n", raw, link.kind.load(), version);
  log_debug_output(line);
  // Comes last, so that the woken requester finds the kind and the version already stored.
  stm32SignalResponse();
}

void handle(const sFrame& frame)
{
  switch (frame.code) {
    case STM32_PING: stm32Send(STM32_ACK); return;
    case STM32_ACK: notify(STM32_ACK, 0); return;
    case STM32_KEY: notify(STM32_KEY, frame.word(0)); return;
    case STM32_TIME: onTime(frame); return;
    case STM32_POWER_STATUS:
      setAck();
      notify(STM32_POWER_STATUS, frame.at(0));
      return;
    case STM32_ID_BLOCK: onIdBlock(frame); return;
    case STM32_HARDWARE: onHardware(frame); return;
    default: {
      // The alarm and the acknowledgements of commands 6, 12 and 14.
      DWORD data = 0;
      // Low byte first, with absent bytes as 0: an alarm without data gives 0.
      for (size_t i = 0; i < 4; ++i) data |= static_cast<DWORD>(frame.at(i)) << (8 * i);
      setAck();
      notify(frame.code, data);
      return;
    }
  }
}

// Takes the next whole frame from the ring into `frame`: true when one was found; false when
// the ring holds no whole frame yet (the read index then rests on its start byte).
bool nextFrame(sStm32Link& link, sFrame& frame)
{
  while (link.readIndex != link.writeIndex) {
    if (link.ring[link.readIndex] != STM32_START) {
      link.readIndex = ringNext(link.readIndex);
      continue;
    }
    const size_t start = link.readIndex;
    const size_t lengthAt = ringNext(start);
    if (lengthAt == link.writeIndex) return false;
    const size_t length = link.ring[lengthAt];
    // Refused before waiting for the body: a length such as 200 could never fit the ring, and
    // reception would stall on it.
    if (length == 0 || length > kMaxLength) {
      // The length byte may itself start the next frame.
      link.readIndex = lengthAt;
      continue;
    }
    const size_t body = ringNext(lengthAt);
    if (ringCount(body, link.writeIndex) < length) return false;
    uint8_t checksum = STM32_START ^ static_cast<uint8_t>(length);
    // Covers start, length, code and data but not the checksum itself. Key 0x1234 gives 01 ^ 04 ^
    // 02 ^ 34 ^ 12 = 21 (hex).
    for (size_t i = 0; i + 1 < length; ++i) checksum ^= link.ring[ringNext(body, i)];
    const uint8_t received = link.ring[ringNext(body, length - 1)];
    if (checksum != received) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_STM32, "Keyboard COM: Error CRC %.2X %.2X", received, checksum);
      // Goes on right after the length byte, not after the supposed frame, since a false start may
      // have claimed bytes of a real one.
      link.readIndex = body;
      continue;
    }
    // With L = 1 the frame holds only its checksum, which is then read as the code as well.
    frame.code = link.ring[body];
    frame.data.clear();
    for (size_t i = 1; i + 1 < length; ++i) frame.data.push_back(link.ring[ringNext(body, i)]);
    link.readIndex = ringNext(body, length);
    return true;
  }
  return false;
}

}  // namespace

void stm32OnReceive(const BYTE* data, DWORD count)
{
  // Dropped before the ring is touched, so a frame already begun in it stays intact.
  if (count > STM32_RING_SIZE) return;
  sStm32Link& link = stm32Link();
  for (DWORD i = 0; i < count; ++i) {
    link.ring[link.writeIndex] = data[i];
    link.writeIndex = ringNext(link.writeIndex);
  }
  sFrame frame;
  while (nextFrame(link, frame)) handle(frame);
}
