/*
 * Turns input during playback into play results in two ways: a table search for keyboard keys and
 * a switch for the headset's remote button, which is fetched through an installed hook. Both
 * answer ePlayContinue when the input has no meaning here, so callers can simply play on.
 */
#include "sound/player/play_keys.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd_codes.h"
#include "sound/player/PlayResult.h"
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

constexpr sKeyResult kKeyResults[] = {
    {eScanJoystickLeft, ePlayKeyPrevious},   {eScanJoystickRight, ePlayKeyNext},
    {eScanSetBookmark, ePlayKeySetBookmark}, {eScanJoystickUp, ePlayKeyUp},
    {eScanJoystickDown, ePlayKeyDown},       {eScanJumpCancel, ePlayKeyJumpCancel},
    {eScanJumpRepeat, ePlayKeyJumpRepeat},   {eScanStop, ePlayStop},
    {eScanForceStop, ePlayStop},             {eScanPlay, ePlayKeyPlay},
    {eScanFuncSleep, ePlayKeySleep},         {eScanContextMenu, ePlayKeyMenu},
    {eScanFuncJoystickLeft, ePlayKeyGoBegin},
};

}  // namespace

int play_remote_button_result()
{
  // On other boards the hook is not called, so no pending button is taken.
  if (board_bridge().boardKind() != kBoardWithBluetooth) return ePlayContinue;
  const PlayerHooks hooks = player_hooks().get();
  // A hook that is not installed counts as no button: 255 matches no case and falls to the
  // default.
  switch (hooks.remoteButton ? hooks.remoteButton() : kNoRemoteButton) {
    case 'D': return ePlayKeyPlay;
    case 'E':
    case 'F': return ePlayStop;
    case 'K': return ePlayRemoteKeyK;
    case 'L': return ePlayRemoteKeyL;
    default: return ePlayContinue;
  }
}

int play_key_result(int key)
{
  // The first match wins, so a key belongs in the table once, though several keys may share a
  // result.
  const auto mapped = std::find_if(std::begin(kKeyResults), std::end(kKeyResults),
                                   [key](const sKeyResult& entry) { return entry.key == key; });
  return mapped != std::end(kKeyResults) ? mapped->result : ePlayContinue;
}
