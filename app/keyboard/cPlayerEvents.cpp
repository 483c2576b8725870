/*
 * Turns power, medium and jack reports into atomic flags and speaks them later. The irq methods
 * compare each report with the last known state and set a trigger on a change; they do not speak.
 * kbdHook() polls the battery and reports triggers with the stream paused, or in break-only mode
 * just tells the caller that something waits. processEvents() speaks the same triggers without
 * pausing a stream. Both hold m_busy meanwhile, which makes a kbdHook() call that arrives then
 * return false.
 */
#include "app/keyboard/cPlayerEvents.h"

#include "app/hooks/sound_hooks.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"

#include <array>

namespace {

constexpr uint32_t kBatteryPollMs = 10000;

constexpr unsigned kPwrCritical = 0x01;
constexpr unsigned kPwrLow = 0x02;
constexpr unsigned kPwrExternal = 0x04 | 0x08;
constexpr unsigned kPwrCharging = 0x10;

// A medium code has the medium in its low 30 bits and two flags above. For example, 0xC0000002 is
// medium 2, present and silent.
constexpr unsigned kMediumMask = 0x3FFFFFFF;
constexpr unsigned kMediumSilent = 0x40000000;
constexpr unsigned kMediumPresent = 0x80000000;

// Battery thresholds in mV: one column each for Wi-Fi off, off charging, on, on charging.
constexpr std::array<std::array<int, 4>, 10> kVoltageTable{{
    {3608, 3760, 3580, 3738},
    {3692, 3846, 3661, 3824},
    {3732, 3883, 3705, 3863},
    {3766, 3909, 3736, 3893},
    {3792, 3936, 3763, 3916},
    {3831, 3970, 3802, 3950},
    {3891, 4024, 3859, 4006},
    {3963, 4092, 3929, 4071},
    {4047, 4161, 4010, 4137},
    {4123, 4199, 4092, 4187},
}};

// One trigger with what its report logs and says (no message id: the alarm rings instead).
struct sTriggerReport {
  // Points at the live flag, so a report can test and clear it through the table.
  std::atomic<bool>* trigger;
  const char* text;
  const char* msgid;
};

const char* yesNo(bool flag)
{
  return flag ? "true" : "false";
}

// The level of a voltage: 10 x the first row above it (100 when none is), 10 at least.
int levelFromVoltage(int voltageMv, int column)
{
  // With column 0, 3800 mV passes five rows and stops at 3831, which gives 50. 3500 mV passes none
  // and is raised from 0 to 10, and 4123 mV passes all ten and gives 100.
  int row = 0;
  while (row < static_cast<int>(kVoltageTable.size()) && kVoltageTable[row][column] <= voltageMv) ++row;
  const int level = row * 10;
  return level < 10 ? 10 : level;
}

// A USB disk or CD reported present or absent: its trigger when the state is new or changed.
void noteDisk(bool present, std::atomic<bool>& state, std::atomic<bool>& known, std::atomic<bool>& left,
              std::atomic<bool>& arrived)
{
  // The first report sets a trigger whatever it says, so a disk first reported absent sets the
  // "left" one. After that only a change does.
  const bool wasKnown = known.exchange(true);
  if (!wasKnown || present != state.load()) (present ? arrived : left).store(true);
  state.store(present);
}

// The stream is paused and speech owns the speed keys while an event is spoken.
class cEventSpeech {
public:
  // Stream 0 means nothing to pause, and then the destructor does nothing either. This lets a
  // caller create the object unconditionally.
  explicit cEventSpeech(DWORD stream) : m_stream(stream)
  {
    if (m_stream == 0) return;
    keyboard_hook_call(keyboard_hooks().pauseStream, m_stream);
    keyboard_hook_call(keyboard_hooks().pushEventContext);
  }
  ~cEventSpeech()
  {
    // Undoes the constructor in reverse order: the event context is popped before the stream
    // resumes, and the volume registers are sent before both.
    if (m_stream == 0) return;
    board_bridge().UpdateVolumeRegisters();
    keyboard_hook_call(keyboard_hooks().popEventContext);
    keyboard_hook_call(keyboard_hooks().resumeStream, m_stream);
  }
  cEventSpeech(const cEventSpeech&) = delete;
  cEventSpeech& operator=(const cEventSpeech&) = delete;

private:
  DWORD m_stream;
};

void sayBreakable(const char* msgid)
{
  sound_hook_say(msgid, true);
}

// "MSGID_MV1"-style forms: the paucal form for 2..4 except 12..14.
bool paucal(int value)
{
  // 3822 ends in 2 and takes the paucal form; 3812 also ends in 2, but its last two digits lie in
  // 10..20, so it does not.
  const int last = value % 10;
  const int lastTwo = value % 100;
  return last >= 2 && last <= 4 && !(lastTwo >= 10 && lastTwo <= 20);
}

}  // namespace

