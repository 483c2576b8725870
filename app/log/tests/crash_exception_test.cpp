/*
 * Checks the pieces a crash report is built from, without crashing: a signal becomes a
 * CrashRecord, a record becomes its description, and a tick count becomes the uptime text. Each
 * test runs a table of inputs against the expected results, and no files or signal handlers are
 * involved.
 */
#include "app/log/crash_exception.h"

#include "app/text/cu_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The description is built as wide text; it is turned into UTF-8 so the tables can use plain
// string literals.
std::string describe(const CrashRecord& record)
{
  cCrashText text;
  crash_describe_exception(text, record);
  return cu_unicode_to_utf8(text.str());
}

TEST(CrashDescription, NamesCodesAccessKindsAndParameters)
{
  struct DescriptionCase {
    CrashRecord record;
    const char* text;
  };
  // A record holds code, address, parameter count and parameters. An access violation with exactly
  // two parameters is put into words: the first selects the kind, 0 reading, 1 writing, 8 DEP,
  // others unknown, and the second is the address. With another count the parameters are listed as
  // numbers instead.
  const DescriptionCase cases[] = {
      {{0xC0000005, 0, 2, {1, 0x1234}}, "ACCESS_VIOLATION. Writting address at 0x0000000000001234"},
      {{0xC0000005, 0, 2, {0, 0xABCD}}, "ACCESS_VIOLATION. Reading address at 0x000000000000ABCD"},
      {{0xC0000005, 0, 2, {8, 0x10}}, "ACCESS_VIOLATION. DEP violation at 0x0000000000000010"},
      {{0xC0000005, 0, 2, {3, 0x10}}, "ACCESS_VIOLATION. Unknown violation at 0x0000000000000010"},
      {{0xC0000005, 0, 0, {}}, "ACCESS_VIOLATION (Number of parameters is invalid)"},
      {{0xC0000005, 0, 3, {1, 2, 0xFFFFFFFF}},
       "ACCESS_VIOLATION (Number of parameters is invalid). Parameter list: 0x00000001, 0x00000002, 0xffffffff"},
      {{0x80000003, 0, 1, {5}}, "BREAKPOINT. Parameter list: 0x00000005"},
      {{0xC0000094, 0, 0, {}}, "INT_DIVIDE_BY_ZERO"},
      {{0xC00000FD, 0, 0, {}}, "STACK_OVERFLOW"},
      {{0x12345678, 0, 0, {}}, "Unknown exception"},
  };
  for (const DescriptionCase& c : cases) EXPECT_EQ(describe(c.record), c.text);
  EXPECT_NE(describe({kExceptionThrown, 0, 0, {}}).find("throw"), std::string::npos);
}

TEST(CrashDescription, SignalsMapOntoExceptionCodes)
{
  struct SignalCase {
    int signal;
    int cause;
    bool thrown;
    uint32_t code;
    size_t parameters;
  };
  // The cause refines the code: SIGFPE differs for integer division, float division and overflow.
  // SI_TKILL means that the program sent the signal to itself, so SIGSEGV then carries no
  // parameters. For SIGABRT the thrown flag decides between an abort and an uncaught exception.
  const SignalCase cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, 0xC0000005, 2}, {SIGSEGV, SI_TKILL, false, 0xC0000005, 0},
      {SIGFPE, FPE_INTDIV, false, 0xC0000094, 0},   {SIGFPE, SI_TKILL, false, 0xC0000094, 0},
      {SIGFPE, FPE_FLTDIV, false, 0xC000008E, 0},   {SIGFPE, FPE_INTOVF, false, 0xC0000095, 0},
      {SIGILL, ILL_ILLOPC, false, 0xC000001D, 0},   {SIGILL, ILL_PRVOPC, false, 0xC0000096, 0},
      {SIGBUS, BUS_ADRALN, false, 0x80000002, 0},   {SIGBUS, BUS_ADRERR, false, 0xC0000006, 0},
      {SIGABRT, SI_TKILL, false, 0xC0000025, 0},    {SIGABRT, SI_TKILL, true, kExceptionThrown, 0},
  };
  for (const SignalCase& c : cases) {
    siginfo_t info{};
    info.si_signo = c.signal;
    info.si_code = c.cause;
    // Set in every case, but only an access violation with a real cause passes it on, as its
    // second parameter.
    info.si_addr = reinterpret_cast<void*>(0x4000);
    const CrashRecord record = crash_record_from_signal(c.signal, &info, nullptr, c.thrown);
    EXPECT_EQ(record.code, c.code) << c.signal << "/" << c.cause;
    ASSERT_EQ(record.parameterCount, c.parameters);
    if (c.parameters == 2) {
      EXPECT_EQ(record.parameters[1], 0x4000u);
    }
  }
}

TEST(CrashUptime, HoursMinutesSecondsAndRussianDays)
{
  struct UptimeCase {
    uint32_t tick;
    const char* text;  // Windows-1251
  };
  constexpr uint32_t kDay = 86400000;
  // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. Days appear only from the first full one. The word for
  // them has three forms: one for 1 and 21, one for 2 and 22, one for 5 and 11, so 11 doesn't
  // follow its last digit.
  const UptimeCase cases[] = {
      {0, "00:00:00.000"},
      {3723004, "01:02:03.004"},
      {kDay - 1, "23:59:59.999"},
      {kDay, "1 \xE4\xE5\xED\xFC 00:00:00.000"},
      {2 * kDay + 3600000, "2 \xE4\xED\xFF 01:00:00.000"},
      {5 * kDay, "5 \xE4\xED\xE5\xE9 00:00:00.000"},
      {11 * kDay, "11 \xE4\xED\xE5\xE9 00:00:00.000"},
      {21 * kDay, "21 \xE4\xE5\xED\xFC 00:00:00.000"},
      {22 * kDay, "22 \xE4\xED\xFF 00:00:00.000"},
  };
  for (const UptimeCase& c : cases) {
    cCrashChars text;
    crash_uptime_text(c.tick, text);
    EXPECT_STREQ(text.c_str(), c.text) << c.tick;
  }
}

}  // namespace
