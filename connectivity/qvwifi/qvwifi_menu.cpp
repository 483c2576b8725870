// The network settings menu's own items: router state, connection query, removal of stored
// networks, and the installation of all item callbacks.
#include "connectivity/qvwifi/qvwifi.h"

#include "app/hooks/book_download.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/settings_menu.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/qvwifi/qvwifi_scan.h"
#include "connectivity/qvwifi/qvwifi_switches.h"
#include "connectivity/router/RouterMF920U.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "sound/messages/aloud_spell.h"
#include "sound/messages/playmsg.h"

#include <deque>
#include <vector>

namespace {

// The removal list's items; built on enter, freed on exit, used by the menu thread only.
struct cRemoveList {
  // Menu elements carry an index into this vector as their context, so its order must not change
  // while the list is shown.
  std::vector<PrefferedNet> nets;
  // A deque, because appending to it leaves the earlier elements in place: nodes keeps pointers to
  // them.
  std::deque<MenuElement> items;
  // The child array handed to the menu, closed by a null pointer.
  std::vector<MenuElement*> nodes;
};

cRemoveList& removeList()
{
  static cRemoveList list;
  return list;
}

// Turns an element's context into a network, or null when out of range: with three networks 0 to 2
// are valid, 3 and -1 are not. The pointer is good only until the list is cleared.
const PrefferedNet* removeNetOf(int index)
{
  const std::vector<PrefferedNet>& nets = removeList().nets;
  if (index < 0 || static_cast<size_t>(index) >= nets.size()) return nullptr;
  return &nets[static_cast<size_t>(index)];
}

void saySsid(const std::string& ssid)
{
  SayTextUtf8(ssid.c_str());
  AloudSpell(ssid.c_str());
}

void cbSayRemoveItem(void*, MenuElement* element)
{
  if (const PrefferedNet* net = removeNetOf(element->m_context)) saySsid(net->ssid);
}

bool cbPlayRemoveItem(int context, void*)
{
  const PrefferedNet* net = removeNetOf(context);
  if (net == nullptr) return true;
  if (AskConfirmWillBe("MSGID_WIFI_REMOVE") == 0) return true;
  // Copied, so the steps below do not depend on the list's storage.
  const PrefferedNet removed = *net;
  SayMessageOrSignal("MSGID_NET1", true);
  saySsid(removed.ssid);
  cSettingsRuntime::getInstance(true)->removePrefferedNet(removed);
  // The worker's list is reloaded from the store after the removal and before the disconnect. The
  // disconnect follows whichever network is in use.
  wifiSetPrefferedListFromDb(false);
  WiFiConnectorContextStack::getInstance().disconnect();
  // Leaves the list, which still holds the removed network; a declined question returns true and
  // stays.
  return false;
}

// Speaks the present connection if there is one; otherwise loads the stored networks, connects and
// asks again. A list that cannot be loaded or a connection not made ends it with no message from
// here.
void queryConnection()
{
  WifiConnectionInfo info;
  if (!wifiGetConnectionInfo(info)) {
    if (!wifiSetPrefferedListFromDb(true)) return;
    if (WiFiConnectorWithTimeout::Connect(eBreakStop, true, true) != eWifiConnected) return;
    if (!wifiGetConnectionInfo(info)) {
      SayMessageOrSignal("MSGID_ERROR", true);
      return;
    }
  }
  speakWifiConnection(info);
}

// An item that is not in the menu is logged and skipped, so the installs after it still run.
void install(const char* msgid, void (*fill)(MenuElement&))
{
  MenuElement* element = settings_menu_item(msgid);
  if (element == nullptr) {
    sdlog_error("qvwifiInstallMenu: no item %s in the settings menu", msgid);
    return;
  }
  fill(*element);
}

// The callbacks are template arguments, which makes each instance a plain function that fits the
// pointer install() takes.
template <bool (*Say)(int, void*), void (*Up)(int, void*), void (*Down)(int, void*)>
void fillSwitch(MenuElement& element)
{
  element.m_onPressPlayButton = Say;
  element.m_onUp = Up;
  element.m_onDown = Down;
}

}  // namespace

