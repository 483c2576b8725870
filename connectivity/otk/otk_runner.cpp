/*
 * Walks a list of step tests by index, with the operator's keys deciding which entry runs next.
 * Each entry goes through a loop that speaks its message and runs its procedure until it passes or
 * the operator gives up, and giving up ends the whole walk with 0. The index changes only after a
 * passed or skipped entry.
 */
#include "connectivity/otk/otk_runner.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

namespace {

constexpr uint32_t kRepeatWaitMs = 60000;
constexpr int kBluetoothBoardKind = 2;

bool isStopKey(int key) { return key == eScanStop || key == eScanForceStop; }

// After a failure: true when the operator asks for the test again.
bool askRepeat()
{
  SayMessage("MSGID_OTK_FAILED", true);
  uint32_t start = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: start
  // 0xFFFFFFF0 and now 0x10 give 32 ms.
  while (GetTickCount() - start < kRepeatWaitMs) {
    const int key = kbd_get_key(0, false);
    if (key == eScanNone) continue;
    if (key == eScanPlay) return true;
    if (isStopKey(key)) break;
    SayMessage("MSGID_OTK_FAILED", true);
    start = GetTickCount();
  }
  SayMessage("MSGID_CANCELLED_1", true);
  return false;
}

}  // namespace

bool OtkRunTest(const OtkProcedure& procedure, const char* msgid)
{
  for (;;) {
    SayMessage(msgid, true);
    // Only 1 counts as passed; any other answer leads to the repeat question.
    if (procedure() == 1) return true;
    if (!askRepeat()) return false;
  }
}

int otkRunTestList(const std::vector<OtkTestEntry>& list, int boardKind)
{
  size_t current = 0;
  while (current < list.size()) {
    const OtkTestEntry& entry = list[current];
    sdlog_message("OTK test number %u, %s", static_cast<unsigned>(current), entry.msgid);
    // Stepping back onto a skipped entry moves forward again: from entry 1 to a skipped entry 0
    // ends at entry 1.
    if (entry.needsBluetooth && boardKind != kBluetoothBoardKind) {
      sdlog_message("%s: skip OtkTestBt, Bluetooth or NFC hardware is not available", "_TestOtk");
      ++current;
      continue;
    }
    if (!OtkRunTest(entry.procedure, entry.msgid)) return 0;
    const int key = kbd_get_key(0, false);
    if (isStopKey(key)) {
      SayMessage("MSGID_OTK_INTERRUPTED", true);
      return 0;
    }
    if (key == eScanPlay) continue;
    if (key == eScanJoystickUp) {
      if (current == 0)
        BeepSignal(eSignalError);
      else
        --current;
      continue;
    }
    // On the last of 7 entries (index 6) JoystickDown beeps and runs entry 6 again; no key, or an
    // unlisted one, makes the index 7 and ends the walk.
    if (key == eScanJoystickDown && current + 1 == list.size()) {
      BeepSignal(eSignalError);
      continue;
    }
    ++current;
  }
  return 1;
}
