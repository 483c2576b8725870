// The agreement rule of the device thread's polls: the first reading is the baseline; a
// change is reported once the same new state was read `needed` times in a row.
#pragma once

class cPresenceFilter {
public:
  enum eOutcome { eNothing, eBaseline, eChanged };

  // needed: consecutive agreeing readings that make a change (3 for the card slot, 2 for
  // the USB-disk poll).
  explicit cPresenceFilter(int needed) : m_needed(needed) {}

  // Takes one reading; eBaseline for the first, eChanged when it completes a change (then
  // reported() is the new state).
  eOutcome feed(bool present);

  // The next reading becomes the baseline again.
  void rebaseline() { m_baseline = false; }

  // The state last reported (or taken as the baseline).
  bool reported() const { return m_reported; }

private:
  const int m_needed;
  bool m_baseline = false;
  bool m_reported = false;
  bool m_last = false;
  int m_agreement = 0;
};
