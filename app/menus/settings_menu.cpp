/*
 * Builds the settings menu as one tree of MenuElement nodes and runs it through the menu engine.
 * The tree is built on first use and kept; each entry then picks the child arrays that suit the
 * board and one of two root nodes. Both roots share the same submenu nodes, so a callback set on
 * an item through settings_menu_item shows up under either root. The play callbacks here run
 * installed hooks, and their return value decides whether the menu stays open.
 */
#include "app/menus/settings_menu.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/settings_params.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/signals/signals.h"

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

namespace {

constexpr int kBoardWithBluetooth = 2;
constexpr int kLevelMessage = 3;

// Leaves the callbacks null. Until some are set, the engine answers such an action or parameter
// with the error signal.
MenuElement item(const char* msgid, int type, int context = 0, const char* helpId = nullptr)
{
  MenuElement element;
  element.m_type = type;
  element.m_msg_on_select = msgid;
  element.m_context = context;
  element.m_help_id = helpId;
  return element;
}

// An item whose callbacks another subsystem fills in.
struct ItemSpec {
  const char* msgid;
  int type;
  int context;
  const char* helpId;
};

MenuElement action(const char* msgid, MenuPlayFn play, int context = 0)
{
  MenuElement element = item(msgid, eMenuAction, context);
  element.m_onPressPlayButton = play;
  return element;
}

// An action whose work another subsystem installs cannot run before it is installed: the
// item says so with the error signal, as a key without a function does, and the menu stays.
bool notAvailable(const char* function)
{
  sdlog_message("%s: not available in this build", function);
  BeepSignal(eSignalError);
  // True makes the engine's runPlay return 2, which stays in the key loop; false would close the
  // whole menu.
  return true;
}

bool reportStorageUsage(int, void*)
{
  // The local copy keeps the function object alive while it runs, even if the hooks are replaced
  // meanwhile.
  const MenuHooks hooks = menu_hooks();
  if (!hooks.reportStorageUsage) return notAvailable("reportStorageUsage");
  hooks.reportStorageUsage();
  return true;
}

bool batteryReplacedConfirm(int, void*)
{
  const MenuHooks hooks = menu_hooks();
  if (!hooks.batteryReplacedConfirm) return notAvailable("batteryReplacedConfirm");
  hooks.batteryReplacedConfirm();
  return true;
}

bool validateData(int, void*)
{
  const MenuHooks hooks = menu_hooks();
  if (!hooks.integrityCheck) return notAvailable("validateData");
  hooks.integrityCheck(1);
  return true;
}

// The items of one submenu; the node array that the submenu's element points to.
struct cMenuList {
  // Other nodes and the fields of the tree point into this container. A deque keeps those
  // addresses when items are appended at the end, which a vector would not.
  std::deque<MenuElement> items;  // stable addresses
  std::vector<MenuElement*> nodes;

  MenuElement* add(MenuElement element)
  {
    // The element is copied, so later changes have to go through the returned pointer and not the
    // argument.
    items.push_back(element);
    return &items.back();
  }
  // Makes the null-terminated child array of `of` from the given nodes.
  void setChildren(MenuElement& of, std::vector<MenuElement*> children)
  {
    nodes = std::move(children);
    nodes.push_back(nullptr);
    // The parent borrows the vector's storage, so `nodes` must not change except through this
    // method, which sets the pointer afresh. With two children the array holds three entries, the
    // last one null, where the engine stops counting.
    of.m_children = nodes.data();
  }
};

// Owner of all the nodes. Its fields point at one another, so it exists as a single static object
// that is never copied or moved.
class cSettingsTree {
public:
  static cSettingsTree& instance()
  {
    static cSettingsTree tree;
    return tree;
  }

