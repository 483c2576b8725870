/*
 * Connects the time and alarm submenus of the settings tree to their callbacks; a missing item is
 * logged and skipped, so the other is still filled.
 */
#include "app/log/sdlog.h"
#include "app/menus/settings_menu.h"
#include "radio/clockmenu/clock_menus.h"

namespace {

void install(const char* msgid, void (*fill)(MenuElement&))
{
  MenuElement* element = settings_menu_item(msgid);
  if (element == nullptr) {
    sdlog_error("clockInstallMenus: no item %s in the settings menu", msgid);
    return;
  }
  fill(*element);
}

}  // namespace

void clockInstallMenus()
{
  install("MSGID_SET_TIME", clockFillTimeMenu);
  install("MSGID_SET_ALARM", clockFillAlarmMenu);
}
