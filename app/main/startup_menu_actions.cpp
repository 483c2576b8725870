// The service items of the settings menu get their work here: the actions live above the menu
// engine, so start-up hands them to the items of the tree.
#include "app/main/startup.h"

#include "app/menus/MenuElement.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/settings_menu.h"
#include "app/service/service_actions.h"
#include "app/settings_export/settings_export.h"
#include "app/update/update_actions.h"

#include <utility>

namespace {

void setPlay(const char* msgid, MenuPlayFn play)
{
  if (MenuElement* element = settings_menu_item(msgid)) element->m_onPressPlayButton = play;
}

}  // namespace

void attach_service_menu_actions()
{
  MenuHooks hooks = menu_hooks();
  hooks.confirmSettingsOverwrite = [] { return CSettingsExport().confirmSettingsOverwrite(); };
  hooks.saveAllSettings = [] { CSettingsExport().save(); };
  hooks.loadAllSettings = [] { CSettingsExport().load(); };
  menu_hooks_install(std::move(hooks));
  setPlay("MSGID_PERFORM_UPDATE", PerformUpdateAction);
  setPlay("MSGID_PROGRAM_VERSION", AloudVersionsAction);
  setPlay("MSGID_UPDATE_FIRWARE", UpdateFirmwareAction);
  setPlay("MSGID_FACTORY_RESET", FactoryResetAction);
  setPlay("MSGID_TMPFILES_REMOVING", RemoveTempFilesAction);
  setPlay("MSGID_LOG_EXPORT", LogExportAction);
  setPlay("MSGID_REFLASH_ESP32", Esp32ReflashAction);
  if (MenuElement* level = settings_menu_item("MSGID_DEBUGLEVEL")) {
    level->m_onPressPlayButton = DebugLevelAction;
    level->m_onUp = DebugLevelUpAction;
    level->m_onDown = DebugLevelDownAction;
  }
}
