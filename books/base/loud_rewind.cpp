#include "books/base/loud_rewind.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "books/base/book_clock.h"
#include "books/base/cBookBase.h"
#include "sound/player/rewind_steps.h"

#include <algorithm>

const int g_rewindSteps[kRewindStepCount] = {15000, 15000, 30000, 30000, 60000, 0};

int g_loudRewindStep = 0;

namespace {

// A backward step is one second longer: it covers the second played between two steps.
constexpr int kBackwardExtraMs = 1000;

}  // namespace

void cBookBase::startLoudRewind(bool forward)
{
  sdlog_message("%s", "cBookBase::startLoudRewind");
  stopLoudRewind(1);
  g_loudRewindStep = 1;
  rewind_backward_ = forward ? 0 : 1;
  rewind_step_ = 0;
  rewind_next_step_ = book_clock_now_seconds();
}

void cBookBase::stopLoudRewind(int context)
{
  if (context != 0) sdlog_message("%s: context %d", "cBookBase::stopLoudRewind", context);
  if (g_loudRewindStep != 0) sdlog_message("RWIND STOP (cb)");
  g_loudRewindStep = 0;
  rewind_next_step_ = 0;
  rewind_step_ = 0;
}

int cBookBase::calcRewindDistance(bool advance)
{
  // Only the direction of the keyboard layer's hold matters here, not how long it has lasted.
  const int held = kbd_rewind_direction();
  if (g_loudRewindStep != 0) {
    if (held < 0 && rewind_backward_ == 0) stopLoudRewind(2);
    if (held > 0 && rewind_backward_ == 1) stopLoudRewind(3);
  }
  if (g_loudRewindStep == 0) return 0;

  rewind_step_ = std::min(rewind_step_, kRewindStepCount - 1);
  const int distance = GetRewindStepDistance(g_rewindSteps, kRewindStepCount, &rewind_step_);
  if (advance && rewind_step_ + 1 < kRewindStepCount) ++rewind_step_;
  g_loudRewindStep = static_cast<int>(rewind_step_) + 1;
  return distance;
}

int loudRewindStep(int event, int, cBookBase* reader)
{
  if (!reader) return 0;
  if (event == 0 || event == 1) {
    g_loudRewindStep = 1;
    reader->rewind_step_ = 0;
    reader->rewind_next_step_ = book_clock_now_seconds();
    reader->rewind_backward_ = event;
  } else {
    if (event == 4) reader->stopLoudRewind(3);
    const int key = kbd_held_key();
    if (key != eScanJoystickLeft && key != eScanJoystickRight) reader->stopLoudRewind(0);
    if (g_loudRewindStep == 0) return 0;
  }

  const int64_t now = book_clock_now_seconds();
  if (now < reader->rewind_next_step_) return 0;
  reader->rewind_next_step_ = now + 1;

  const int distance = reader->calcRewindDistance(event == 3);
  // The opposite key may have ended the rewind just now: then there is no step to make.
  if (distance == 0) return 0;
  return reader->rewind_backward_ == 0 ? distance : -distance - kBackwardExtraMs;
}
