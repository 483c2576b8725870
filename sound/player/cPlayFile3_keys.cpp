// The playback object's key check: remote buttons, the keyboard lock, player events, the stop
// and ignore lists, the key-to-result table and the keys that speak over a paused stream.
#include "sound/player/cPlayFile3.h"

#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud_device.h"
#include "sound/player/play_keys.h"
#include "sound/player/player_hooks.h"

#include <algorithm>

namespace {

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
  if (const int remote = play_remote_button_result(); remote != ePlayContinue) return remote;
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

  if (const int result = play_key_result(key); result != ePlayContinue) return result;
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
