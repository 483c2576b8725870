/*
 * Defines the shared flags once, constant-initialised to false before any dynamic initialiser
 * runs.
 */
#include "app/keyboard/event_flags.h"

std::atomic<bool> g_bBtDisconnectedTrigger{false};
std::atomic<bool> g_bAutostopCancelTrigger{false};
std::atomic<bool> g_going_sleep{false};
std::atomic<bool> g_last_bt_device_connected{false};
std::atomic<bool> g_bt_off_key_enabled{false};
