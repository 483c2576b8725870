// The factory test's keyboard step: each of the twelve tested keys must be pressed alone once;
// every single press sounds the key's own note, so the operator hears that the key works.
#pragma once

#include <cstdint>

class cOtkKeyMask {
public:
  // Every tested key pressed.
  static constexpr uint16_t kFullMask = 0xBBDD;

  // Takes a word of held keys; the note to play when it is exactly one tested key (counted
  // once however often it comes), else -1: keys together or untested keys count nothing.
  int press(uint16_t word);

  uint16_t mask() const { return m_mask; }
  bool complete() const { return m_mask == kFullMask; }

private:
  uint16_t m_mask = 0;
};

// Runs the step until every tested key was pressed; after 20 minutes without a change of the
// held keys it offers to switch off (and goes on when the operator declines).
void otkKeyboardTest();
