// The WZC event queue "WzcEventLoggingQueue": WZC posts one 584-byte record per event on a
// managed interface (associating, associated, authenticated, ...).
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

constexpr const wchar_t* WZC_EVENT_QUEUE_NAME = L"WzcEventLoggingQueue";
constexpr DWORD WZC_EVENT_QUEUE_MESSAGES = 16;

#pragma pack(push, 1)

// One event (584 bytes).
struct WZC_EVENT_RECORD {
  int32_t code;            // 1..14, -1 ZeroConfig started, 0 none
  uint8_t reserved1[4];
  char ssid[33];           // NUL-terminated
  uint8_t bssid[6];
  uint8_t reserved2;
  uint32_t number;         // the try or argument of the event
  uint8_t reserved3[12];
  char16_t interfaceName[260];  // NUL-terminated
};
static_assert(sizeof(WZC_EVENT_RECORD) == 584);
static_assert(offsetof(WZC_EVENT_RECORD, ssid) == 8);
static_assert(offsetof(WZC_EVENT_RECORD, bssid) == 41);
static_assert(offsetof(WZC_EVENT_RECORD, number) == 48);
static_assert(offsetof(WZC_EVENT_RECORD, interfaceName) == 64);

#pragma pack(pop)

// ---- test hook ----
// Posts the event as WZC does; false when the queue took nothing (no reader, full).
bool wzc_post_event(const WZC_EVENT_RECORD& event);
