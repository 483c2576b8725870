/*
 * Runs the shared countdown of menus and dialogs: a restart loads it, and the key wait polls until
 * a key comes or the count is used up.
 */
#include "app/menus/menu_timer.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"

#include <mutex>

std::atomic<int> g_menu_timer{0};
std::atomic<int> g_menu_timer_reload{STD_NAVIGATION_TIMEOUT};

void MenuRestartTimer()
{
  static std::once_flag registered;
  std::call_once(registered, [] { sys_tick_register_down_counter(&g_menu_timer); });
  g_menu_timer = g_menu_timer_reload.load();
  // A lowered value serves once: 50 gives 5 s now and the next restart gives 300 s.
  g_menu_timer_reload = STD_NAVIGATION_TIMEOUT;
  sdlog_debug("MenuRestartTimer(), g_menu_timer set to STD_NAVIGATION_TIMEOUT=%d",
              g_menu_timer.load());
}

int menu_wait_key()
{
  for (;;) {
    // Player events only break the wait; they stay pending for the main cycle to report.
    const int key = kbd_get_key(0, true);
    if (key != eScanNone) {
      MenuRestartTimer();
      return key;
    }
    if (g_menu_timer.load() <= 0) return eScanNone;
  }
}
