// The simulated GPIO driver behind "GPI1:": one line per pin with its level and direction.
// boardctl drives outputs through the driver's controls; the simulator sets the levels of
// inputs (plug detects, interrupts). Every control is logged and can be made to fail.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/wince/cDeviceModel.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

class cGpioModel : public cDeviceModel {
public:
  enum eDirection { eDirectionUnset, eDirectionInput, eDirectionOutput };

  // One control as the driver received it.
  struct sCall {
    DWORD code;
    DWORD pin;
  };

  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;

  // Sets the level an input line shows (also usable on any line).
  void setLevel(DWORD pin, int level);

  // The line's level, 0 for a line never driven.
  int level(DWORD pin) const;

  // The line's direction as last configured.
  eDirection direction(DWORD pin) const;

  // Every control received so far, in order.
  std::vector<sCall> calls() const;

  // Makes the next controls fail.
  cFaultSwitch& faults() { return m_faults; }

  // Told of every change of a line's level (pin, new level), after the change and outside the
  // model's lock, so that an observer may read the lines. Observers are called one at a time.
  using PinObserver = std::function<void(DWORD pin, int level)>;
  int addPinObserver(PinObserver observer);
  // After it returns the observer is never called again (a call under way is waited for).
  void removePinObserver(int id);

private:
  struct sLine {
    int level = 0;
    eDirection direction = eDirectionUnset;
  };

  // Sets the level; true when it changed.
  bool change(DWORD pin, int level);
  void notify(DWORD pin, int level);

  mutable std::mutex m_lock;
  // Held while observers run; recursive so that an observer may drive the lines itself (it
  // must not add or remove observers).
  std::recursive_mutex m_observerLock;
  std::map<int, PinObserver> m_observers;
  int m_nextObserver = 1;
  std::map<DWORD, sLine> m_lines;
  std::vector<sCall> m_calls;
  cFaultSwitch m_faults;
};
