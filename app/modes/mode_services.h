// What the play modes need of the subsystems above and beside the application core: the book
// readers, the FM player and internet radio, the internet menu,
// confirmations and the settings menu. Those subsystems install their services at start-up
// (mode_services().install(...)); a service left empty means its subsystem is not in this build,
// and the mode entry then says what it says when its content is missing (the internet mode,
// which has no such message, gives the error signal).
#pragma once

#include "app/hooks/cHookSlot.h"
#include "app/modes/book_reader.h"
#include "app/modes/play_modes.h"

#include <functional>
#include <memory>

// The FM player and internet radio as the radio entry alternates between them. Play results:
// 0 or 1 leave, 2 next sub-function up, 3 down, other values run again.
class cRadioServices {
public:
  virtual ~cRadioServices() = default;
  // Adds the built-in stations once per run and loads the station of "fm_inet_idx".
  virtual void prepareInetRadio() = 0;
  // Tells the FM player its sub-function (0..3) before a run.
  virtual void setSubfunction(int subfunction) = 0;
  // The FM player's run for sub-functions 0..2.
  virtual int playFm(int start, bool switched) = 0;
  // The internet radio's run (sub-function 3).
  virtual int playInetRadio(int start, bool switched) = 0;
  // The internet radio's current station index.
  virtual int inetStationIndex() = 0;
};

struct sModeServices {
  // A new book reader for book modes 0, 1, 3 and 4; null when the mode has none.
  std::function<std::unique_ptr<cBookReader>(ePlayMode)> makeBook;
  // The process-wide radio objects; null when there is no radio.
  std::function<cRadioServices*()> radio;
  // Runs the internet mode whole (Wi-Fi, catalogue client, internet menu key loop).
  std::function<void(int start)> internetMode;
  // "Will be", the message and a request to confirm; true when confirmed.
  std::function<bool(const char* msgid)> askConfirmWillBe;
  // Runs the settings menu for this board (its variant chosen, the root by the test card).
  std::function<void()> settingsMenu;
  // Stores the log level chosen in the settings menu.
  std::function<void()> storeLogLevel;
  // Selects the audio output by the headphone jack state after the radio.
  std::function<void()> selectAudioOutput;
};

// The slot the subsystems install their services in.
cHookSlot<sModeServices>& mode_services();