cPlayerEvents& cPlayerEvents::getInstance()
{
  static cPlayerEvents events;
  return events;
}

void cPlayerEvents::irq_OnOperationPwr(unsigned bits)
{
  const bool external = (bits & kPwrExternal) != 0;
  // Critical counts only without external power. No method here clears the flag again, and while
  // it is set kbdHook() returns true before it polls or reports.
  if ((bits & kPwrCritical) && !external) m_batCritical.store(true);

  const bool low = (bits & kPwrLow) != 0;
  // m_lowBat remembers the last state, so repeated low reports set the trigger once.
  // processEvents() also clears it, after which the next low report triggers again.
  if (low && !m_lowBat.load()) {
    sdlog_error("%s: _DATA_PWR_BATLOW trigger 1", "cPlayerEvents::irq_OnOperationPwr");
    _lowbat_trigger_1.store(true);
    m_lowBat.store(true);
  } else if (!low && m_lowBat.load()) {
    sdlog_error("%s: _DATA_PWR_BATLOW trigger 0", "cPlayerEvents::irq_OnOperationPwr");
    m_lowBat.store(false);
  }

  // exchange() stores the new state and returns the old one, so a trigger is set only when
  // external power came or went.
  if (external != m_externalPower.exchange(external)) (external ? _dokon_trigger_1 : _dokon_trigger_0).store(true);

  const bool charging = (bits & kPwrCharging) != 0;
  if (charging == m_charging.exchange(charging)) return;
  if (charging) {
    _chgon_trigger_1.store(true);
  } else {
    (external ? _chgdone_trigger : _chgon_trigger_0).store(true);
  }
}

void cPlayerEvents::irq_OnOperationDevice(unsigned code)
{
  const unsigned medium = code & kMediumMask;
  const bool present = (code & kMediumPresent) != 0;
  if (medium == 1) return;
  // A silent report updates the state without a trigger, so a later normal report of the same
  // state stays unspoken too. The silent bit matters for medium 2 only.
  if (medium == 2 && (code & kMediumSilent)) {
    m_sdPresent.store(present);
    return;
  }
  if (medium == 2) {
    if (present != m_sdPresent.exchange(present)) (present ? _sd_mount_trigger_1 : _sd_mount_trigger_0).store(true);
    return;
  }
  if (medium == 3) {
    noteDisk(present, m_usbPresent, m_usbKnown, _usbhdd_trigger_0, _usbhdd_trigger_1);
    return;
  }
  if (medium == 4) {
    noteDisk(present, m_cdPresent, m_cdKnown, _cd_trigger_0, _cd_trigger_1);
    return;
  }
  sdlog_message("%s(%d): unknown code 0x%8.8x", "cPlayerEvents::irq_OnOperationDevice", __LINE__, code);
}

