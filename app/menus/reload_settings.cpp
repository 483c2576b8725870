/*
 * Copies stored settings into the program's globals and puts the log level back. ChangeParam calls
 * it after cancelParameterEdit, and that order matters: earlier, the reads could still see the
 * values being dropped.
 */
#include "app/menus/reload_settings.h"

#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/volume/eq_presets.h"

#include <algorithm>

std::atomic<int> g_loc_lang{0};

void reloadSettingsGlobals(int logLevel)
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->readControlMode();
  g_key_clicks_on = settings->getInt("kb_clicks", 1);
  // Out-of-range values are pulled to the nearest limit: 7 becomes 2, and -1 becomes 0.
  g_loc_lang = std::clamp(settings->getInt("loc_lang", 0), 0, 2);
  g_aloud_scheme = std::clamp(settings->getInt("aloud_scheme", 0), 0, 3);
  phrase_set_narrator_select(std::clamp(settings->getInt("narrator_select", 1), 0, 1));
  ApplyEqPreset();
  const MenuHooks hooks = menu_hooks();
  menu_hook_call(hooks.wifiReloadOffAfter);
  if (logLevel == sdlog_get_level()) return;
  // sdlog_set_level also writes the level file.
  sdlog_set_level(logLevel);
  menu_hook_call(hooks.boardSetLogLevel, logLevel);
}
