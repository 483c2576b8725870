/*
 * Scans for networks, lets the user join one of them, and joins by WPS. Entering the scan item
 * fills one shared list whose records, menu elements and child pointers live until it is freed;
 * each element's context is an index into the records. Picking a network asks for consent and, if
 * it is new and protected, for a password, then connects in provisioning mode and once more after
 * a disconnect. WPS waits for the router's answer and power-cycles the module before it connects.
 * Either way a network is stored only after the connection succeeded, and is then bound to its
 * access point.
 */
#include "connectivity/qvwifi/qvwifi_scan.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_timer.h"
#include "app/menus/settings_menu.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "boardctl/boardctl/boardctl.h"
#include "connectivity/qvwifi/qvwifi_hooks.h"
#include "connectivity/wifi/wifi_names.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_connect.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "sound/waits/cWaitSound.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

namespace {

// Twenty steps of 1000 ms let a scan run for about 20 seconds unless the user stops it.
constexpr int kScanSteps = 20;
constexpr uint32_t kScanStepMs = 1000;
constexpr uint32_t kPowerCycleMs = 1000;
// Two minutes for each WPS attempt; the retry starts the time anew.
constexpr uint32_t kWpsWaitMs = 120000;
constexpr uint32_t kWpsLookMs = 100;
// The editor's capacity, with the terminating zero included.
constexpr size_t kPasswordUnits = 130;
constexpr int kPasswordEditorReload = 600;

const char* const kFoundForms[3] = {"MSGID_FOUND_F1", "MSGID_FOUND_F2", "MSGID_FOUND_F3"};
const char* const kNetForms[3] = {"MSGID_NET1", "MSGID_NET2", "MSGID_NET3"};

// The scan list's data and items; built on enter, freed on exit, used by the menu thread only.
struct cScanList {
  // Indexed by the elements' contexts, so it must not be reordered or shortened while the menu
  // shows the list.
  std::vector<WifiScanItem> items;
  std::vector<PrefferedNet> stored;
  // A deque keeps its elements in place while it grows, so the pointers in nodes stay valid.
  std::deque<MenuElement> elements;
  std::vector<MenuElement*> nodes;
};

cScanList& scanList()
{
  static cScanList list;
  return list;
}

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

// Pushes a name on the connector stack for the object's life.
class cStackUser {
public:
  explicit cStackUser(const char* name) { WiFiConnectorContextStack::getInstance().push(name); }
  ~cStackUser() { WiFiConnectorContextStack::getInstance().pop(); }
  // A copy would pop a second time for a single push.
  cStackUser(const cStackUser&) = delete;
  cStackUser& operator=(const cStackUser&) = delete;
};

void sayCount(size_t count)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(static_cast<int>(count), eGenderFeminine, kFoundForms, kNetForms);
  phrase.flush(eSoundProfileNarrator);
}

// Only logs the differences: the scanned values stay in the item. The MAC is compared only when
// the stored network is bound to an access point, as an unbound one may be met on another.
void warnDiffers(const char* function, const WifiScanItem& item, const PrefferedNet& net)
{
  if (item.encryption != net.encrypt)
    sdlog_warning("%s: для найденной сети %s параметр encrypt (%s) не совпадает с сохранённым (%s). Используем из "
                  "обнаруженной",
                  function, item.ssid.c_str(), wifiEncryptionName(item.encryption), wifiEncryptionName(net.encrypt));
  if (item.security != net.security)
    sdlog_warning("%s: для найденной сети %s параметр security (%s) не совпадает с сохранённым (%s). Используем из "
                  "обнаруженной",
                  function, item.ssid.c_str(), wifiSecurityName(item.security), wifiSecurityName(net.security));
  if (net.bssid_needed && item.mac != net.mac_address)
    sdlog_warning("%s: для найденной сети %s MAC (%s) не совпадает с сохранённым (%s). Используем из обнаруженной",
                  function, item.ssid.c_str(), item.mac.c_str(), net.mac_address.c_str());
}