void cPlayerEvents::irq_OnOperationJack(int kind)
{
  static constexpr const char* kFunction = "cPlayerEvents::irq_OnOperationJack";
  switch (kind) {
    case 0:
      sdlog_message("%s(%d): _DATA_JACKPH_SET", kFunction, __LINE__);
      // Only a real change sets the flag; a repeated report finds the state already stored.
      // Line-in below keeps just its state and has no such flag.
      if (!m_phoneJack.exchange(true)) m_headphonesInserted.store(true);
      break;
    case 1:
      sdlog_message("%s(%d): _DATA_JACKPH_RESET", kFunction, __LINE__);
      if (m_phoneJack.exchange(false)) m_headphonesRemoved.store(true);
      break;
    case 2:
      sdlog_message("%s(%d): _DATA_JACKLINEIN_SET", kFunction, __LINE__);
      m_lineInJack.store(true);
      break;
    case 3:
      sdlog_message("%s(%d): _DATA_JACKLINEIN_RESET", kFunction, __LINE__);
      m_lineInJack.store(false);
      break;
    default:
      break;
  }
}

void cPlayerEvents::setJackStates(bool lineIn, bool phones)
{
  // Sets the states without marking headphones as inserted or removed, so a later jack report is
  // compared with these values.
  m_lineInJack.store(lineIn);
  m_phoneJack.store(phones);
}

bool cPlayerEvents::readBattery(BatteryReading& reading)
{
  // Board kind 2 reads a gauge that supplies the level itself. For other kinds the level is
  // derived from the voltage in the power status word.
  if (board_bridge().boardKind() == 2) {
    const auto gauge = keyboard_hook_or(keyboard_hooks().readGauge, std::optional<GaugeReading>());
    if (!gauge) return false;
    reading.level = gauge->level;
    reading.voltageMv = gauge->voltageMv;
    reading.currentMa = gauge->currentMa;
    // The gauge path has no charging bit; a current above 100 mA counts as charging.
    reading.charging = gauge->currentMa > 100;
    reading.critical = (gauge->status & 0x100) != 0;
    // Off charge, a level of 98 or more above 4050 mV is rounded up to 100.
    if (!reading.charging && reading.level >= 98 && reading.voltageMv > 4050) reading.level = 100;
    return true;
  }
  DWORD status = 0;
  board_bridge().powerGetstatus(&status);
  // Bit 0x100 must be set for the word to count. A bridge that cannot answer writes 0, so the
  // reading fails here and the caller's values stay as they were.
  if (!(status & 0x100)) return false;
  reading.charging = (status & 0x10) != 0;
  reading.critical = (status & 0x01) != 0;
  // The upper 16 bits are the voltage in mV: 0x0ED80110 holds 3800 mV, with the charging bit 0x10
  // set.
  reading.voltageMv = static_cast<int>(status >> 16);
  reading.currentMa = 0;
  const bool wifi = keyboard_hook_or(keyboard_hooks().wifiModulePowered, false);
  // Charging adds 1 and Wi-Fi adds 2, matching the table's column order. The same 3800 mV is level
  // 50 in column 0 but only 10 in column 1, since thresholds are higher while charging.
  const int column = (reading.charging ? 1 : 0) + (wifi ? 2 : 0);
  reading.level = levelFromVoltage(reading.voltageMv, column);
  // While charging, the voltage alone may not report a full battery, so 100 becomes 90.
  if (reading.charging && reading.level == 100) reading.level = 90;
  return true;
}

