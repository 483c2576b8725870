#include "app/modes/play_modes.h"

#include "app/settings/cSettingsRuntime.h"

namespace {

const sPlayModeInfo kModes[] = {
    {eModeTalkingBooks, "CTXID_TALKING_BOOKS", "MSGID_MODE_BOOKS", "book_pass_by", 2},
    {eModePlayer, "CTXID_PLAYER", "MSGID_MODE_PLAYER", "mp3_pass_by", 1},
    {eModeRadio, "CTXID_RADIO_RECEIVER", "MSGID_MODE_FM", nullptr, 0},
    {eModeTextFiles, "CTXID_TEXT_FILES", "MSGID_MODE_SYNTH", "doc_pass_by", 2},
    {eModeDaisyBooks, "CTXID_DAISY_BOOKS", "MSGID_MODE_DAISY", "daisy_pass_by", 1},
    {eModeInternet, "CTXID_INTERNET", "MSGID_MODE_INTERNET", nullptr, 0},
};

}  // namespace

ePlayMode play_mode_clamp(int value)
{
  if (value < eModeTalkingBooks) return eModeTalkingBooks;
  if (value > eModeInternet) return eModeInternet;
  return static_cast<ePlayMode>(value);
}

const sPlayModeInfo& play_mode_info(ePlayMode mode)
{
  return kModes[play_mode_clamp(mode)];
}

ePlayMode play_mode_step(ePlayMode mode, int direction)
{
  const int next = static_cast<int>(mode) + direction;
  if (next < eModeTalkingBooks) return eModeInternet;
  if (next > eModeInternet) return eModeTalkingBooks;
  return static_cast<ePlayMode>(next);
}

ePlayMode play_mode_current()
{
  return play_mode_clamp(cSettingsRuntime::getInstance(true)->getInt("play_mode", 0));
}