  // Sets the children of both roots and of the service submenu. Each call starts from the full
  // lists in m_top and m_serviceItems, so switching from one variant to the other and back loses
  // nothing. Call it while no menu runs over the tree, because EnterItemLoop counts the children
  // once at its start.
  void selectVariant(bool bluetooth)
  {
    std::vector<MenuElement*> top = m_top;
    if (!bluetooth) std::erase(top, m_btParams);
    m_root1List.setChildren(m_root1, top);
    std::vector<MenuElement*> service = m_serviceItems;
    if (!bluetooth) std::erase(service, m_batteryItem);
    m_serviceList.setChildren(*m_service, service);
    // Done after the first root has its children, so only the second root gets this item, in first
    // place.
    if (bluetooth) top.insert(top.begin(), m_reflash);
    m_root2List.setChildren(m_root2, top);
  }

  // Any number other than 2 gives the first root.
  MenuElement* root(int which) { return which == 2 ? &m_root2 : &m_root1; }

  MenuElement* find(const char* msgid)
  {
    // Searches the items held by the lists in m_all and returns the first match. The roots are not
    // among them, and items without a text are skipped because strcmp needs two strings.
    for (cMenuList* list : m_all)
      for (MenuElement& element : list->items)
        if (element.m_msg_on_select != nullptr && std::strcmp(element.m_msg_on_select, msgid) == 0)
          return &element;
    return nullptr;
  }

private:
  cSettingsTree()
  {
    m_root1 = item(nullptr, eMenuSubmenu, 0, "HLPID_PLAYER_SETTINGS_PART");
    // Copied before either root has children, so the two share the type and the help id;
    // selectVariant gives each its own child array.
    m_root2 = m_root1;
    // Stored with the top items for ownership and lookup, but left out of m_top; selectVariant
    // adds it where it belongs.
    m_reflash = m_topList.add(item("MSGID_REFLASH_ESP32", eMenuAction));
    // The order of these calls is the order of the menu, since each one appends to m_top: network,
    // general, Bluetooth, alarm, radio, play, record, service, time.
    buildNetwork();
    buildGeneral();
    m_btParams = m_topList.add(item("MSGID_BT_PARAMS", eMenuAction, 0, "HLPID_BLUETOOTH"));
    m_top.push_back(m_btParams);
    buildAlarm();
    buildRadio();
    buildPlay();
    buildRecord();
    buildService();
    buildTime();
    // Gives the roots and the service submenu valid child arrays from the start, even if a root is
    // requested before the board kind has been asked.
    selectVariant(false);
  }

  // A submenu of the top list whose items are `children`.
  MenuElement* submenu(const char* msgid, cMenuList& list, const char* helpId = nullptr)
  {
    // The list must be complete by now: the child array is taken from its items here, and one
    // added later would not appear. Callbacks may still be set later, as the array points to the
    // items themselves.
    MenuElement* element = m_topList.add(item(msgid, eMenuSubmenu, 0, helpId));
    std::vector<MenuElement*> nodes;
    for (MenuElement& child : list.items) nodes.push_back(&child);
    list.setChildren(*element, nodes);
    m_top.push_back(element);
    return element;
  }

  template <size_t N>
  void plainSubmenu(const char* msgid, cMenuList& list, const ItemSpec (&items)[N],
                    const char* helpId = nullptr)
  {
    // These items carry only text, type, context and help id; their callbacks have to be set
    // afterwards through settings_menu_item.
    for (const ItemSpec& spec : items)
      list.add(item(spec.msgid, spec.type, spec.context, spec.helpId));
    submenu(msgid, list, helpId);
  }

