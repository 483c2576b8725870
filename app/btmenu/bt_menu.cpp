/*
 * Runs the Bluetooth menu: a search fills a shared device list, one menu item is built per device,
 * and each item finds its record again through the index in its context. The callbacks that drive
 * the controller first take a copy of its hooks and give up when the board or the hooks do not
 * allow Bluetooth. The search asks, scans, ends the scan and only then builds the items; leaving
 * the list frees them. The Bluetooth switch works on g_bt_enable_choice, loaded on entry and
 * written to the settings on exit.
 */
#include "app/btmenu/bt_menu.h"

#include "app/btmenu/bt_controller_hooks.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_timer.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings/settings_hooks.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/cWaitSound.h"

#include <cstring>
#include <vector>

std::atomic<uint8_t> g_bt_enable_choice{0};

namespace {

constexpr int kBoardWithBluetooth = 2;
constexpr int kLongOperationSound = 1;
// The whole search, counted from before the confirmation.
constexpr uint32_t kSeekLimitMs = 120000;
// The connect waits two minutes, in the controller's 100 ms ticks.
constexpr int kConnectTimeoutTicks = 1200;
// A fresh connection needs this long before the headset plays what is said.
constexpr uint32_t kConnectSettleMs = 3500;
// The leading bytes of the names that must match for "the same device".
constexpr size_t kNameCompareBytes = 6;

// What the last search found and the items built for it; main thread only.
struct cDeviceList {
  std::vector<BtDeviceRecord> devices;
  std::vector<MenuElement> items;
  std::vector<MenuElement*> nodes;  // ends with null
};

cDeviceList& deviceList()
{
  static cDeviceList list;
  return list;
}

// The controller when Bluetooth can be used now; a copy, so that a later installation does not
// change the calls of a callback that is running.
bool controller(bool speak, BtControllerHooks& hooks)
{
  hooks = bt_controller_hooks().get();
  if (settings_hook_board_kind() == kBoardWithBluetooth && hooks.present()) return true;
  sdlog_message("btMenuAvailable: Bluetooth is not available (board kind %d, controller %s)",
                settings_hook_board_kind(), hooks.present() ? "installed" : "absent");
  if (speak) SayMessageOrSignal("MSGID_BT_IS_OFF_BY_SETTINGS", true);
  return false;
}

// The device of an item's context; null (logged for `function`) when the list has no such one.
const BtDeviceRecord* deviceAt(int index, const char* function)
{
  const std::vector<BtDeviceRecord>& devices = deviceList().devices;
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) {
    sdlog_error("%s: no device %d of %zu", function, index, devices.size());
    return nullptr;
  }
  return &devices[static_cast<size_t>(index)];
}

// The address and the first six name bytes must both match. Two records with one address and the
// names "Headset A" and "Headset B" count as the same device, because the comparison stops after
// "Headse".
bool sameDevice(const BtDeviceRecord& a, const BtDeviceRecord& b)
{
  return std::memcmp(a.address(), b.address(), BtDeviceRecord::kAddressSize) == 0 &&
         std::memcmp(a.bytes + BtDeviceRecord::kNameOffset, b.bytes + BtDeviceRecord::kNameOffset,
                     kNameCompareBytes) == 0;
}

void sayName(const BtDeviceRecord& device)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendString(device.name());
  phrase.flush(eSoundProfileNarrator);
}

// "Found <n> devices" with the plural forms of n.
void sayCount(size_t count)
{
  // The verb is the same message for all three plural forms; only the noun changes with the
  // number.
  static const char* const kFound[3] = {"MSGID_FOUND_M3", "MSGID_FOUND_M3", "MSGID_FOUND_M3"};
  static const char* const kDevices[3] = {"MSGID_DEVICE_1", "MSGID_DEVICE_2", "MSGID_DEVICE_3"};
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(static_cast<int>(count), eGenderNeuter, kFound, kDevices);
  phrase.flush(eSoundProfileNarrator);
}

void sayCancelled()
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_CANCELLED_1");
  phrase.flush(eSoundProfileNarrator);
}

// Called once after waitForScan(), before its outcome is looked at, so that a cancelled or
// timed-out search also silences the waiting sound and withdraws the scan request.
void endScan(const BtControllerHooks& bt, cWaitSound& wait)
{
  wait.stop(true);
  bt.audioBtScan(0);
}