SpokenReport cPlayerEvents::batteryPhrase()
{
  BatteryReading reading;
  // An empty report tells the caller that there was no reading.
  if (!readBattery(reading)) return {};
  const int level = reading.level < 0 ? 0 : reading.level > 100 ? 100 : reading.level;
  SpokenReport report{{SpokenItem::eItemMessage, "MSGID_BAT_LEVEL", 0},
                      {SpokenItem::eItemPercent, nullptr, level},
                      {SpokenItem::eItemPause, nullptr, 0}};
  if (reading.charging) report.push_back({SpokenItem::eItemMessage, "MSGID_BAT_CHARGING", 0});
  report.push_back({SpokenItem::eItemPause, nullptr, 0});
  // Voltage and current are added only when the card mode is 1; otherwise the phrase ends after
  // the level and charging state.
  if (keyboard_hook_or(keyboard_hooks().otkCardMode, 0) != 1) return report;
  report.push_back({SpokenItem::eItemMessage, "MSGID_BAL_VOLTAGE", 0});
  report.push_back({SpokenItem::eItemNumber, nullptr, reading.voltageMv});
  report.push_back({SpokenItem::eItemMessage, paucal(reading.voltageMv) ? "MSGID_MV1" : "MSGID_MV", 0});
  report.push_back({SpokenItem::eItemPause, nullptr, 0});
  report.push_back({SpokenItem::eItemMessage, "MSGID_ECURRENT", 0});
  report.push_back({SpokenItem::eItemNumber, nullptr, reading.currentMa});
  report.push_back({SpokenItem::eItemMessage, paucal(reading.currentMa) ? "MSGID_MA2" : "MSGID_MA1", 0});
  report.push_back({SpokenItem::eItemPause, nullptr, 0});
  return report;
}

void cPlayerEvents::announceBatteryLevel(DWORD stream, int level)
{
  cEventSpeech speech(stream);
  sayBreakable("MSGID_BAT_LEVEL");
  keyboard_hook_call(keyboard_hooks().sayPercent, level > 97 ? 100 : level);
}

