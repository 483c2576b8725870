// The internet radio's instance, its built-in stations, the current station and the play loop
// over the keys.
#include "radio/inetradio/cInetRadio.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_engine.h"
#include "app/menus/menu_hooks.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/bass/bass.h"
#include "radio/fmmenu/fm_menus.h"
#include "radio/inetradio/inet_radio_internal.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "storage/kvradb/dbInternetStations.h"

#include <algorithm>

namespace {

constexpr int kResultLeft = 0;
constexpr int kResultNextSubfunction = 2;
constexpr int kResultPreviousSubfunction = 3;

struct sBuiltInStation {
  const char* id;
  const char* title;
  const char* descr;  // null: the title
};

// Stored without stream addresses; the catalogue gives them on the first play.
constexpr sBuiltInStation kBuiltInStations[] = {
    {"radio_vos", "Радио ВОС",
     "Радио Всероссийского общества слепых (ВОС) является российской социальной интернет-радиостанцией. Официа"},
    {"aac-fm-radioross", "Радио России", nullptr},
    {"aac-fm-mayak", "Радио Маяк", nullptr},
    {"aac-fm-vesti", "Вести FM", nullptr},
    {"rcult", "Культура", nullptr},
    {"radio_STAR", "Звезда", nullptr},
    {"aac-fm-rusradio", "Русское радио", nullptr},
    {"aac-fm-retro", "Ретро эф эм", nullptr},
    {"aac-fm-classic", "Радио классик", nullptr},
    {"aac-fm-montecarlo", "Монтэ Карло", nullptr},
    {"RUN_SYS", "РАНСИС", nullptr},
};

cSettingsRuntime& settings()
{
  return *cSettingsRuntime::getInstance(true);
}

}  // namespace

cInetRadio& cInetRadio::getInstance()
{
  static cInetRadio radio;
  return radio;
}

cInetRadio::cInetRadio() : stations(dbInternetStations::getInstance()) {}

cInetRadio::~cInetRadio()
{
  // The streams belong to BASS, which is gone by now at program end; only the buffer is ours.
  delete[] _samples;
  _samples = nullptr;
}

// The flag lives in the object and is not stored, so the whole table is handed to the database
// again in each run. It is set after the loop, once every entry has been passed on.
void cInetRadio::addDefaultStations()
{
  if (_defaultsAdded) return;
  for (const sBuiltInStation& station : kBuiltInStations) {
    stations->append_DefaultInternetStation(station.id, station.title,
                                            station.descr != nullptr ? station.descr : station.title);
  }
  _defaultsAdded = 1;
}

// A read that answers 0 found no such station, and asking for number 0 then gives the first one.
// _number takes the number really found, not the stored one; if it stays 0 there is no current
// station, which storeIndex and the context menu check for. A stored quality of 5 is brought down
// to 2.
void cInetRadio::loadCurrentStation()
{
  _quality = std::clamp(settings().getInt("stream_quality", 1), 0, 2);
  _number = settings().getInt("fm_inet_idx", 0);
  int number = stations->read_InternetStationByNumber(_number, _station_id, _title, _descr, _urlHigh, _urlMedium,
                                                      _urlLow, _userAgent);
  if (number == 0) {
    number = stations->read_InternetStationByNumber(0, _station_id, _title, _descr, _urlHigh, _urlMedium, _urlLow,
                                                    _userAgent);
  }
  _number = number;
}

// With no current station the index stored earlier is left as it is.
void cInetRadio::storeIndex()
{
  if (_number != 0) settings().setInt("fm_inet_idx", _number, false);
}

