// The state of the microcontroller link shared by its sending side (stm32.cpp) and its
// receiver (stm32_receiver.cpp). Internal to the link.
#pragma once

#include "boardctl/SerialEx/CSerialEx.h"
#include "boardctl/stm32/stm32.h"

#include <atomic>
#include <mutex>
#include <vector>

constexpr uint8_t STM32_START = 0x01;
constexpr size_t STM32_RING_SIZE = 32;

struct sStm32Link {
  CSerialEx port;
  // Receive ring, touched only by the listener thread.
  uint8_t ring[STM32_RING_SIZE] = {};
  size_t writeIndex = 0;
  size_t readIndex = 0;
  std::atomic<STM32_CALLBACK> callback{nullptr};
  std::atomic<bool> open{false};
  HANDLE commandMutex = nullptr;
  std::atomic<HANDLE> ackEvent{nullptr};
  // Guards the response event and the pending identification read against the listener.
  std::mutex responseLock;
  HANDLE responseEvent = nullptr;
  char* idBuffer = nullptr;
  int idCount = 0;
  // Guards the time record, written by the listener and read by the callback thread.
  std::mutex timeLock;
  SYSTEMTIME time{};
  std::atomic<int> kind{0};
  std::atomic<uint16_t> version{0};
};

// The one link of the process.
sStm32Link& stm32Link();

// Writes one whole frame of the code and data; true when the port took it without error.
bool stm32Send(uint8_t code, const std::vector<uint8_t>& data = {});

// Sets the response event of a pending request, if any. Takes responseLock.
void stm32SignalResponse();
