// The board's hardware events (power, alarm, storage media, jacks) become triggers here; the
// threads that wait for keys report them when no key came, with the current stream paused,
// and learn whether to break off. Also the battery reading and its spoken report.
#pragma once

#include "boardctl/clb/user_clb.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <vector>

// One part of a spoken report: a message id, a percentage, a number or a pause.
struct SpokenItem {
  enum eKind { eItemMessage, eItemPercent, eItemNumber, eItemPause };
  eKind kind;
  const char* msgid;  // eItemMessage only
  int value;          // eItemPercent and eItemNumber only
};
using SpokenReport = std::vector<SpokenItem>;

// One battery reading.
struct BatteryReading {
  int level = 100;  // per cent, 0..100
  bool charging = false;
  bool critical = false;
  int voltageMv = 4200;
  int currentMa = 0;
};

class cPlayerEvents {
public:
  // The one object, built on first use.
  static cPlayerEvents& getInstance();

  // Power bits from the board: 0x01 critical, 0x02 low, 0x04/0x08 external power, 0x10 charging.
  void irq_OnOperationPwr(unsigned bits);
  // Storage code: medium in the low 30 bits, bit 31 present, bit 30 a silent SD report.
  void irq_OnOperationDevice(unsigned code);
  // Jack change: 0 headphones in, 1 headphones out, 2 line-in in, 3 line-in out.
  void irq_OnOperationJack(int kind);

  // Reports pending events with `stream` paused (0: none); true when the waiter must break.
  // With bBreakOnly the events only make the break and stay pending.
  bool kbdHook(DWORD stream, bool bBreakOnly);
  // The main cycle's report of pending events; false when the battery forces a switch-off.
  bool processEvents();

  // Reads the battery; false when no valid reading could be had.
  bool readBattery(BatteryReading& reading);
  // The spoken battery report; empty when the battery cannot be read.
  SpokenReport batteryPhrase();

  // Whether the headphones and the line-in plug are in (start-up check and jack events).
  bool headphonesIn() const { return m_phoneJack.load(); }
  bool lineInPlugged() const { return m_lineInJack.load(); }
  // Takes the FM player's headphone triggers.
  bool takeHeadphonesInserted() { return m_headphonesInserted.exchange(false); }
  bool takeHeadphonesRemoved() { return m_headphonesRemoved.exchange(false); }
  // Stores the jack states that the start-up check read.
  void setJackStates(bool lineIn, bool phones);

  // Sets the alarm's trigger (the board's alarm notification).
  void triggerAlarm() { _alarm_trigger.store(true); }
  // Takes the alarm's trigger: whether the alarm fired since the last report or take.
  bool takeAlarmTrigger() { return _alarm_trigger.exchange(false); }

private:
  cPlayerEvents() = default;

  bool anyEventPending() const;
  void pollBattery(DWORD stream);
  void announceBatteryLevel(DWORD stream, int level);
  bool reportEvents(DWORD stream, bool bBreakOnly);

  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_batCritical{false};
  std::atomic<bool> m_lowBat{false};
  std::atomic<bool> _lowbat_trigger_1{false};
  std::atomic<bool> _alarm_trigger{false};
  std::atomic<bool> m_externalPower{false};
  std::atomic<bool> _dokon_trigger_0{false};
  std::atomic<bool> _dokon_trigger_1{false};
  std::atomic<bool> m_charging{false};
  std::atomic<bool> _chgon_trigger_0{false};
  std::atomic<bool> _chgon_trigger_1{false};
  std::atomic<bool> _chgdone_trigger{false};
  std::atomic<bool> m_sdPresent{false};
  std::atomic<bool> _sd_mount_trigger_0{false};
  std::atomic<bool> _sd_mount_trigger_1{false};
  std::atomic<bool> m_usbPresent{false};
  std::atomic<bool> m_usbKnown{false};
  std::atomic<bool> _usbhdd_trigger_0{false};
  std::atomic<bool> _usbhdd_trigger_1{false};
  // The USB optical drive keeps its own state: a CD that comes or goes while a USB disk is in
  // is announced too.
  std::atomic<bool> m_cdPresent{false};
  std::atomic<bool> m_cdKnown{false};
  std::atomic<bool> _cd_trigger_0{false};
  std::atomic<bool> _cd_trigger_1{false};
  std::atomic<bool> m_lineInJack{false};
  std::atomic<bool> m_phoneJack{false};
  std::atomic<bool> m_headphonesInserted{false};
  std::atomic<bool> m_headphonesRemoved{false};
  // Touched only by the key waiters, one at a time behind the busy flag.
  bool m_pollStarted = false;
  uint32_t m_lastPoll = 0;
  bool m_warned10 = false;
  bool m_warned20 = false;
};

// The data of a jack notification; the operations are boardctl's user callback contract.
constexpr int _DATA_JACKPH_SET = 1;
constexpr int _DATA_JACKPH_RESET = 2;
constexpr int _DATA_JACKLINEIN_SET = 3;
constexpr int _DATA_JACKLINEIN_RESET = 4;

// boardctl's user callback: keys, Wi-Fi, power, alarm, storage and jack notifications.
void user_clb_handler(int operation, int data);

// Start-up: reads both jacks, selects the output by the headphones, applies the equaliser.
void check_jack_state();

// Whether a file name has an extension the player plays.
bool is_playable_file(const char* name);

// Reports a Bluetooth device that went away (after 3.5 s, unless the device goes to sleep).
void on_disconnect_bt_device();

// Reports a cancelled sleep timer.
void on_autostop_cancel();

// Offers switching off; switches off when confirmed without Function held.
void AskSystemShutdown();

// Sleeps through the bridge and restores what wake needs.
void system_sleep();

// Whether the internal card came back from sleep under a second name ("Internal Card2").
bool wake_storage_renamed();
