// The crash report: a fatal signal (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT) is seen as the
// device's structured exception, and a UTF-16LE report with the exception, the program's
// version and build number, the modules, the faulting thread's stack, the logs folder and the
// threads is written into "/Internal Card/RUNTIME/LOGS"; then the signal takes its course.
//
// A process cannot safely go on after a fatal signal, so the restart that the device makes of
// an exception in the main cycle is left to whatever started the program (it starts it again
// after a death by a signal). The handler logs the exception line the device's guard logs,
// with the signal number and the faulting address, and leaves a fault note that the next
// start takes (takeFaultNote) to say that the device restarted after a fault.
//
// The global report object only records the main thread when it is built; the handlers are
// registered by install, which the program's start-up calls once the device root is known (a
// crash before that leaves no report, as it would leave nowhere to write one).
#pragma once

#include "app/log/crash_exception.h"

#include <string>

class CExceptionReport {
public:
  // Records the constructing thread as the main thread.
  CExceptionReport();
  // Unregisters the handlers when they were registered.
  ~CExceptionReport();
  CExceptionReport(const CExceptionReport&) = delete;
  CExceptionReport& operator=(const CExceptionReport&) = delete;

  // The program's version as the report names it.
  static constexpr const char kVersion[] = "301.1.4901";

  // Registers the fatal-signal handlers and reads the build number and the logs folder of the
  // current device root; true when every handler was registered.
  static bool install();

  // Restores the handlers that were in place before install.
  static void uninstall();

  // Writes the crash report of one exception (none for a throw statement's exception, for a
  // null record or while another report is being written); always 0, so that the exception
  // goes on to the next handler.
  static int WheatyUnhandledExceptionFilter(const CrashRecord* record);

  // Leaves the fault note for a fault that the program survives long enough to end in order
  // (an exception caught in the main cycle): `what` describes it.
  static void leaveFaultNote(const char* what);

  // Reads and removes the fault note of the current device root: true, with its text, when the
  // last run ended by a fault.
  static bool takeFaultNote(std::string& text);
};
