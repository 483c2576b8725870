/*
 * Makes a long conversion audible through a sound loop that lives as long as one heap-allocated
 * operation. The opaque handle is that operation: starting allocates it and launches the loop, the
 * progress call feeds it percentages, and stopping deletes it. The keyboard check stands apart,
 * takes no handle and only looks at the pending key.
 */
#include "app/longop/longop.h"

#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"

#include <atomic>
#include <new>

namespace {

struct cLongOperation {
  SoundLoopThread loop{[](unsigned percent, unsigned total) { LongOperationSayPercent(percent, total); },
                       "/Internal Card/sounds"};
  int method = eProgressCallback;
  std::atomic<int> percent{0};
};

}  // namespace

void* LongOperationStart(void*)
{
  // A failed allocation gives a null handle, which the progress and stop calls accept.
  auto* operation = new (std::nothrow) cLongOperation;
  if (!operation) return nullptr;
  // Out-of-range settings wrap round the three methods.
  operation->method = cSettingsRuntime::getInstance(true)->longOperMethod(0);
  operation->loop.setMethod(operation->method);
  operation->loop.start();
  return operation;
}

int LongOperationCb(void* handle, unsigned position, unsigned maximum)
{
  auto* operation = static_cast<cLongOperation*>(handle);
  if (!operation) return 0;
  // 3 of 4 gives 300 / 4 = 75, and 250 of 200 gives 125, as nothing caps the result.
  const unsigned percent = maximum == 0 ? position : unsigned(position * 100u) / maximum;
  // A repeated percentage ends here, so the loop hears only of changes.
  if (int(percent) == operation->percent) return 0;
  operation->percent = int(percent);
  operation->loop.setPercent(int(percent));
  return 0;
}

void LongOperationStop(void* handle) { delete static_cast<cLongOperation*>(handle); }

int CheckKeyboardBreak(int kind)
{
  const int key = kbd_pending_key();
  if (kind == 0 || kind == 5) return 0;
  bool cancels = key == eScanStop || key == eScanForceStop;
  // Kinds other than 0, 2, 3 and 5 react to the two stop keys alone.
  if (kind == 2 || kind == 3) cancels = cancels || key == eScanJoystickLeft || key == eScanJoystickRight;
  if (kind == 3) cancels = cancels || key == eScanPlay;
  return cancels ? 1 : 0;
}

void LongOperationSayPercent(unsigned percent, unsigned divisor)
{
  cComplexPhrase phrase(0);
  phrase.appendPercent(percent, divisor);
  phrase.flush(eSoundProfileNarrator);
}

int long_operation_method(void* handle) { return static_cast<cLongOperation*>(handle)->method; }

int long_operation_percent(void* handle) { return static_cast<cLongOperation*>(handle)->percent; }
