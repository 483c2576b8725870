/*
 * Turns a fatal signal into an exception record, and such a record into readable text.
 * crash_record_from_signal derives the code from the signal and its cause, the address from the
 * saved registers, and access parameters for a SIGSEGV that the kernel raised;
 * crash_describe_exception then picks its wording from the code and the number of parameters. The
 * uptime text is separate and depends only on the tick count passed in. No state is kept between
 * calls, and text goes into the caller's fixed-size builders.
 */
#include "app/log/crash_exception.h"

#include <ucontext.h>

namespace {

struct ExceptionName {
  uint32_t code;
  const char* text;
};

// The access violation has no entry because crash_describe_exception words that code itself and
// looks up only the others.
constexpr ExceptionName kNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
    {kExceptionThrown,
     "C++ runtime exception raised by a throw statement; catch it where it is thrown"},
};

const char* exceptionName(uint32_t code)
{
  for (const ExceptionName& name : kNames) {
    if (name.code == code) return name.text;
  }
  return "Unknown exception";
}

const char* violationKind(uint64_t kind)
{
  switch (kind) {
    case 0: return "Reading address";
    case 1: return "Writting address";
    case 8: return "DEP violation";
    default: return "Unknown violation";
  }
}

uint64_t instructionAddress(const siginfo_t* info, const void* context)
{
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc != nullptr) return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (uc != nullptr) return uc->uc_mcontext.pc;
#elif defined(__arm__)
  if (uc != nullptr) return uc->uc_mcontext.arm_pc;
#else
  (void)uc;
#endif
  // Reached without a context or on another processor: the signal's own address stands in, or 0
  // when there is no signal information.
  return reinterpret_cast<uint64_t>(info != nullptr ? info->si_addr : nullptr);
}

// 0 read, 1 write, 8 execution of a non-executable page, as the device's record gives them;
// 2 where the host does not tell.
uint64_t accessKind(const void* context)
{
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return 2;
  const auto error = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
  // In the x86 page-fault error code bit 4 marks an instruction fetch and bit 1 a write. The fetch
  // is tested first, since otherwise it would pass as a read.
  if ((error & 0x10) != 0) return 8;
  return (error & 0x2) != 0 ? 1 : 0;
#else
  (void)context;
  return 2;
#endif
}

uint32_t codeOf(int signal, int cause, bool thrown)
{
  switch (signal) {
    case SIGSEGV: return kExceptionAccessViolation;
    case SIGFPE:
      switch (cause) {
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        // Takes integer division by zero and also any cause not listed, such as that of a SIGFPE
        // sent by raise.
        default: return kExceptionIntDivideByZero;
      }
    case SIGILL:
      return cause == ILL_PRVOPC || cause == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGBUS: return cause == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    // Only here does the thrown flag count: an uncaught C++ exception and a plain abort both
    // arrive as SIGABRT, and the signal alone cannot tell them apart.
    case SIGABRT: return thrown ? kExceptionThrown : kExceptionNoncontinuable;
    default: return 0;
  }
}

// Picks one of three word forms by the last digits: 1, 21 and 101 take the first, 2 to 4 and 22
// the second, and 0, 5, 11 to 14 and 111 the third.
const char* dayWord(uint64_t days)
{
  const uint64_t lastTwo = days % 100;
  const uint64_t last = days % 10;
  if (last == 1 && lastTwo != 11) return "\xE4\xE5\xED\xFC";
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return "\xE4\xED\xFF";
  return "\xE4\xED\xE5\xE9";
}

}  // namespace

CrashRecord crash_record_from_signal(int signal, const siginfo_t* info, const void* context, bool thrown)
{
  CrashRecord record{};
  const int cause = info != nullptr ? info->si_code : 0;
  record.code = codeOf(signal, cause, thrown);
  record.address = instructionAddress(info, context);
  // A fault the hardware raised carries its access; one sent by kill or raise has none.
  if (signal == SIGSEGV && info != nullptr && cause > 0) {
    record.parameterCount = 2;
    record.parameters[0] = accessKind(context);
    record.parameters[1] = reinterpret_cast<uint64_t>(info->si_addr);
  }
  return record;
}

void crash_describe_exception(cCrashText& out, const CrashRecord& record)
{
  if (record.code == kExceptionAccessViolation) {
    if (record.parameterCount == 2) {
      out.cp1251("ACCESS_VIOLATION. ").cp1251(violationKind(record.parameters[0])).cp1251(" at 0x");
      out.hex(record.parameters[1], sizeof(void*) * 2, true);
      return;
    }
    out.cp1251("ACCESS_VIOLATION (Number of parameters is invalid)");
  } else {
    out.cp1251(exceptionName(record.code));
  }
  // A SIGSEGV sent by kill has no parameters, so its text ends here without a list.
  if (record.parameterCount < 1 || record.parameterCount > 15) return;
  out.cp1251(". Parameter list: ");
  for (size_t i = 0; i < record.parameterCount; ++i) {
    if (i > 0) out.cp1251(", ");
    out.cp1251("0x").hex(record.parameters[i], 8, false);
  }
}

void crash_uptime_text(uint32_t tickMs, cCrashChars& out)
{
  // 90061001 ms is 90061 s, which gives 1 day and then 01:01:01.001. The 32-bit count reaches at
  // most 49 days; below one day the day part is left out.
  const uint64_t seconds = tickMs / 1000;
  const uint64_t days = seconds / 86400;
  if (days > 0) out.dec(days).text(" ").text(dayWord(days)).text(" ");
  out.dec(seconds / 3600 % 24, 2).text(":").dec(seconds / 60 % 60, 2).text(":");
  out.dec(seconds % 60, 2).text(".").dec(tickMs % 1000, 3);
}
