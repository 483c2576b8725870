// Fatal signals seen as the device's structured exceptions: the exception record a signal
// stands for, the texts that describe exception codes, and the system up-time text that the
// crash report and ERROR.LOG share. Nothing here allocates: a signal handler calls it.
#pragma once

#include "app/log/cCrashText.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

// Exception codes the program names.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionNoncontinuable = 0xC0000025;
// The code of an exception raised by a throw statement; never reported.
constexpr uint32_t kExceptionThrown = 0xE06D7363;

// One exception as the report's filter sees it.
struct CrashRecord {
  uint32_t code;
  uint64_t address;          // the faulting instruction
  size_t parameterCount;     // 0..15
  uint64_t parameters[15];
};

// The record a fatal signal stands for. `thrown` tells that SIGABRT came from an exception
// that no handler caught, which the device treats as the program's own throw.
CrashRecord crash_record_from_signal(int signal, const siginfo_t* info, const void* context, bool thrown);

// Appends the description of the exception: its name, the access detail of an access
// violation, or the parameter list.
void crash_describe_exception(cCrashText& out, const CrashRecord& record);

// Appends the up time as "hh:mm:ss.mmm", from one day on prefixed by the day count and the
// Russian word for days (Windows-1251).
void crash_uptime_text(uint32_t tickMs, cCrashChars& out);
