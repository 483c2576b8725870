// Reporting of file failures: the spoken prompt of a result code as far as the caller's
// report mode allows, and the logging of the failed system call with its path. A caller
// relies on a failure being spoken and logged by the time the file operation returns.
#pragma once

#include "app/win32any/io_errors.h"

// Speaks the prompt of a result code (through the sound hooks) when the report mode allows it, then logs the assertion
// line that marks every spoken file error in the log.
void io_say_error(int code, int reportMode);

// Call right after a failed system call: classifies the thread's last error, speaks it as
// the mode allows, stores the code when `code` is given, logs it with the path and the
// function when `log` is set, and returns its class (1 success, 0 soft, -1 error).
int io_report_win32_error(const char* path, int reportMode, int* code, const char* function,
                          bool log);
