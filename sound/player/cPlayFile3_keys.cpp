// The playback object's key check: remote buttons, the keyboard lock, player events, the stop
// and ignore lists, the key-to-result table and the keys that speak over a paused stream.
#include "sound/player/cPlayFile3.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud_device.h"
#include "sound/player/player_hooks.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kBoardWithBluetooth = 2;
constexpr int kNoRemoteButton = 255;

struct sKeyResult {
  int key;
  int result;
};

// Searched in this order.
constexpr sKeyResult kKeyResults[] = {
    {eScanJoystickLeft, ePlayKeyPrevious},   {eScanJoystickRight, ePlayKeyNext},
    {eScanSetBookmark, ePlayKeySetBookmark}, {eScanJoystickUp, ePlayKeyUp},
    {eScanJoystickDown, ePlayKeyDown},       {eScanJumpCancel, ePlayKeyJumpCancel},
    {eScanJumpRepeat, ePlayKeyJumpRepeat},   {eScanStop, ePlayStop},
    {eScanForceStop, ePlayStop},             {eScanPlay, ePlayKeyPlay},
    {eScanFuncSleep, ePlayKeySleep},         {eScanContextMenu, ePlayKeyMenu},
    {eScanFuncJoystickLeft, ePlayKeyGoBegin},
};

// The result of a headset's remote button; ePlayContinue for none or another button.
int remoteButtonResult()
{
  const PlayerHooks hooks = player_hooks().get();
  const int button = hooks.remoteButton ? hooks.remoteButton() : kNoRemoteButton;
  switch (button) {
    case 'D': return ePlayKeyPlay;
    case 'E':
    case 'F': return ePlayStop;
    case 'K': return ePlayRemoteKeyK;
    case 'L': return ePlayRemoteKeyL;
    default: return ePlayContinue;
  }
}

// Index of the key, or of a 255 entry, in the list; -1 when neither is there.
int findKey(const std::vector<int>& list, int key)
{
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == key || list[i] == eScanAny) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int cPlayFile3::check_keyboard_()
{
  if (board_bridge().boardKind() == kBoardWithBluetooth) {
    const int remote = remoteButtonResult();
    if (remote != ePlayContinue) return remote;
  }
  const DWORD stream = bass_is_stream(m_stream) ? m_stream : 0;
  const int key = kbd_peek_key(stream, false);
  if (key == eScanNone || kbd_handle_lock_key(key, stream)) return ePlayContinue;
  if (cPlayerEvents::getInstance().kbdHook(stream, false)) return ePlayStop;

  if (const int index = findKey(m_stopKeys, key); index >= 0) {
    sdlog_message("%s: found in table %s, index %i", "cPlayFile3::check_keyboard_", kbd_key_name(key), index);
    // Stop is consumed here; other stop-list keys stay for the caller's own key read.
    if (key == eScanStop && kbd_pending_key() == eScanStop) kbd_take_pending_key();
    return ePlayStop;
  }
  if (kbd_pending_key() == key) kbd_take_pending_key();
  if (key == eScanForceStop) return ePlayStop;
  if (findKey(m_ignoreKeys, key) >= 0) return ePlayContinue;

  const auto mapped = std::find_if(std::begin(kKeyResults), std::end(kKeyResults),
                                   [key](const sKeyResult& entry) { return entry.key == key; });
  if (mapped != std::end(kKeyResults)) return mapped->result;
  return speakingKey(key);
}

int cPlayFile3::speakingKey(int key)
{
  if (key == eScanContextHelp && !m_helpId) return ePlayKeyHelp;
  if (key != eScanSleep && key != eScanContextHelp && key != eScanKbdHelp) return ePlayContinue;
  pause();
  const PlayerHooks hooks = player_hooks().get();
  if (key == eScanSleep) {
    AloudTimeAndStatus();
  } else if (key == eScanContextHelp) {
    if (hooks.playLoudHelp) hooks.playLoudHelp(m_helpId);
  } else if (hooks.runKeyboardHelp) {
    hooks.runKeyboardHelp();
  }
  resume();
  return ePlayContinue;
}