enum eScanOutcome {
  eScanDelivered,
  eScanTimedOut,
  eScanCancelled,  // by Stop
  eScanBrokenOff,  // by a player event
};

// Polls the scan until it delivers, the limit since `start` passes or the user breaks it off.
eScanOutcome waitForScan(const BtControllerHooks& bt, uint32_t start,
                         std::vector<BtDeviceRecord>& found)
{
  for (;;) {
    // The result is asked for before the clock and the keys, so a scan that is ready just as the
    // limit passes still counts as delivered.
    if (bt.audioBtGetDevicesList(found)) return eScanDelivered;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512 ms.
    if (GetTickCount() - start >= kSeekLimitMs) return eScanTimedOut;
    const int key = kbd_get_key(0, true);
    if (key == eScanNone) continue;
    // A pending player event stays for the main cycle; it must not beep here every second.
    if (key == eScanForceStop) return eScanBrokenOff;
    // A key of the user restarts the menu timer, even one that is refused with the error beep.
    // Such a key does not end the search.
    MenuRestartTimer();
    if (key == eScanStop) return eScanCancelled;
    BeepSignal(eSignalError);
  }
}

MenuElement deviceItem(int index)
{
  MenuElement item;
  item.m_type = eMenuAction;
  // The index, not a pointer, ties the item to its record; deviceAt() checks it on each use.
  item.m_context = index;
  item.m_onEnter = btMenuEnterDevice;
  item.m_onPressPlayButton = btMenuConnectDevice;
  item.m_onSelect = btMenuAnnounceDevice;
  return item;
}

// Takes over the found devices and hangs their items under the element. The element receives a
// pointer into the shared list, which it does not own.
void buildItems(MenuElement* element, std::vector<BtDeviceRecord> found)
{
  cDeviceList& list = deviceList();
  list.devices = std::move(found);
  list.items.clear();
  for (size_t i = 0; i < list.devices.size(); ++i) list.items.push_back(deviceItem(static_cast<int>(i)));
  list.nodes.clear();
  // Addresses are taken only after the last item was added, because push_back may move the items
  // and leave earlier pointers dangling.
  for (MenuElement& item : list.items) list.nodes.push_back(&item);
  list.nodes.push_back(nullptr);
  element->m_children = list.nodes.data();
}

struct cBtMenuItems {
  MenuElement seek;
  MenuElement disconnect;
  MenuElement control;
  MenuElement* nodes[4];

  // The nodes point at members of this very object, so it must stay where it was built; a copy
  // would still point into the original. btMenuItems() keeps it as a static for that reason.
  cBtMenuItems()
  {
    seek.m_type = eMenuDynamic;
    seek.m_msg_on_select = "MSGID_SEEK_BT_DEVICES";
    // Enter and exit are a pair: the search creates the child items and the exit callback releases
    // them.
    seek.m_onEnter = btMenuSeekDevices;
    seek.m_onExit = btMenuFreeDevices;

    disconnect.m_type = eMenuAction;
    disconnect.m_msg_on_select = "MSGID_BTDEV_WILLBE_DISCON";
    disconnect.m_onEnter = btMenuDisconnect;
    disconnect.m_onPressPlayButton = btMenuDisconnectPlay;

    control.m_type = eMenuList;
    control.m_msg_on_select = "MSGID_BT_CONTROL";
    control.m_onEnter = btMenuLoadControl;
    control.m_onUp = btMenuControlOn;
    control.m_onDown = btMenuControlOff;
    control.m_onPressPlayButton = btMenuSayControl;
    control.m_onExit = btMenuStoreControl;

    nodes[0] = &seek;
    nodes[1] = &disconnect;
    nodes[2] = &control;
    nodes[3] = nullptr;
  }
};

}  // namespace

MenuElement** btMenuItems()
{
  static cBtMenuItems items;
  return items.nodes;
}

void btMenuAttach(MenuElement* btParams)
{
  if (btParams == nullptr) {
    sdlog_error("%s: the settings menu has no Bluetooth item", "btMenuAttach");
    return;
  }
  btParams->m_type = eMenuSubmenu;
  btParams->m_children = btMenuItems();
}