// The binding flag is taken as it stands at the call. cbJoinScanItem() relies on this when it
// converts the same item once for joining and once for storing.
PrefferedNet toPreffered(const WifiScanItem& item)
{
  PrefferedNet net;
  net.mac_address = item.mac;
  net.ssid = item.ssid;
  net.security = item.security;
  net.encrypt = item.encryption;
  net.bssid_needed = item.bssidNeeded ? 1 : 0;
  net.key = item.key;
  net.last_connected = item.lastConnected;
  return net;
}

// Returns null for an index outside the list. The pointer is writable, so a password typed or a
// network stored during a join stays in the list until it is freed.
WifiScanItem* scanItemOf(int index)
{
  std::vector<WifiScanItem>& items = scanList().items;
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(index)];
}

void cbSayScanItem(void*, MenuElement* element)
{
  const WifiScanItem* item = scanItemOf(element->m_context);
  if (item == nullptr) return;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendString(item->ssid);
  phrase.appendPause();
  phrase.appendSpellingUtf8(item->ssid.c_str());
  phrase.appendPause();
  phrase.appendMessage("MSGID_SIGNAL_LEVEL");
  phrase.appendPercent(static_cast<uint64_t>(wifiSignalPercent(item->rssi)));
  phrase.flush(eSoundProfileNarrator);
}

// Asks for the password of a new protected network; false when none was entered.
bool askPassword(WifiScanItem& item)
{
  SayMessageOrSignal("MSGID_WIFI_PASS_NEEDED", true);
  // Held by value, so the editor callback stays alive for the whole edit even if the slot is given
  // other hooks meanwhile.
  const QvwifiHooks hooks = qvwifi_hooks().get();
  if (!hooks.editText) {
    sdlog_error("askPassword: no text editor installed");
    SayMessageOrSignal("MSGID_ERROR", true);
    return false;
  }
  // Filled with zeros, so the editor starts on an empty text.
  std::wstring buffer(kPasswordUnits, L'\0');
  hooks.editText(buffer.data(), buffer.size());
  g_menu_timer_reload = kPasswordEditorReload;
  // Cuts the buffer at the terminator: after "abc" the size goes from 130 to 3. The empty test and
  // the spoken length below depend on it.
  buffer.resize(std::wcslen(buffer.c_str()));
  if (buffer.empty()) {
    SayMessageOrSignal("MSGID_PASS_ENTERED_EMP", true);
    return false;
  }
  // The password is not read back in full: its length tells the user what was taken.
  SayMessageOrSignal("MSGID_PASS_ENTERED", true);
  AloudNumber(static_cast<int>(buffer.size()), 0);
  item.key = wstring_to_utf8(buffer);
  return true;
}

// Joins the picked network and stores it. Every path returns true, so the user stays in the list
// after a refusal or a failed join and can pick again.
bool cbJoinScanItem(int context, void*)
{
  WifiScanItem* item = scanItemOf(context);
  if (item == nullptr) return true;
  if (AskConfirmWillBe("MSGID_WIFI_CONN_TO") == 0) return true;
  if (item->known) {
    // A known network already has its key from the store and is joined on the very access point
    // that was scanned.
    item->bssidNeeded = true;
  } else {
    // A new network is joined without binding; the flag is raised only after the join.
    item->bssidNeeded = false;
    if (item->security == WIFI_SECURITY_OPEN)
      SayMessageOrSignal("MSGID_WIFI_NEW_OPEN", true);
    else if (!askPassword(*item))
      return true;
  }
  SayMessageOrSignal("MSGID_CONNECT_TO", true);
  SayTextUtf8(item->ssid.c_str());
  if (!wifi_connect_to_dbnet_after_provisioning(toPreffered(*item))) return true;
  // Set before the second conversion, so the stored record is bound to the scanned MAC.
  item->bssidNeeded = true;
  // The item becomes known only if both the add and the flush succeeded. From then on a further
  // pick skips the password question and uses the key kept in the item.
  if (settings().addPrefferedNet(toPreffered(*item), false) && settings().flush()) item->known = true;
  return true;
}

// Detaches the menu element first, then clears the pointers before the elements they point to. It
// may run on an empty list and takes a null element.
void freeScanList(MenuElement* element)
{
  cScanList& list = scanList();
  if (element != nullptr) element->m_children = nullptr;
  list.nodes.clear();
  list.elements.clear();
  list.items.clear();
  list.stored.clear();
}

