// The internet radio's context menu: the stream quality and the removal of the station. The
// internet radio itself is reached through its link; without it the items refuse.
#include "radio/fmmenu/fm_menus.h"

#include "radio/fmplayer/inet_radio_link.h"
#include "sound/signals/signals.h"

namespace {

constexpr const char* kInetHelp = "HLPID_RADIO_MODE";
constexpr const char* kInetCancelled = "MSGID_CANCELLED_1";
constexpr int kLowest = 0;
constexpr int kHighest = 2;

MenuElement g_quality(nullptr, eMenuAction, "MSGID_STREAM_QUAL", kInetCancelled, 0, cbOnStepUpQuality,
                      cbOnStepDownQuality, nullptr, nullptr, cbOnPressPlayButtonSayQuality, nullptr, nullptr, kInetHelp,
                      0);
MenuElement g_inetRemove(nullptr, eMenuAction, "MSGID_STATION_REMOVE", kInetCancelled, 0, nullptr, nullptr, nullptr,
                         nullptr, cbOnPressPlayButtonRemoveInetStation, nullptr, nullptr, kInetHelp, 0);
MenuElement* g_items[] = {&g_quality, &g_inetRemove, nullptr};
MenuElement g_menu(g_items, eMenuSubmenu, nullptr, kInetCancelled, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, kInetHelp, 0);

// Speaks the current quality; false (with the error signal) without an internet radio.
bool sayCurrentQuality(const sInetRadioLink& link)
{
  if (!link.quality || !link.sayQuality) {
    BeepSignal(eSignalError);
    return false;
  }
  link.sayQuality(link.quality());
  return true;
}

// Takes the first quality from the current one in `direction` that the station offers, then
// speaks the quality; at either end it stays.
void stepQuality(int direction)
{
  const sInetRadioLink link = inet_radio_link().get();
  if (!link.quality || !link.selectQuality) {
    BeepSignal(eSignalError);
    return;
  }
  for (int quality = link.quality() + direction; quality >= kLowest && quality <= kHighest; quality += direction) {
    if (link.selectQuality(quality)) break;
  }
  sayCurrentQuality(link);
}

}  // namespace

MenuElement* inetRadioContextMenu()
{
  return &g_menu;
}

bool cbOnPressPlayButtonSayQuality(int, void*)
{
  sayCurrentQuality(inet_radio_link().get());
  return true;
}

void cbOnStepUpQuality(int, void*)
{
  stepQuality(1);
}

void cbOnStepDownQuality(int, void*)
{
  stepQuality(-1);
}

bool cbOnPressPlayButtonRemoveInetStation(int, void*)
{
  const sInetRadioLink link = inet_radio_link().get();
  if (!link.removeStation) {
    BeepSignal(eSignalError);
    return true;
  }
  return !link.removeStation();
}