bool btMenuAvailable(bool speak)
{
  BtControllerHooks hooks;
  return controller(speak, hooks);
}

// Linear between the two limits: -99 dBm gives 2, -70 gives 2 * 30 = 60, and -40 is cut to 100.
int btSignalPercent(int dbm)
{
  if (dbm <= -100) return 0;
  if (dbm >= -50) return 100;
  return 2 * (dbm + 100);
}

bool btMenuSeekDevices(int, void* object, MenuElement* element)
{
  BtControllerHooks bt;
  if (!controller(true, bt)) return false;
  if (!cSettingsRuntime::getInstance(true)->isBtEnabled(true)) {
    sayCancelled();
    return false;
  }
  // The time spent on the question counts too: an answer after 30 s leaves the scan 90 s of the
  // 120.
  const uint32_t start = GetTickCount();
  // Up to here the controller has not been asked to scan, so a refusal needs no endScan().
  if (AskConfirmWillBe("MSGID_SEEK_BT_DEVICES") == 0) return false;

  SayMessage("MSGID_BEGINED", true);
  if (bt.state(nullptr) == eStBusy) SayMessage("MSGID_BEGINED", true);
  bt.audioBtScan(1);
  cWaitSound wait(kLongOperationSound, true);
  std::vector<BtDeviceRecord> found;
  const eScanOutcome outcome = waitForScan(bt, start, found);
  endScan(bt, wait);
  switch (outcome) {
  case eScanCancelled:
    sdlog_message("%s: search cancelled", "btMenuSeekDevices");
    sayCancelled();
    return false;
  case eScanBrokenOff:
    sdlog_message("%s: search broken off by a player event", "btMenuSeekDevices");
    return false;
  case eScanTimedOut:
    // Reported as the empty result it is, so that the user is not left in an empty list.
    sdlog_warning("%s: no scan result within %u ms", "btMenuSeekDevices", kSeekLimitMs);
    // An empty list takes the common path below: the count 0 is spoken and the result is false,
    // with no items built.
    found.clear();
    break;
  case eScanDelivered:
    break;
  }

  sdlog_message("%s: %zu devices found", "btMenuSeekDevices", found.size());
  sayCount(found.size());
  // Must come before buildItems() and the access to the first child, which would be null for an
  // empty list.
  if (found.empty()) return false;
  buildItems(element, std::move(found));
  MenuElement* first = element->m_children[0];
  // Speaks the first device through its own select callback. The items must exist by now, since
  // the callback looks the record up by index.
  first->m_onSelect(object, first);

  BtDeviceRecord connected;
  if (bt.state(&connected) == eStConnected) {
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_ALREADY_CONN");
    phrase.appendString(connected.name());
    phrase.flush(eSoundProfileNarrator);
  } else {
    MenuRestartTimer();
  }
  return true;
}

void btMenuFreeDevices(int, void*, MenuElement* element)
{
  cDeviceList& list = deviceList();
  list.nodes.clear();
  list.items.clear();
  list.devices.clear();
  // The children pointed into the nodes just cleared; without this the menu element would keep a
  // dangling pointer.
  if (element != nullptr) element->m_children = nullptr;
}

void btMenuAnnounceDevice(void*, MenuElement* element)
{
  // Checked silently: moving through the list should not repeat the message that Bluetooth is off.
  if (!btMenuAvailable(false) || element == nullptr) return;
  const BtDeviceRecord* device = deviceAt(element->m_context, "btMenuAnnounceDevice");
  if (device == nullptr) return;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendString(device->name());
  phrase.appendPause();
  phrase.appendMessage("MSGID_SIGNAL_LEVEL");
  phrase.appendPercent(static_cast<uint64_t>(btSignalPercent(device->signalDbm())));
  phrase.flush(eSoundProfileNarrator);
}