// Waits for the scan, reporting progress; Stop ends the wait early, other keys are dropped.
void waitForScan(SoundLoopThread& progress)
{
  // One key is looked at per step, so Stop may take about a second to act. The percentages set run
  // 0, 5, 10 up to 95.
  for (int step = 0; step < kScanSteps; ++step) {
    // The pending key is checked before it is taken, and taking it removes it whether or not it
    // was Stop.
    if (kbd_pending_key() != 0 && kbd_take_pending_key() == eScanStop) return;
    Sleep(kScanStepMs);
    progress.setPercent(step * 100 / kScanSteps);
  }
}

// Bounded by the capacity, since a field filled to its end has no terminating zero. It serves the
// WPS key as well as the SSID.
std::string ssidOf(const char* bytes, size_t capacity) { return std::string(bytes, strnlen(bytes, capacity)); }

enum eWpsWait { eWpsAnswered, eWpsCancelled, eWpsFailed };

// Waits for the router's WPS answer, retrying once after an answer without a network.
eWpsWait waitForWps(cWaitSound& sound, WifiWpsConfig& answer)
{
  // Start of the current attempt. The elapsed time is an unsigned difference, which stays right
  // when the tick counter wraps.
  uint32_t start = GetTickCount();
  uint32_t lastLook = start;
  bool retried = false;
  while (GetTickCount() - start < kWpsWaitMs) {
    const int key = kbd_get_key(0, false);
    if (key == eScanStop || key == eScanForceStop) return eWpsCancelled;
    // Keys are polled on every pass, but the module is asked only when more than 100 ms have gone
    // by since the last look.
    if (GetTickCount() - lastLook <= kWpsLookMs) continue;
    lastLook = GetTickCount();
    if (!wifiWpsGet(answer)) continue;
    sound.stop(true);
    // An answer with an empty SSID counts as a failed attempt.
    if (strnlen(answer.ssid, sizeof answer.ssid) != 0) return eWpsAnswered;
    sdlog_warning("%s: WPS failed or returned empty station config", "cbOnPressPlayButtonWpsConnect");
    // The second empty answer ends the wait. The module is switched off and the error spoken here,
    // so the caller has nothing left to do for eWpsFailed.
    if (retried) {
      wifiModulePowerOff();
      SayMessageOrSignal("MSGID_ERROR", true);
      return eWpsFailed;
    }
    retried = true;
    sdlog_warning("%s: WPS retry after module power cycle", "cbOnPressPlayButtonWpsConnect");
    wifiModulePowerOff();
    Sleep(kPowerCycleMs);
    wifiWpsStart();
    // The retry gets the full two minutes, not what was left of the first attempt.
    start = GetTickCount();
  }
  // Running out of time is treated like Stop: the caller ends the sound, switches the module off
  // and says it was cancelled.
  return eWpsCancelled;
}

// The network the router handed over. The answer carries no security index; the module's
// connect takes it from the access point, so it goes as unknown.
WifiNetConfig wpsNetwork(const WifiWpsConfig& answer)
{
  WifiNetConfig config{};
  std::memcpy(config.bssid, answer.bssid, sizeof config.bssid);
  config.bssidRequired = 0;
  // Counted within the field, as an SSID that fills it has no terminator. Only that many bytes are
  // copied; the rest stay zero from the initialiser.
  config.ssidLength = static_cast<uint32_t>(strnlen(answer.ssid, sizeof answer.ssid));
  std::memcpy(config.ssid, answer.ssid, config.ssidLength);
  std::memcpy(config.key, answer.key, sizeof config.key);
  config.security = WIFI_SECURITY_UNKNOWN;
  config.encryption = WIFI_ENCRYPTION_NONE;
  return config;
}