void cPlayerEvents::pollBattery(DWORD stream)
{
  static constexpr const char* kFunction = "cPlayerEvents::kbdHook";
  const uint32_t now = GetTickCount();
  // The first call only starts the interval, so the first reading comes at least 10 s later.
  if (!m_pollStarted) {
    m_pollStarted = true;
    m_lastPoll = now;
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFF000 to 0x00001800 is
  // 0x2800, or 10240 ms.
  if (now - m_lastPoll < kBatteryPollMs) return;
  // Set before the reading, so a failed one also waits for the next interval.
  m_lastPoll = now;
  BatteryReading reading;
  if (!readBattery(reading)) return;
  if (reading.critical) {
    // Once this is set, kbdHook() returns before polling, so the warning below is not repeated
    // from here.
    m_batCritical.store(true);
    sdlog_error("%s \xf2\xf0\xe8\xe3\xe3\xe5\xf0: \xed\xe0\xef\xf0\xff\xe6\xe5\xed\xe8\xe5 \xe1\xe0\xf2\xe0\xf0\xe5\xe8 "
                "\xea\xf0\xe8\xf2\xe8\xf7\xe5\xf1\xea\xee\xe5",
                kFunction);
    cEventSpeech speech(stream);
    sayBreakable("MSGID_LOW_BAT");
    return;
  }
  if (reading.level <= 10) {
    // The 10 % warning covers the 20 % one, so a level rising from 10 to 20 stays silent.
    m_warned20 = true;
    if (m_warned10) return;
    sdlog_warning("%s \xf2\xf0\xe8\xe3\xe3\xe5\xf0: \xed\xe0\xef\xf0\xff\xe6\xe5\xed\xe8\xe5 \xe1\xe0\xf2\xe0\xf0\xe5\xe8 "
                  "\xf0\xe0\xe2\xed\xee \xe8\xeb\xe8 \xec\xe5\xed\xe5\xe5 10%%",
                  kFunction);
    m_warned10 = true;
    announceBatteryLevel(stream, reading.level);
  } else if (reading.level <= 20) {
    if (m_warned20) return;
    sdlog_warning("%s \xf2\xf0\xe8\xe3\xe3\xe5\xf0: \xed\xe0\xef\xf0\xff\xe6\xe5\xed\xe8\xe5 \xe1\xe0\xf2\xe0\xf0\xe5\xe8 "
                  "\xf0\xe0\xe2\xed\xee \xe8\xeb\xe8 \xec\xe5\xed\xe5\xe5 20%%",
                  kFunction);
    m_warned20 = true;
    announceBatteryLevel(stream, reading.level);
  } else if (reading.level >= 80) {
    m_warned10 = false;
    m_warned20 = false;
  }
}

bool cPlayerEvents::anyEventPending() const
{
  // kbdHook() uses this to decide whether to pause the stream. A trigger added to the table in
  // reportEvents() must be added here too, or it would be spoken over the playing stream.
  return g_bAutostopCancelTrigger.load() || g_bBtDisconnectedTrigger.load() || _alarm_trigger.load() ||
         _dokon_trigger_0.load() || _dokon_trigger_1.load() || _chgon_trigger_0.load() || _chgon_trigger_1.load() || _chgdone_trigger.load() ||
         _usbhdd_trigger_0.load() || _usbhdd_trigger_1.load() || _cd_trigger_0.load() || _cd_trigger_1.load() ||
         _sd_mount_trigger_0.load() || _sd_mount_trigger_1.load() || _lowbat_trigger_1.load();
}

bool cPlayerEvents::reportEvents(DWORD stream, bool bBreakOnly)
{
  static constexpr const char* kFunction = "cPlayerEvents::kbdHook";
  // Table order is speaking order, and one call can speak several events.
  const std::array<sTriggerReport, 13> reports{{
      {&_alarm_trigger, "alarm event", nullptr},
      {&_lowbat_trigger_1, "_lowbat_trigger_1 event", "MSGID_LOW_BAT"},
      {&_dokon_trigger_1, "dokon 1 event", "MSGID_DKON"},
      {&_dokon_trigger_0, "dokon 0 event", "MSGID_DKOFF"},
      {&_chgon_trigger_0, "_chgon_trigger_0 event", "MSGID_CHGOFF"},
      {&_chgon_trigger_1, "_chgon_trigger_1 event", "MSGID_CHGON"},
      {&_chgdone_trigger, "_chgdone_trigger event", "MSGID_BAT_CHARGED"},
      {&_usbhdd_trigger_0, "_usbhdd_trigger_0 event", "MSGID_USB_MEDIA_OFF"},
      {&_usbhdd_trigger_1, "_usbhdd_trigger_1 event", "MSGID_USB_MEDIA_ON"},
      {&_cd_trigger_0, "_cd_trigger_0 event", "MSGID_CD_REMOVED"},
      {&_cd_trigger_1, "_cd_trigger_1 event", "MSGID_CD_INSERTED"},
      {&_sd_mount_trigger_0, "_sd_mount_trigger_0 event", "MSGID_SD_REMOVED"},
      {&_sd_mount_trigger_1, "_sd_mount_trigger_1 event", "MSGID_SD_INSERTED"},
  }};
  bool result = false;
  for (const sTriggerReport& report : reports) {
    if (!report.trigger->load()) continue;
    const bool alarm = report.msgid == nullptr;
    if (bBreakOnly) {
      if (alarm) sdlog_warning("%s(%d): %s, bass_handle_to_pause: 0x%8.8x, bBreakOnly: %s", kFunction, __LINE__,
                               report.text, stream, yesNo(bBreakOnly));
      // Break-only leaves the trigger set and just reports it, so a later full call can speak it.
      // A full call returns false even after speaking.
      result = true;
      continue;
    }
    if (report.trigger == &_chgdone_trigger) {
      sdlog_warning("%s(%d): %s", kFunction, __LINE__, report.text);
    } else {
      sdlog_warning("%s(%d): %s, bass_handle_to_pause: 0x%8.8x, bBreakOnly: %s", kFunction, __LINE__, report.text,
                    stream, yesNo(bBreakOnly));
    }
    // Cleared before speaking, so the same event arriving during the speech sets it again and is
    // not lost.
    report.trigger->store(false);
    if (alarm) {
      keyboard_hook_call(keyboard_hooks().ringAlarm, 1);
    } else {
      sayBreakable(report.msgid);
    }
  }
  return result;
}

bool cPlayerEvents::kbdHook(DWORD stream, bool bBreakOnly)
{
  // Turns away a call made while another is under way, for example from within the speech of an
  // event.
  if (m_busy.exchange(true)) return false;
  if (m_batCritical.load()) {
    m_busy.store(false);
    return true;
  }
  pollBattery(stream);
  // Checked again because the poll just above may have set it.
  if (m_batCritical.load()) {
    m_busy.store(false);
    return true;
  }
  bool result = false;
  {
    // Break-only calls speak no triggers, so they leave the stream playing.
    const bool pause = anyEventPending() && stream != 0 && !bBreakOnly;
    // The inner block ends this object's life, and so resumes the stream, before m_busy is
    // released.
    cEventSpeech speech(pause ? stream : 0);
    if (g_bBtDisconnectedTrigger.load()) on_disconnect_bt_device();
    if (g_bAutostopCancelTrigger.load()) on_autostop_cancel();
    result = reportEvents(stream, bBreakOnly);
  }
  m_busy.store(false);
  return result;
}

bool cPlayerEvents::processEvents()
{
  static constexpr const char* kFunction = "cPlayerEvents::processEvents";
  // Set without a test, unlike in kbdHook(): this call goes ahead in any case and keeps later
  // kbdHook() calls out until it ends.
  m_busy.store(true);
  keyboard_hook_call(keyboard_hooks().batteryPoll);
  // A critical or low battery is the only thing spoken in that call. The result is false, and the
  // triggers stay set for a later call.
  if (m_batCritical.load()) {
    sdlog_warning("%s(%d): bat_critical", kFunction, __LINE__);
    sound_hook_say("MSGID_LOW_BAT", false);
    m_busy.store(false);
    return false;
  }
  // Reading and clearing in one step makes the low state stop only one call; the next goes on to
  // the triggers.
  if (m_lowBat.exchange(false)) {
    sdlog_warning("%s(%d): lowbat", kFunction, __LINE__);
    sound_hook_say("MSGID_LOW_BAT", false);
    m_busy.store(false);
    return false;
  }
  // The order differs from reportEvents(): here the loss of external power is spoken before the
  // low battery.
  const std::array<sTriggerReport, 13> reports{{
      {&_alarm_trigger, "_alarm_trigger", nullptr},
      {&_dokon_trigger_0, "_dokon_trigger_0", "MSGID_DKOFF"},
      {&_lowbat_trigger_1, "_lowbat_trigger_1", "MSGID_LOW_BAT"},
      {&_dokon_trigger_1, "_dokon_trigger_1", "MSGID_DKON"},
      {&_chgon_trigger_0, "_chgon_trigger_0", "MSGID_CHGOFF"},
      {&_chgon_trigger_1, "_chgon_trigger_1", "MSGID_CHGON"},
      {&_chgdone_trigger, "_chgdone_trigger", "MSGID_BAT_CHARGED"},
      {&_usbhdd_trigger_0, "_usbhdd_trigger_0", "MSGID_USB_MEDIA_OFF"},
      {&_usbhdd_trigger_1, "_usbhdd_trigger_1", "MSGID_USB_MEDIA_ON"},
      {&_cd_trigger_0, "_cd_trigger_0", "MSGID_CD_REMOVED"},
      {&_cd_trigger_1, "_cd_trigger_1", "MSGID_CD_INSERTED"},
      {&_sd_mount_trigger_0, "_sd_mount_trigger_0", "MSGID_SD_REMOVED"},
      {&_sd_mount_trigger_1, "_sd_mount_trigger_1", "MSGID_SD_INSERTED"},
  }};
  for (const sTriggerReport& report : reports) {
    // Tests and clears in one step, so an event that arrives while this one is spoken is kept.
    if (!report.trigger->exchange(false)) continue;
    sdlog_warning("%s(%d): %s", kFunction, __LINE__, report.text);
    if (report.msgid == nullptr) {
      keyboard_hook_call(keyboard_hooks().ringAlarm, 1);
    } else {
      sound_hook_say(report.msgid, false);
    }
  }
  m_busy.store(false);
  return true;
}