bool btMenuConnectDevice(int index, void*)
{
  BtControllerHooks bt;
  if (!controller(true, bt)) return false;
  const BtDeviceRecord* chosen = deviceAt(index, "btMenuConnectDevice");
  if (chosen == nullptr) {
    BeepSignal(eSignalError);
    return true;
  }
  // A copy of its own, so that the question and the long connect below do not rely on the list's
  // storage.
  const BtDeviceRecord device = *chosen;

  BtDeviceRecord connected;
  bool disconnectFirst = false;
  if (bt.state(&connected) == eStConnected) {
    // The chosen device is already in use: say so and leave without a question, a disconnect or a
    // change to g_last_bt_device_connected.
    if (sameDevice(connected, device)) {
      SayMessage("MSGID_ALREADY_CONNECTED", true);
      return true;
    }
    disconnectFirst = true;
  }

  AloudWillBe("MSGID_BT_PAIRING");
  sayName(device);
  // A refusal comes before anything is disconnected, so the present connection survives it.
  if (AskConfirm() == 0) return true;

  cWaitSound wait(kLongOperationSound, true);
  // The old device goes first, and silently. If that fails, no connect is tried,
  // g_last_bt_device_connected keeps its value and the false result tells the caller that the menu
  // step failed.
  if (disconnectFirst && !bt.btDoDisconnect(false)) {
    wait.stop(true);
    sdlog_error("%s: could not disconnect %s", "btMenuConnectDevice",
                connected.addressText().c_str());
    return false;
  }
  const bool ok = bt.btDoConnect(device, 1, kConnectTimeoutTicks);
  // Written after each connect attempt, so a failed one clears an earlier success.
  g_last_bt_device_connected = ok;
  sdlog_message("%s: %s %s", "btMenuConnectDevice", device.addressText().c_str(),
                ok ? "connected" : "not connected");
  // The waiting sound runs on through the settling time, and the success message follows it;
  // spoken earlier, its beginning could be lost in the headset.
  if (ok) Sleep(kConnectSettleMs);
  wait.stop(true);
  if (ok) SayMessage("MSGID_BTDEV_CONNECTED", true);
  return true;
}

bool btMenuEnterDevice(int index, void* object, MenuElement*)
{
  // The result is dropped on purpose of the contract: entering an item reports true even where
  // Play on the same item reports false.
  btMenuConnectDevice(index, object);
  return true;
}

bool btMenuDisconnect(int, void*, MenuElement*)
{
  BtControllerHooks bt;
  if (!controller(true, bt)) return false;
  if (bt.state(nullptr) != eStConnected) {
    SayMessageOrSignal("MSGID_BT_DEV_NOT_CONN", true);
    return false;
  }
  bt.btDoDisconnect(true);
  MenuRestartTimer();
  return true;
}

bool btMenuDisconnectPlay(int context, void* object)
{
  // The element is not used by btMenuDisconnect(), so null is enough here.
  btMenuDisconnect(context, object, nullptr);
  return true;
}

bool btMenuLoadControl(int, void*, MenuElement*)
{
  if (!btMenuAvailable(false)) return false;
  // Each entry starts again from the stored setting, so a choice that was never stored does not
  // come back.
  g_bt_enable_choice = cSettingsRuntime::getInstance(true)->isBtEnabled(false) ? 1 : 0;
  return true;
}

void btMenuControlOn(int context, void* object)
{
  if (!btMenuAvailable(true)) return;
  // Only the working copy changes; the setting follows in btMenuStoreControl().
  g_bt_enable_choice = 1;
  btMenuSayControl(context, object);
}

void btMenuControlOff(int context, void* object)
{
  if (!btMenuAvailable(true)) return;
  g_bt_enable_choice = 0;
  btMenuSayControl(context, object);
}

bool btMenuSayControl(int, void*)
{
  if (!btMenuAvailable(true)) return true;
  SayMessageOrSignal(g_bt_enable_choice != 0 ? "MSGID_BT_IS_ON" : "MSGID_BT_IS_OFF", true);
  return true;
}

void btMenuStoreControl(int, void*, MenuElement*)
{
  BtControllerHooks bt;
  // Without a usable controller the setting stays as it was, and nothing is said.
  if (!controller(false, bt)) return;
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Read once, so that the test, the stored value and the log line agree.
  const int choice = g_bt_enable_choice;
  // Switching Bluetooth off must not leave a headset connected behind the setting.
  if (choice == 0 && settings->isBtEnabled(false) && bt.state(nullptr) == eStConnected)
    bt.btDoDisconnect(true);
  // Stored after the disconnect above, which therefore still runs with the old setting in force.
  settings->setInt("enable_bt", choice, false);
  sdlog_message("%s: enable_bt set to %d", "btMenuStoreControl", choice);
}
