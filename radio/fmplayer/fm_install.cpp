#include "radio/fmplayer/fm_install.h"

#include "app/modes/mode_services.h"
#include "radio/fmmenu/fm_menus.h"
#include "radio/fmplayer/cFmPlayer.h"
#include "radio/fmplayer/inet_radio_link.h"
#include "sound/signals/signals.h"

#include <cstdint>

namespace {

// The radio entry's view of the FM player and the internet radio. The navigation flag is
// carried from one sub-function's run to the next within one visit of the radio mode.
class cFmRadioServices : public cRadioServices {
public:
  void prepareInetRadio() override
  {
    m_navFlag = -1;
    if (const auto prepare = inet_radio_link().get().prepare) prepare();
  }

  void setSubfunction(int subfunction) override { cFmPlayer::getInstance()._mode = subfunction; }

  int playFm(int start, bool switched) override
  {
    uint8_t flag = navFlag(start);
    const int result = cFmPlayer::getInstance().play(&flag, switched);
    m_navFlag = flag;
    return result;
  }

  int playInetRadio(int start, bool switched) override
  {
    const auto play = inet_radio_link().get().play;
    if (!play) {
      // No internet radio in this build: back to the favourites.
      BeepSignal(eSignalError);
      return 3;
    }
    uint8_t flag = navFlag(start);
    const int result = play(&flag, switched);
    m_navFlag = flag;
    return result;
  }

  int inetStationIndex() override
  {
    const auto index = inet_radio_link().get().stationIndex;
    return index ? index() : 0;
  }

private:
  uint8_t navFlag(int start) const { return static_cast<uint8_t>(m_navFlag < 0 ? (start != 0) : m_navFlag); }

  // -1 until the first run of a visit; then the flag the last run handed back.
  int m_navFlag = -1;
};

}  // namespace

void fmInstallServices()
{
  static cFmRadioServices services;
  sModeServices modes = mode_services().get();
  modes.radio = [] { return static_cast<cRadioServices*>(&services); };
  mode_services().install(std::move(modes));
  fmInstallSettingsMenu();
}