  void buildNetwork()
  {
    static constexpr ItemSpec kNetworkItems[] = {
        {"MSGID_ROUTER_STATE", eMenuAction, 0, "HLPID_4G_ROUTER_HELP"},
        {"MSGID_WIFI_QUERY", eMenuAction, 0, nullptr},
        {"MSGID_WIFI_REMOVE_NETS", eMenuDynamic, 0x1000, nullptr},
        {"MSGID_WIFI_SEEK", eMenuDynamic, 0x1000, nullptr},
        {"MSGID_WIFI_IMPORT", eMenuAction, 0, nullptr},
        {"MSGID_WIFI_EXPORT", eMenuAction, 0, nullptr},
        {"MSGID_SETTINGSINI_IMP", eMenuAction, 0, nullptr},
        {"MSGID_ALUD_INTET_EXCH", eMenuList, 0, nullptr},
        {"MSGID_WIFI_CONTROL", eMenuList, 0, nullptr},
        {"MSGID_ENABLE_DL", eMenuList, 0, nullptr},
        {"MSGID_WPS_CONNECT", eMenuAction, 0x1000, nullptr},
        {"MSGID_WIFI_TIME_BEFORE_DISCONNECT", eMenuList, 0, nullptr},
    };
    plainSubmenu("MSGID_NETWORK_CFGS", m_network, kNetworkItems);
  }

  void buildGeneral()
  {
    cMenuList& l = m_general;
    l.add(settings_param_element("MSGID_CONTROL_MODE", eParamControlMode));
    l.add(settings_param_element("MSGID_NAV_ALOUD_SCHEME", eParamAloudScheme));
    l.add(settings_param_element("MSGID_SAVE_VOLUME", eParamKeepVolume));
    l.add(settings_param_element("MSGID_NARRATOR_SELECT", eParamNarratorSelect));
    submenu("MSGID_GENERAL_SETTINGS", l);
  }

  void buildAlarm()
  {
    // The context of a numeric item carries an engine flag and a field number. For 0x4001 the
    // engine passes 1 to the step callback, and from the sixth step of one hold 0x4001, so a
    // callback has to mask the flag to find the field.
    static constexpr ItemSpec kAlarmItems[] = {
        {"MSGID_ALARM_ACTIVATE", eMenuList, 0, nullptr},
        {"MSGID_SET_ALARM_MINUTE", eMenuNumeric, 0x4001, nullptr},
        {"MSGID_SET_ALARM_HOUR", eMenuNumeric, 0x4000, nullptr},
        {"MSGID_MELODY_CHOOSE", eMenuList, 0, nullptr},
    };
    plainSubmenu("MSGID_SET_ALARM", m_alarm, kAlarmItems, "HLPID_TIME_SETUP");
  }

  void buildRadio()
  {
    static constexpr ItemSpec kRadioItems[] = {
        {"MSGID_SCAN_BAND", eMenuAction, 0, "HLPID_RADIO_MODE"},
        {"MSGID_SENSETIVITY", eMenuList, 0, "HLPID_RADIO_MODE"},
        {"MSGID_DELETE_ALL_FAV", eMenuAction, 0, "HLPID_RADIO_MODE"},
    };
    plainSubmenu("MSGID_FM_SETTINGS", m_radio, kRadioItems);
  }

  void buildPlay()
  {
    cMenuList& l = m_play;
    l.add(settings_param_element("MSGID_INFO_RATE_PECENT", eParamRateAloud));
    l.add(settings_param_element("MSGID_REL_VL_NARR", eParamRelNarrVol));
    l.add(settings_param_element("MSGID_SYNTH_RATE_PECENT", eParamRateSynth));
    l.add(settings_param_element("MSGID_REL_VL_SYNTH", eParamRelSynthVol));
    l.add(settings_param_element("MSGID_PLAY_RATE_BOOKS", eParamPlayRate));
    // Shares its parameter with the books item above; only the context tells the two apart.
    l.add(settings_param_element("MSGID_PLAY_RATE_MP3", eParamPlayRate, SETTINGS_CTX_RATE_MP3));
    l.add(settings_param_element("MSGID_SYNTH_PITCH", eParamPitch));
    l.add(settings_param_element("MSGID_SYNTH_SKIP_SYM", eParamSkipSym));
    l.add(settings_param_element("MSGID_CLICK_ON_KBD", eParamKbClicks));
    l.add(settings_param_element("MSGID_LONGOP_ALOUD", eParamLongOperMethod));
    l.add(eq_settings_element());
    l.add(settings_param_element("MSGID_FAST_REWIND", eParamFastRewind));
    l.add(settings_param_element("MSGID_REL_VOL_SIGNALS", eParamRelSignalsVol));
    l.add(settings_param_element("MSGID_DAISY_SPELL_HEADINGS", eParamSpellDaisyHeadings));
    l.add(settings_param_element("MSGID_REWIND_TIME_ON_RESUME", eParamRewindOnResume));
    submenu("MSGID_PLAY_STTINGS", l);
  }

