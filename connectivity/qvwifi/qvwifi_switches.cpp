/*
 * Speaks and steps four network settings kept in the settings store. The three on/off settings
 * share one pair of helpers driven by a small table of key and messages, while the idle timeout
 * has its own steps. Each step stores a value and then calls the matching say function, which
 * reads the store again, so the user hears what was really kept.
 */
#include "connectivity/qvwifi/qvwifi_switches.h"

#include "app/settings/cSettingsRuntime.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"

#include <algorithm>

namespace {

constexpr int kOffAfterShort = 10;
constexpr int kOffAfterLong = 60;

cSettingsRuntime& switchSettings() { return *cSettingsRuntime::getInstance(true); }

struct Switch {
  const char* key;
  const char* onMessage;
  const char* offMessage;
};

constexpr Switch kAloudPackets{"aloud_packets", "MSGID_ON", "MSGID_OFF"};
constexpr Switch kEnableWifi{"enable_wifi", "MSGID_WIFI_ON", "MSGID_WIFI_OFF"};
constexpr Switch kEnableDownloading{"enable_downloading", "MSGID_ON", "MSGID_OFF"};

bool saySwitch(const Switch& item)
{
  // Any value but 0 is spoken as on, and so is a setting that was never stored.
  SayMessageOrSignal(switchSettings().getInt(item.key, 1) != 0 ? item.onMessage : item.offMessage, true);
  return true;
}

void storeSwitch(const Switch& item, int value)
{
  switchSettings().setInt(item.key, value, false);
  saySwitch(item);
}

void storeOffAfter(int minutes)
{
  switchSettings().setInt("wifi_off_after", minutes, false);
  // Must follow the store: the call is given no value and re-reads the setting.
  WiFiConnectorContextStack::getInstance().reloadOffAfter();
  sayWifiOffAfter(0, nullptr);
}

}  // namespace

bool sayAloudPackets(int, void*) { return saySwitch(kAloudPackets); }
void stepUpAloudPackets(int, void*) { storeSwitch(kAloudPackets, 1); }
void stepDownAloudPackets(int, void*) { storeSwitch(kAloudPackets, 0); }

bool sayEnableWifi(int, void*) { return saySwitch(kEnableWifi); }
void stepUpEnableWifi(int, void*) { storeSwitch(kEnableWifi, 1); }
void stepDownEnableWifi(int, void*) { storeSwitch(kEnableWifi, 0); }

bool sayEnableDownloading(int, void*) { return saySwitch(kEnableDownloading); }
void stepUpEnableDownloading(int, void*) { storeSwitch(kEnableDownloading, 1); }
void stepDownEnableDownloading(int, void*) { storeSwitch(kEnableDownloading, 0); }

bool sayWifiOffAfter(int, void*)
{
  const int minutes = switchSettings().getInt("wifi_off_after", kOffAfterLong);
  if (minutes <= 0) {
    SayMessageOrSignal("MSGID_NEVER", true);
    return true;
  }
  // Longer stored values are spoken as the limit: 90 becomes 60, said as one hour without minutes,
  // while 10 is said as ten minutes.
  const int limited = std::min(minutes, kOffAfterLong);
  if (limited / 60 != 0) AloudHours(limited / 60);
  if (limited % 60 != 0) AloudMinutes(limited % 60);
  return true;
}

void stepUpWifiOffAfter(int, void*)
{
  const int minutes = switchSettings().getInt("wifi_off_after", kOffAfterLong);
  // Up goes from 0 to 10, from 10 to 60, and stays at 60; an odd value such as 30 also goes to 60.
  storeOffAfter(minutes <= 0 ? kOffAfterShort : kOffAfterLong);
}

void stepDownWifiOffAfter(int, void*)
{
  const int minutes = switchSettings().getInt("wifi_off_after", kOffAfterLong);
  // Down goes from 60 to 10, from 10 to 0, and stays at 0; 30 goes straight to 0.
  storeOffAfter(minutes >= kOffAfterLong ? kOffAfterShort : 0);
}
