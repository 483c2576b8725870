#include "app/modes/nav_play.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "app/modes/mode_services.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

#include <algorithm>
#include <memory>

namespace {

// A book mode without a reader in this build finds nothing to read.
void run_book_mode(ePlayMode mode, int start)
{
  const sModeServices services = mode_services().get();
  std::unique_ptr<cBookReader> book = services.makeBook ? services.makeBook(mode) : nullptr;
  if (!book) {
    sdlog_warning("%s: no reader for mode %d", "run_book_mode", static_cast<int>(mode));
    SayMessageOrSignal("MSGID_NO_MEDIAS", true);
    return;
  }
  book->run(start != 0);
  if (mode == eModeTalkingBooks) {
    book->clearLocations();
    book->flushAnnouncements();
  }
}

}  // namespace

void nav_play(int start)
{
  const ePlayMode mode = play_mode_current();
  const cKbdHelpContextGuard context(play_mode_info(mode).helpContext, "nav_play");
  switch (mode) {
    case eModeTalkingBooks: nav_talking_books(start); break;
    case eModePlayer: nav_player(start); break;
    case eModeRadio: nav_radio(start); break;
    case eModeTextFiles: nav_text_files(start); break;
    case eModeDaisyBooks: nav_daisy_books(start); break;
    case eModeInternet: nav_inet(start); break;
  }
}

void nav_talking_books(int start)
{
  run_book_mode(eModeTalkingBooks, start);
}

void nav_player(int start)
{
  run_book_mode(eModePlayer, start);
}

void nav_text_files(int start)
{
  run_book_mode(eModeTextFiles, start);
}

void nav_daisy_books(int start)
{
  run_book_mode(eModeDaisyBooks, start);
}

void nav_radio(int start)
{
  const sModeServices services = mode_services().get();
  cRadioServices* radio = services.radio ? services.radio() : nullptr;
  if (!radio) {
    sdlog_warning("%s: no radio in this build", "nav_radio");
    SayMessageOrSignal("MSGID_NO_STATIONS", true);
    return;
  }
  radio->prepareInetRadio();
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  int subfunction = std::clamp(settings->getInt("fm_subfunc", 1), 0, 3);
  bool switched = false;
  for (;;) {
    radio->setSubfunction(subfunction);
    const int result = subfunction == 3 ? radio->playInetRadio(start, switched)
                                        : radio->playFm(start, switched);
    if (result == 0) {
      const int station = radio->inetStationIndex();
      if (station != 0) settings->setInt("fm_inet_idx", station, false);
      break;
    }
    if (result == 1) break;
    if (result == 2 || result == 3) {
      const int next = result == 2 ? subfunction + 1 : subfunction - 1;
      if (next >= 0 && next <= 3) {
        subfunction = next;
        settings->setInt("fm_subfunc", subfunction, false);
      }
      switched = true;
    }
  }
  if (services.selectAudioOutput) services.selectAudioOutput();
}

void nav_inet(int start)
{
  const sModeServices services = mode_services().get();
  if (!services.internetMode) {
    // Nothing was tried, so nothing is said to have failed: the mode cannot run at all.
    sdlog_warning("%s: the internet mode is not available in this build", "nav_inet");
    BeepSignal(eSignalError);
    return;
  }
  services.internetMode(start);
}

void NavSettings()
{
  const cKbdHelpContextGuard context("HLPID_MENU_SETTINGS", "NavSettings");
  const sModeServices services = mode_services().get();
  if (services.settingsMenu) services.settingsMenu();
  if (services.storeLogLevel) services.storeLogLevel();
  cSettingsRuntime::getInstance(true)->flush();
}
