// The common time-out of menus and dialogs: a word of 100 ms ticks that the system tick counts
// down to 0, restarted on every key; and the key wait that turns its end into a time-out.
#pragma once

#include <atomic>

// 300 s in ticks: the time a menu or dialog waits without a key.
constexpr int STD_NAVIGATION_TIMEOUT = 3000;

// Ticks left before the time-out; 0 means it has passed.
extern std::atomic<int> g_menu_timer;
// The value of the next restart; a caller may lower it for one restart.
extern std::atomic<int> g_menu_timer_reload;

// Restarts the timer from the reload value and sets the reload back to 300 s.
void MenuRestartTimer();

// Waits for a key while the timer runs and restarts the timer on a key; the key code (4 for a
// pending player event, which stays pending), or 0 when the timer has run out.
int menu_wait_key();
