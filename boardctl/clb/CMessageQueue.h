// The one event queue of boardctl: driver threads post small messages, the callback thread
// takes them in order. Posting never blocks beyond a short lock and never fails.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <deque>
#include <mutex>

// Message ids and what their two words carry.
constexpr DWORD MESSAGE_PWR = 1281;     // power status word, change mask
constexpr DWORD MESSAGE_STM32 = 1282;   // microcontroller command code, its data
constexpr DWORD MESSAGE_WIFI = 1283;    // bConnect, Wi-Fi state code
constexpr DWORD MESSAGE_DEVICE = 1284;  // arrival flag, device code
constexpr DWORD MESSAGE_JACK = 1285;    // 0, jack code 1..4
constexpr DWORD MESSAGE_QUIT = 1286;    // 0, 0: ends the callback thread after user_deinit

struct sQueuedMessage {
  DWORD id = 0;
  DWORD wParam = 0;
  DWORD lParam = 0;
};

class CMessageQueue {
public:
  CMessageQueue();
  ~CMessageQueue();
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;

  // Appends a message and wakes the taker.
  void put_message(DWORD id, DWORD wParam, DWORD lParam);

  // The oldest message, waiting for one without a time limit; {0, 0, 0} when a wake-up found
  // the queue empty.
  sQueuedMessage get_message();

  // How many messages were ever posted; lets a caller see its posts have arrived.
  uint64_t posted() const;

private:
  mutable std::mutex m_lock;
  HANDLE m_hEvent = nullptr;
  std::deque<sQueuedMessage> m_messages;
  uint64_t m_posted = 0;
};

// The queue of the process.
extern CMessageQueue g_queue;