bool cbOnEnterNetworkMenu(int, void*, MenuElement*)
{
  downloadingBooksStop(true);
  return true;
}

bool cbOnEnterRouterState(int, void*, MenuElement*)
{
  RouterSayStatus();
  return false;
}

bool cbOnPressPlayButtonRouterState(int, void*)
{
  RouterSayStatus();
  return true;
}

bool onPressPlayButtonWifiQueryConnection(int, void*)
{
  WiFiConnectorContextStack& stack = WiFiConnectorContextStack::getInstance();
  // The push and pop stand here because queryConnection() has several early returns.
  stack.push("onPressPlayButtonWifiQueryConnection");
  queryConnection();
  stack.pop();
  return true;
}

bool cbOnEnterRemoveNets(int, void* object, MenuElement* element)
{
  SayMessageOrSignal("MSGID_WIFI_DELETE_NET", true);
  cRemoveList& list = removeList();
  // A list that was not freed since the last enter is used as it is; filling it again would append
  // every item twice.
  if (!list.items.empty()) return true;
  cSettingsRuntime::getInstance(true)->readPrefferedNets(list.nets);
  if (list.nets.empty()) {
    SayMessageOrSignal("MSGID_WIFI_NOPREFFERED", true);
    return false;
  }
  // The index i becomes the element's context, from which the say and Play callbacks find the
  // network.
  for (size_t i = 0; i < list.nets.size(); ++i) {
    list.items.emplace_back(nullptr, eMenuAction, nullptr, nullptr, static_cast<int>(i), nullptr, nullptr, nullptr,
                            nullptr, cbPlayRemoveItem, nullptr, cbSayRemoveItem, nullptr, 0);
    list.nodes.push_back(&list.items.back());
  }
  list.nodes.push_back(nullptr);
  // Taken after the last push_back, since growing the vector may move its array.
  element->m_children = list.nodes.data();
  cbSayRemoveItem(object, list.nodes.front());
  return true;
}

void cbOnExitRemoveNets(int, void*, MenuElement* element)
{
  cRemoveList& list = removeList();
  // The menu element lets go of the array before its storage is cleared.
  element->m_children = nullptr;
  list.nodes.clear();
  list.items.clear();
  list.nets.clear();
}

// The settings menu must already hold these items, as each is looked up by its message id. Lambdas
// without captures convert to the function pointer that install() expects.
void qvwifiInstallMenu()
{
  install("MSGID_NETWORK_CFGS", [](MenuElement& e) { e.m_onEnter = cbOnEnterNetworkMenu; });
  install("MSGID_ROUTER_STATE", [](MenuElement& e) {
    e.m_onEnter = cbOnEnterRouterState;
    e.m_onPressPlayButton = cbOnPressPlayButtonRouterState;
  });
  install("MSGID_WIFI_QUERY", [](MenuElement& e) { e.m_onPressPlayButton = onPressPlayButtonWifiQueryConnection; });
  install("MSGID_WIFI_REMOVE_NETS", [](MenuElement& e) {
    e.m_onEnter = cbOnEnterRemoveNets;
    e.m_onExit = cbOnExitRemoveNets;
  });
  install("MSGID_WIFI_IMPORT", [](MenuElement& e) { e.m_onPressPlayButton = wifiImportConfirm; });
  install("MSGID_WIFI_EXPORT", [](MenuElement& e) { e.m_onPressPlayButton = wifiExportConfirm; });
  install("MSGID_SETTINGSINI_IMP", [](MenuElement& e) { e.m_onPressPlayButton = onlineSettingsImport; });
  install("MSGID_ALUD_INTET_EXCH", fillSwitch<sayAloudPackets, stepUpAloudPackets, stepDownAloudPackets>);
  install("MSGID_WIFI_CONTROL", fillSwitch<sayEnableWifi, stepUpEnableWifi, stepDownEnableWifi>);
  install("MSGID_ENABLE_DL", fillSwitch<sayEnableDownloading, stepUpEnableDownloading, stepDownEnableDownloading>);
  install("MSGID_WIFI_TIME_BEFORE_DISCONNECT", fillSwitch<sayWifiOffAfter, stepUpWifiOffAfter, stepDownWifiOffAfter>);
  qvwifiInstallScanItems();
}