  void buildRecord()
  {
    static constexpr ItemSpec kRecordItems[] = {
        {"MSGID_RECORD_QUAL_VOICE", eMenuList, 0, nullptr},
        {"MSGID_RECORD_QUAL_FM", eMenuList, 0, nullptr},
        {"MSGID_MIC_RECORD_LEVEL", eMenuList, 0, nullptr},
        {"MSGID_RECORD_MEDIA", eMenuList, 0, nullptr},
    };
    plainSubmenu("MSGID_RECORD_PARAMS", m_record, kRecordItems);
  }

  void buildService()
  {
    cMenuList& l = m_serviceList;
    l.add(action("MSGID_MEMORY_USAGE", reportStorageUsage));
    // Remembered so that selectVariant can take out this very node by address when the board has
    // no Bluetooth.
    m_batteryItem = l.add(action("MSGID_BATTERY_RELP_CONFIRM", batteryReplacedConfirm));
    l.add(item("MSGID_PERFORM_UPDATE", eMenuAction));
    l.add(item("MSGID_PROGRAM_VERSION", eMenuAction));
    l.add(item("MSGID_UPDATE_FIRWARE", eMenuAction));
    l.add(item("MSGID_FACTORY_RESET", eMenuAction));
    l.add(item("MSGID_TMPFILES_REMOVING", eMenuAction));
    l.add(item("MSGID_DEBUGLEVEL", eMenuList));
    l.add(action("MSGID_VALIDATE_DATA", validateData));
    l.add(item("MSGID_LOG_EXPORT", eMenuAction));
    l.add(settings_param_element("MSGID_SLEEP_BEFORE", eParamSleepAfter));
    l.add(action("MSGID_SAVE_ALL_SETTINGS", onPressPlayButtonSaveAllSettings));
    l.add(action("MSGID_LOAD_ALL_SETTINGS", onPressPlayButtonLoadAllSettings));
    for (MenuElement& element : l.items) m_serviceItems.push_back(&element);
    // Does not go through submenu(), because the children of this node depend on the board and
    // selectVariant sets them.
    m_service = m_topList.add(item("MSGID_SERVICE", eMenuSubmenu));
    m_top.push_back(m_service);
  }

  void buildTime()
  {
    // Without the engine flags the contexts are 4, 3, 2, 1 and 0, one number for each field. The
    // month has 0x8000 in place of 0x4000: it repeats while the key is held but never gets the
    // accelerated flag.
    static constexpr ItemSpec kTimeItems[] = {
        {"MSGID_CURRENT_MIN", eMenuNumeric, 0x4004, nullptr},
        {"MSGID_HOURS", eMenuNumeric, 0x4003, nullptr},
        {"MSGID_DAY_OF_MONTH", eMenuNumeric, 0x4002, nullptr},
        {"MSGID_MONTH", eMenuNumeric, 0x8001, nullptr},
        {"MSGID_YEAR", eMenuNumeric, 0x4000, nullptr},
    };
    plainSubmenu("MSGID_SET_TIME", m_time, kTimeItems, "HLPID_TIME_SETUP");
  }