namespace {

// The keys while a recording runs or is paused: the station and the mode stay as they are.
void recordingKey(cInetRadio& radio, int key)
{
  switch (key) {
  case eScanPlay:
    // One key toggles: true while recording pauses it, false while paused resumes it.
    radio.pauseRecording(radio._recState == eInetRecRecording);
    break;
  case eScanStop:
  case eScanForceStop:
    radio.stopRecording();
    break;
  case eScanFuncSleep:
    SetupSleepTimer();
    break;
  case eScanJoystickUp:
  case eScanJoystickDown:
  case eScanJoystickLeft:
  case eScanJoystickRight:
  case eScanFuncJoystickLeft:
  case eScanFuncPlay:
  case eScanContextMenu:
  case eScanKbdHelp:
    // Station moves, the menu and help are ignored without a sound; only keys unknown here get the
    // error beep.
    break;
  default:
    BeepSignal(eSignalError);
    break;
  }
}

void contextMenu(cInetRadio& radio)
{
  if (radio._number == 0) {
    BeepSignal(eSignalError);
    return;
  }
  // Push and pop must stay paired, so there must be no return between them.
  SoundChannelPushContext(g_playCtxPrompts, "cInetRadio::play", __LINE__, PLAYCONTEXT_NO_HANDLER);
  EnterMenu(inetRadioContextMenu(), &radio, true, "HLPID_RADIO_MODE", false);
  SoundChannelPopContext("cInetRadio::play", __LINE__);
  // The menu can remove the station or change the quality, so the current one is taken up again
  // afterwards.
  radio.goNextStation(0);
}

// One key outside recording; false when it leaves the loop with `result` set.
bool stationKey(cInetRadio& radio, int key, int& result)
{
  switch (key) {
  case eScanPlay:
    radio.sayWhere();
    inetRadioStartDescrCountdown();
    // Cleared before play() reaches its _start(), which does not start a station in navigation
    // mode.
    radio._navMode = 0;
    break;
  case eScanStop:
  case eScanForceStop:
    // Leaving skips the _start() at the end of the loop, so the stream is freed here.
    radio.freeStream();
    AloudStop(true);
    result = kResultLeft;
    return false;
  case eScanJoystickUp:
  case eScanJoystickDown:
    radio.freeStream();
    result = key == eScanJoystickUp ? kResultNextSubfunction : kResultPreviousSubfunction;
    return false;
  case eScanJoystickLeft:
  case eScanJoystickRight:
    radio.goNextStation(key == eScanJoystickRight ? 1 : -1);
    break;
  case eScanFuncJoystickLeft:
    radio.goFirstStation();
    break;
  case eScanFuncPlay:
    // In navigation mode the key does nothing and does not beep.
    if (!radio._navMode) radio.startRecording();
    break;
  case eScanContextMenu:
    contextMenu(radio);
    break;
  case eScanFuncSleep:
    SetupSleepTimer();
    break;
  case eScanKbdHelp:
    if (const auto hook = menu_hooks().runKeyboardHelp) hook();
    else BeepSignal(eSignalError);
    break;
  default:
    BeepSignal(eSignalError);
    break;
  }
  return true;
}

}  // namespace

// Each pass advances the reconnect machine, publishes the navigation flag and asks for a key. A
// key pauses the stream while it is handled, and _start() then picks the station up again. Without
// the announcement, schemes up to 1 speak the title, 2 beeps and higher ones stay silent.
int cInetRadio::play(uint8_t* navFlag, bool announce)
{
  _recState = eInetRecNone;
  _encoder = 0;
  _recFile = nullptr;
  _navMode = navFlag != nullptr ? *navFlag : 0;
  if (announce) {
    SayMessageOrSignal("MSGID_INTERNET_STATIONS", false);
  } else if (g_aloud_scheme.load() <= 1) {
    sayStationTitle(_station_id);
  } else if (g_aloud_scheme.load() == 2) {
    BeepSignal(eSignalPlay);
  }
  _start();
  int result = kResultLeft;
  for (;;) {
    _keep_alive();
    if (navFlag != nullptr) *navFlag = _navMode;
    int key = kbd_get_key(_stream, false);
    // Going round without a key keeps _keep_alive() running while nobody presses anything, and
    // leaves the stream playing.
    if (key == eScanNone) continue;
    // A forced stop unlocks the keyboard and bypasses the lock handling below, so it works on a
    // locked device too.
    if (key == eScanForceStop) g_kbd_locked = false;
    if (key != eScanForceStop && kbd_handle_lock_key(key, _stream)) continue;
    // Handled ahead of the recording check, so the time and status can be heard during a recording
    // as well; inetRadioResume takes the place of the usual _start().
    if (key == eScanSleep) {
      if (_stream != 0) BASS_ChannelPause(_stream);
      AloudTimeAndStatus();
      inetRadioResume(*this);
      continue;
    }
    if (_stream != 0) {
      BASS_ChannelPause(_stream);
      _state = eInetNormal;
    }
    // Only stationKey can end the loop. During a recording Stop merely ends the recording, and it
    // takes another Stop to leave the radio.
    if (_recState != eInetRecNone) {
      recordingKey(*this, key);
    } else if (!stationKey(*this, key, result)) {
      break;
    }
    _start();
  }
  // Leaving by break skips the write at the top of the loop, so the flag is handed back once more.
  if (navFlag != nullptr) *navFlag = _navMode;
  return result;
}
