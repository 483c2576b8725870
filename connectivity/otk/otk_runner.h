// The factory test's list of step tests and how the operator walks it: each step is spoken and
// run; a failed one may be repeated with Play; after each passed step the next key repeats it
// (Play), goes back (JoystickUp) or on (JoystickDown, any other key, or none), or stops the run.
#pragma once

#include <functional>
#include <vector>

// A step procedure: 1 passed, 0 failed.
using OtkProcedure = std::function<int()>;

struct OtkTestEntry {
  const char* msgid;       // said before the step runs
  OtkProcedure procedure;
  bool needsBluetooth;     // skipped on boards without the Bluetooth module and NFC reader
};

// Says the message and runs the procedure; after a failure says "MSGID_OTK_FAILED" and waits up
// to 60 s for Play (run again) or Stop (give up); other keys say it again and restart the wait.
// True when the procedure passed; false, with "MSGID_CANCELLED_1" said, when given up.
bool OtkRunTest(const OtkProcedure& procedure, const char* msgid);

// Walks the list from its first entry on a board of `boardKind`: 1 when its end was passed,
// 0 when a failed step was given up or Stop (or a player event) came after a step.
int otkRunTestList(const std::vector<OtkTestEntry>& list, int boardKind);