  MenuElement m_root1;
  MenuElement m_root2;
  cMenuList m_root1List;
  cMenuList m_root2List;
  cMenuList m_topList;  // the top items themselves (submenus and actions)
  cMenuList m_network, m_general, m_alarm, m_radio, m_play, m_record, m_serviceList, m_time;
  std::vector<MenuElement*> m_top;  // top items of the kind-2 board, without the reflash item
  std::vector<MenuElement*> m_serviceItems;
  MenuElement* m_reflash = nullptr;
  MenuElement* m_btParams = nullptr;
  MenuElement* m_service = nullptr;
  MenuElement* m_batteryItem = nullptr;
  // A list left out here would still show in the menu, but find() could not reach its items.
  cMenuList* const m_all[9] = {&m_topList, &m_network, &m_general, &m_alarm,      &m_radio,
                               &m_play,    &m_record,  &m_serviceList, &m_time};
};

// The frame of the save and load actions: ask, run `work` at message level, restore the level
// and write out what the logger buffered meanwhile.
void runAtMessageLevel(const char* function, const std::function<void()>& work)
{
  // Read before the change, so that the level in force at the call is the one restored.
  const int level = sdlog_get_level();
  sdlog_set_level(kLevelMessage);
  sdlog_message("%s: loglevel set to eLevelMessage", function);
  work();
  sdlog_message("%s: loglevel will be set back", function);
  sdlog_set_level(level);
  MyLoggerBase::instance().flushBuffer();
}

}  // namespace

bool selectSettingsMenuVariant()
{
  // With no boardKind hook installed the call gives 0, so the variant without Bluetooth is chosen.
  const bool bluetooth = menu_hook_call(menu_hooks().boardKind) == kBoardWithBluetooth;
  cSettingsTree::instance().selectVariant(bluetooth);
  return bluetooth;
}

MenuElement* settings_menu_root(int which) { return cSettingsTree::instance().root(which); }

MenuElement* settings_menu_item(const char* msgid)
{
  return msgid == nullptr ? nullptr : cSettingsTree::instance().find(msgid);
}

int enterSettingsMenu()
{
  // Comes before EnterMenu so that the child arrays are settled when the engine begins to walk
  // them.
  selectSettingsMenuVariant();
  // An empty otkCardMode hook also reads as 0 and opens the ordinary root.
  const int root = menu_hook_call(menu_hooks().otkCardMode) != 0 ? 2 : 1;
  return EnterMenu(settings_menu_root(root), nullptr, true, "HLPID_MENU_SETTINGS", true);
}

bool onPressPlayButtonSaveAllSettings(int, void*)
{
  const MenuHooks hooks = menu_hooks();
  // Checked before the question, so the user is not asked to confirm something that cannot run.
  // This is also the one path that keeps the menu open: a refusal and a finished save both return
  // false, which makes the engine leave every level.
  if (!hooks.saveAllSettings) return notAvailable("onPressPlayButtonSaveAllSettings");
  if (AskConfirmWillBe("MSGID_SAVE_ALL_SETTINGS") == 0) return false;
  // With no such hook the result is false, and the save goes on without this second question.
  if (menu_hook_call(hooks.confirmSettingsOverwrite)) return false;
  runAtMessageLevel("onPressPlayButtonSaveAllSettings", hooks.saveAllSettings);
  return false;
}

bool onPressPlayButtonLoadAllSettings(int, void*)
{
  const MenuHooks hooks = menu_hooks();
  if (!hooks.loadAllSettings) return notAvailable("onPressPlayButtonLoadAllSettings");
  // A refusal or a time-out returns before the hook, the module or the store is touched, and
  // closes the menu as a finished load does.
  if (AskConfirmWillBe("MSGID_LOAD_ALL_SETTINGS") == 0) return false;
  runAtMessageLevel("onPressPlayButtonLoadAllSettings", hooks.loadAllSettings);
  // The loaded settings may replace the stored networks: the module gets them before and
  // after the store is written.
  menu_hook_call(hooks.wifiSetPreferredListFromDb);
  cSettingsRuntime::getInstance(true)->flush();
  menu_hook_call(hooks.wifiSetPreferredListFromDb);
  return false;
}
