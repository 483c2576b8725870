#include "sound/messages/time_jump.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

namespace {

constexpr int64_t kSteps[] = {10, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 2400, 3000, 3600, 5400, 7200};
constexpr int kStepCount = static_cast<int>(sizeof(kSteps) / sizeof(kSteps[0]));
constexpr int64_t kEndMarginMs = 60000;
constexpr int kReleaseWaits = 5;
constexpr uint32_t kReleaseWaitMs = 100;
// Only the hours and minutes that are not zero; seconds only when they are all there is.
constexpr int kDistanceFlags = 4 | 2 | 1;

// Seconds of step k (1, 2, ...): the table, then one hour more per step from 3 hours on.
int64_t step_seconds(int step)
{
  if (step <= kStepCount) return kSteps[step - 1];
  return 10800 + static_cast<int64_t>(step - kStepCount - 1) * 3600;
}

void report_end(cComplexPhrase& phrase, const char* msgid, bool announceEnds)
{
  if (announceEnds) {
    phrase.appendMessage(msgid);
  } else {
    PlaySignal(eSignalClick, 0, nullptr);
  }
}

// True when the key was let go within the first four of five waits of 100 ms.
bool released_while_waiting(int key)
{
  for (int wait = 0; wait < kReleaseWaits; ++wait) {
    Sleep(kReleaseWaitMs);
    if (wait < kReleaseWaits - 1 && kbd_held_key() != key) return true;
  }
  return false;
}

}  // namespace

void AloudTimeJump(int64_t& position, int64_t length, bool backward, bool announceEnds)
{
  const int64_t limit = length > kEndMarginMs ? length - kEndMarginMs : 0;
  const int64_t start = position;
  const int key = backward ? eScanJoystickLeft : eScanJoystickRight;
  int64_t target = start;
  for (int step = 1;;) {
    const int64_t distance = step_seconds(step) * 1000;
    cComplexPhrase phrase(ePhraseKeyStandard);
    if (backward && distance < start) {
      if (step == 1) phrase.appendMessage("MSGID_MINUS");
      phrase.appendDuration(static_cast<uint64_t>(distance / 1000), kDistanceFlags);
      target = start - distance;
      ++step;
    } else if (backward) {
      report_end(phrase, "MSGID_BOOK_START", announceEnds);
      target = 0;
    } else if (start + distance < limit) {
      phrase.appendDuration(static_cast<uint64_t>(distance / 1000), kDistanceFlags);
      sdlog_message("INC %lld", static_cast<long long>(distance));
      target = start + distance;
      ++step;
    } else {
      report_end(phrase, "MSGID_BOOK_END", announceEnds);
      target = limit;
    }
    phrase.flush(eSoundProfileNarrator);
    if (kbd_held_key() != key || released_while_waiting(key)) break;
    kbd_get_key_nowait(0, false);
  }
  position = target;
}