// Needs a live connection: the MAC, security and encryption come from it, because the WPS answer
// does not tell the security. The SSID and key come from the answer. If the connection cannot be
// read, nothing is stored.
void storeWpsNetwork(const WifiWpsConfig& answer)
{
  WifiConnectionInfo info;
  if (!wifiGetConnectionInfo(info)) {
    sdlog_warning("%s: wifiGetConnectionInfo failed after WPS connect", "cbOnPressPlayButtonWpsConnect");
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  PrefferedNet net;
  net.mac_address = info.mac;
  net.ssid = ssidOf(answer.ssid, sizeof answer.ssid);
  net.security = static_cast<int32_t>(info.security);
  net.encrypt = static_cast<int32_t>(info.encryption);
  net.bssid_needed = 1;
  net.key = ssidOf(answer.key, sizeof answer.key);
  net.last_connected = 0;
  settings().addPrefferedNet(net, false);
  settings().flush();
}

// Runs the whole WPS join: consent, waiting sound, the router's answer, power cycle, connection
// and storing. The caller holds the connector stack name, so the early returns here need no
// clean-up of it.
void wpsConnect()
{
  SayMessageOrSignal("MSGID_WPS_WARNING", true);
  if (AskConfirmWillBe("MSGID_WPS_CONNECT") == 0) return;
  SayMessageOrSignal("MSGID_WPS_PRESS_ON_ROUTER", true);
  cWaitSound sound(0, false);
  sound.play();
  wifiWpsStart();
  WifiWpsConfig answer{};
  const eWpsWait outcome = waitForWps(sound, answer);
  // waitForWps() has already stopped the sound, switched the module off and spoken the error.
  if (outcome == eWpsFailed) return;
  if (outcome == eWpsCancelled) {
    sound.stop(true);
    wifiModulePowerOff();
    SayMessageOrSignal("MSGID_CANCELLED_1", true);
    return;
  }
  WifiNetConfig network = wpsNetwork(answer);
  // Printed with an explicit length, because the SSID bytes need not end in a zero.
  sdlog_warning("%s: WPS succeeded. network: %.*s power_cycle_required=1", "cbOnPressPlayButtonWpsConnect",
                static_cast<int>(network.ssidLength), reinterpret_cast<const char*>(network.ssid));
  // The module is restarted between the WPS exchange and the normal connection, with a second's
  // pause while it is off.
  wifiModulePowerOff();
  Sleep(kPowerCycleMs);
  if (!wifiModulePowerOn()) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  if (WiFiConnectorContextStack::getInstance().connectTo(network, true)) storeWpsNetwork(answer);
}

}  // namespace

std::vector<WifiScanItem> wifiScanItemsFrom(const std::vector<WifiScanRecord>& scanned,
                                            const std::vector<PrefferedNet>& stored)
{
  std::vector<WifiScanItem> items;
  for (const WifiScanRecord& record : scanned) {
    WifiScanItem item;
    item.mac = wifiFormatMac(record.bssid);
    item.ssid = wifiSsidText(record.ssid, record.ssidLength);
    item.security = record.security;
    item.encryption = record.encryption;
    item.rssi = record.rssi;
    // Matched by SSID alone, and the first stored match wins, so several access points of one name
    // all become known with the same key.
    const auto same = std::find_if(stored.begin(), stored.end(), [&](const PrefferedNet& net) { return net.ssid == item.ssid; });
    if (same != stored.end()) {
      item.known = true;
      item.key = same->key;
      item.bssidNeeded = same->bssid_needed != 0;
      // An unbound stored network may differ in MAC and still match; a difference in security or
      // encryption is always reported.
      const bool matches = item.security == same->security && item.encryption == same->encrypt &&
                           (!same->bssid_needed || item.mac == same->mac_address);
      if (!matches) warnDiffers("cbOnEnterSeekWiFis", item, *same);
    }
    items.push_back(item);
  }
  // For a known network at -70 and new ones at -40 and -80 the order is -70, -80, -40. Items equal
  // in both respects come in no fixed order.
  std::sort(items.begin(), items.end(), [](const WifiScanItem& a, const WifiScanItem& b) {
    if (a.known != b.known) return a.known;
    return a.rssi < b.rssi;
  });
  return items;
}

