// Small actions around the player events: the start-up jack check, the playable extensions,
// the two flag reports, and the power actions of the factory tests.
#include "app/hooks/sound_hooks.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/text/text_case.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"
#include "app/win32any/io_errors.h"

#include <array>
#include <cstring>
#include <string>

namespace {

// The text is in capitals because is_playable_file raises the name's extension to upper case
// before comparing.
struct sExtension {
  const char* text;
  bool enabled;
};

// Listen-only formats (LKF, GKF) are known but not played.
constexpr std::array<sExtension, 15> kExtensions{{
    {"MP3", true}, {"OGG", true}, {"WMA", true}, {"ASF", true}, {"WMV", true},
    {"AAC", true}, {"MP4", true}, {"M4A", true}, {"WAV", true}, {"M4B", true},
    {"OPUS", true}, {"WV", true}, {"FLAC", true}, {"LKF", false}, {"GKF", false},
}};

constexpr uint32_t kBtReportDelayMs = 3500;
constexpr uint32_t kRenamedCardSignalMs = 2000;

}  // namespace

// The output is chosen before the equaliser hook runs, since the preset belongs to the selected
// output. Line-in is only passed on to the player events; headphones alone decide between output 1
// and 0.
void check_jack_state()
{
  cBoardBridge& bridge = board_bridge();
  const bool lineIn = bridge.audioIsLineInJack();
  const bool phones = bridge.audioIsPhoneJack();
  cPlayerEvents::getInstance().setJackStates(lineIn, phones);
  bridge.audioSelectOutput(phones ? 1 : 0, false);
  keyboard_hook_call(keyboard_hooks().applyEqualiser);
}

// Judges by the text after the last dot, in any letter case: "song.Mp3" gives "MP3" and is
// playable, "song.mp3.bak" gives "BAK" and is not. A name of four characters or fewer is refused
// before its extension is looked at.
bool is_playable_file(const char* name)
{
  const size_t length = std::strlen(name);
  if (length <= 4) return false;
  if (length >= 260) sdlog_assert_failed("play", 62, "n<260");
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  const std::string extension = string_to_upper_cp1251(dot + 1);
  for (const sExtension& row : kExtensions) {
    if (row.enabled && extension == row.text) return true;
  }
  return false;
}

void on_disconnect_bt_device()
{
  if (board_bridge().boardKind() == 2) {
    const bool trigger = g_bBtDisconnectedTrigger.load();
    const bool goingSleep = g_going_sleep.load();
    sdlog_message("%s: g_bBtDisconnectedTrigger=%d, g_going_sleep=%d", "on_disconnect_bt_device", trigger,
                  goingSleep);
    // The exchange takes the flag in one step, so of two callers only one speaks. It runs before
    // the sleep check, so a disconnection on the way to sleep is dropped, not announced after
    // waking.
    if (g_bBtDisconnectedTrigger.exchange(false) && !goingSleep) {
      Sleep(kBtReportDelayMs);
      sound_hook_say("MSGID_BTDEV_DISCONNECTED", true);
    }
  }
  g_bBtDisconnectedTrigger.store(false);
  g_last_bt_device_connected.store(false);
}

void on_autostop_cancel()
{
  const bool trigger = g_bAutostopCancelTrigger.load();
  sdlog_message("%s: g_bAutostopCancelTrigger=%d", "on_autostop_cancel", trigger);
  if (g_bAutostopCancelTrigger.exchange(false)) sound_hook_say("MSGID_AUTOSTOP_CANCELLED", true);
}

// Power goes off only after a confirmation and with Function up afterwards. Without a waitConfirm
// hook the answer is false, so the device stays on.
void AskSystemShutdown()
{
  sound_hook_say("MSGID_SYSTEM_SHTDN", false);
  sound_hook_say("MSGID_CONFIRM_PLEASE", false);
  if (!keyboard_hook_or(keyboard_hooks().waitConfirm, false)) return;
  if (kbd_last_raw_word() & KBD_BIT_FUNCTION) return;
  board_bridge().powerOff();
}

// True only when the second name exists and is a directory. A missing name is the normal case and
// stays quiet; another error is reported but still answers false, so waking goes on.
bool wake_storage_renamed()
{
  static constexpr const char* kSecondName = "/Internal Card2";
  const DWORD attributes = win_get_file_attributes_a(kSecondName);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Read straight after the failed call, before another call can replace the error.
  const DWORD error = GetLastError();
  if (!io_error_is_missing(error)) {
    io_report_win32_error(kSecondName, 2, nullptr, "system_sleep", true);
  }
  return false;
}

// The code after powerSleep is the wake path. The card check comes before the settings are built
// again, because a renamed card ends in an endless loop that signals every two seconds with the
// LED still off. The result of powerSleep only selects the log text.
void system_sleep()
{
  sdlog_message("system_sleep: 1");
  set_led(false);
  const bool slept = board_bridge().powerSleep();
  // The internal card came back under another name: nothing works until the device is off.
  if (wake_storage_renamed()) {
    for (;;) {
      sound_hook_signal(kSoundHookErrorSignal);
      Sleep(kRenamedCardSignalMs);
    }
  }
  set_led(true);
  keyboard_hook_call(keyboard_hooks().buildSettings);
  sdlog_message(slept ? "\xcf\xee\xf1\xef\xe0\xeb\xe8" : "\xd5\xf0\xe5\xed \xe7\xe0\xf1\xed\xe5\xf8\xfc \xf1 \xe2\xe0\xec\xe8!");
}
