// The internet radio in the radio entry's and the context menu's link.
#include "radio/fmplayer/inet_radio_link.h"
#include "radio/inetradio/cInetRadio.h"

// Fills the radio link with calls into the single cInetRadio object and installs it. Each lambda
// fetches the instance only when called, so installing does not touch the radio. In prepare,
// default stations are added before the current one is loaded, so the load can find them.
void inetRadioInstallServices()
{
  sInetRadioLink link;
  link.prepare = [] {
    cInetRadio& radio = cInetRadio::getInstance();
    radio.addDefaultStations();
    radio.loadCurrentStation();
  };
  link.play = [](uint8_t* navFlag, bool announce) { return cInetRadio::getInstance().play(navFlag, announce); };
  link.stationIndex = [] { return int(cInetRadio::getInstance()._number); };
  link.quality = [] { return int(cInetRadio::getInstance()._quality); };
  link.sayQuality = [](int quality) { cInetRadio::getInstance().sayQuality(quality); };
  link.selectQuality = [](int quality) { return cInetRadio::getInstance().selectQuality(quality); };
  link.removeStation = [] { return cInetRadio::getInstance().removeStation(); };
  inet_radio_link().install(std::move(link));
}