bool cbOnEnterSeekWiFis(int, void* object, MenuElement* element)
{
  cScanList& list = scanList();
  // Clears whatever an earlier enter left, so the lists below are filled from empty.
  freeScanList(element);
  auto progress = std::make_unique<SoundLoopThread>(
      [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, "/Internal Card/sounds");
  progress->setMethod(settings().longOperMethod(0));
  // Checked before the progress thread is started, so a scan that fails to start leaves nothing to
  // stop.
  if (!wifiScanStart()) return false;
  settings().readPrefferedNets(list.stored);
  progress->start();
  waitForScan(*progress);
  progress->stop();
  // The records are copied out before the scan is stopped, and the list is built from this copy.
  std::vector<WifiScanRecord> scanned;
  wifiGetScanned(scanned);
  sayCount(scanned.size());
  SayMessageOrSignal("MSGID_DONE", true);
  sdlog_message("%s+: stop scan, keep provisioning mode until selected network is checked", "wifiScanStop");
  wifi_StopScan();
  sdlog_message("%s-", "wifiScanStop");
  sayCount(scanned.size());
  list.items = wifiScanItemsFrom(scanned, list.stored);
  // An empty list cannot be walked: nothing found leaves the user where they were.
  if (list.items.empty()) return false;
  // The contexts are the positions after sorting, so list.items must be final before this loop.
  for (size_t i = 0; i < list.items.size(); ++i) {
    list.elements.emplace_back(nullptr, eMenuAction, nullptr, nullptr, static_cast<int>(i), nullptr, nullptr, nullptr,
                               nullptr, cbJoinScanItem, nullptr, cbSayScanItem, nullptr, 0);
    list.nodes.push_back(&list.elements.back());
  }
  list.nodes.push_back(nullptr);
  // Taken once the closing null is in, because a later push_back could move the array.
  element->m_children = list.nodes.data();
  cbSayScanItem(object, list.nodes.front());
  return true;
}

void cbOnExitSeekWiFis(int, void*, MenuElement* element) { freeScanList(element); }

bool wifi_connect_to_dbnet_after_provisioning(const PrefferedNet& net)
{
  WifiNetConfig config{};
  // Fills the config from the stored form. A network that cannot be converted is reported by voice
  // here, while a failed join below returns false without a message of its own.
  if (!settings().prefferedNetToWifiNetConfig(net, reinterpret_cast<unsigned char*>(&config))) {
    sdlog_error("%s: decodeSsidFromDb failed", __func__);
    say_plain("MSGID_ERROR", ePhraseKeyUnbreakable);
    return false;
  }
  bool joined = false;
  {
    // The inner block ends this use of the connector stack before the disconnect that follows.
    cStackUser user("wifi_provisioning_connect");
    joined = wifiConnectToNetInternal(config, true, true);
  }
  if (!joined) return false;
  sdlog_warning("%s: provisioning connect succeeded, power cycle for normal TCP mode", __func__);
  WiFiConnectorContextStack::getInstance().disconnect();
  // Gives the module a second after the disconnect before the normal connection is tried with the
  // same config.
  Sleep(kPowerCycleMs);
  // Lives until connectTo() has returned, so the name is on the stack during the whole attempt.
  cStackUser user("wifi_normal_reconnect");
  return WiFiConnectorContextStack::getInstance().connectTo(config, true);
}

bool cbOnPressPlayButtonWpsConnect(int, void*)
{
  // A setting that was never stored counts as on. Any answer but 1 leaves Wi-Fi off and ends the
  // action.
  if (settings().getInt("enable_wifi", 1) == 0) {
    SayMessageOrSignal("MSGID_WIFI_NOT_ENQ", true);
    if (WaitConfirm() != 1) return true;
    // Flushed at once, unlike a step of the Wi-Fi switch, which leaves that to the menu.
    settings().setInt("enable_wifi", 1, true);
  }
  // Pushed only once Wi-Fi is enabled; its destructor covers each return inside wpsConnect().
  cStackUser user("cbOnPressPlayButtonWpsConnect");
  wpsConnect();
  return true;
}

void qvwifiInstallScanItems()
{
  // An item that the settings menu does not have is passed over without a message.
  if (MenuElement* seek = settings_menu_item("MSGID_WIFI_SEEK")) {
    seek->m_onEnter = cbOnEnterSeekWiFis;
    seek->m_onExit = cbOnExitSeekWiFis;
  }
  if (MenuElement* wps = settings_menu_item("MSGID_WPS_CONNECT")) wps->m_onPressPlayButton = cbOnPressPlayButtonWpsConnect;
}
