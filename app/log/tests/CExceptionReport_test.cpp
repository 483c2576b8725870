/*
 * Crashes forked children in known ways and then checks, from the parent, the files they leave:
 * the crash report, the log, ERROR.LOG and the fault note. A cTempDeviceRoot is made before the
 * fork, so that child and parent work on the same device folder and the parent can read it once
 * the child is dead. crashInChild prepares and runs the child, and crashReports finds and decodes
 * its reports. The remaining tests call the filter, the note functions and the error log in the
 * test process itself.
 */
#include "app/log/CExceptionReport.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_error_log.h"
#include "app/text/cu_convert.h"
#include "platform/thrledger/thrledger.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Taken from the executable's link, because the reports carry the program's file name at the front
// of theirs.
std::string programName()
{
  return fs::read_symlink("/proc/self/exe").filename().string();
}

// The crash reports in the logs folder, decoded from UTF-16LE to UTF-8.
std::vector<std::string> crashReports(const cTempDeviceRoot& root)
{
  std::vector<std::string> reports;
  const std::string folder = root.hostPath("/Internal Card/RUNTIME/LOGS");
  // directory_iterator throws on a missing folder, and a test that expects no report may have
  // none.
  if (!fs::exists(folder)) return reports;
  // The logs folder also holds files such as LOG00001.TXT and ERROR.LOG; the prefix keeps them out
  // of the result.
  const std::string prefix = programName() + "_301.1.4901_[";
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // What follows the prefix looks like "05-17_14-03-59].txt". A wrong form marks the test as
    // failed, but the report is still read and returned.
    EXPECT_TRUE(std::regex_match(name.substr(prefix.size()), std::regex(R"(\d\d-\d\d_\d\d-\d\d-\d\d\]\.txt)"))) << name;
    const std::string bytes = root.readFile("/Internal Card/RUNTIME/LOGS/" + name);
    std::wstring wide;
    // The low byte comes first: 41 00 becomes 0x0041. The casts to unsigned char keep bytes from
    // 0x80 up from being sign-extended into the other half. Stopping at i + 1 drops an odd last
    // byte instead of reading past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    reports.push_back(cu_unicode_to_utf8(wide));
  }
  return reports;
}

// Runs `crash` in a child that has the report installed, a log file open, an ERROR.LOG
// record written and a second registered thread; returns the child's wait status.
int crashInChild(void (*crash)())
{
  // The child leaves this branch only by a signal or by _exit, so it never returns into the test
  // framework and runs the remaining tests a second time.
  const pid_t child = fork();
  if (child == 0) {
    // Keeps the deliberate crashes from leaving core files.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    CExceptionReport::install();
    MyLoggerBase::instance().startFile();
    sdlog_always("child: before the crash");
    // The parent looks for exactly these values in ERROR.LOG: child.cpp:77, child_function and
    // "record 1".
    sdlog_error_log("child_function", "child.cpp", 77, "record %d", 1);
    std::atomic<bool> registered{false};
    // The thread gives the report a second entry to list. It sleeps in pause() and is detached,
    // since nothing will join it. The flag it captures by reference stays valid because the child
    // never returns from this function, and waiting for the flag ensures that the thread is
    // registered before the crash.
    std::thread([&registered] {
      ThrLedgerRegisterThread("child.cpp", 12, "sleeper", 0);
      registered = true;
      pause();
    }).detach();
    while (!registered) std::this_thread::yield();
    crash();
    // Reached only if the crash function returns. The parent then sees a normal exit, and its
    // WIFSIGNALED check fails. _exit skips the exit handlers and static destructors copied from
    // the parent.
    _exit(0);
  }
  int status = 0;
  // Blocks until the child has ended, so its files are complete when the caller reads them.
  waitpid(child, &status, 0);
  return status;
}

void writeThroughNull()
{
  // Both the pointer and its target are volatile, so the compiler can neither assume the null
  // value nor drop the store; the fault happens at run time.
  volatile int* volatile target = nullptr;
  *target = 1;
}

void divideByZero()
{
  // With volatile operands the division can't be folded at compile time and is left to the
  // processor, which raises the signal.
  volatile int one = 1;
  volatile int zero = 0;
  volatile int result = one / zero;
  (void)result;
}

void raiseFpe()
{
  // Sends the signal without an arithmetic fault behind it; the report is expected to describe it
  // like a real division by zero.
  raise(SIGFPE);
}

void callAbort()
{
  std::abort();
}

// On a thread of its own: the test framework catches what the test's own thread throws.
void throwUncaught()
{
  // An exception that leaves a thread's function ends in std::terminate, which aborts the process,
  // so join() doesn't return.
  std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

TEST(CrashReport, ACrashingChildLeavesAReportAndItsErrorLogRecord)
{
#ifdef VOCAMOR_SANITIZED
  // GTEST_SKIP returns from the test, so no child is started in such a build.
  GTEST_SKIP() << "deliberate crashes: under a sanitizer its own report ends the child first";
#endif
  struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* exception;
  };
  // The exception texts are regular expressions, because the code address differs from run to run.
  // The null write has a fixed target, so its sixteen zeros are spelled out.
  const CrashCase cases[] = {
      {"null write", writeThroughNull, SIGSEGV,
       "Exception code: C0000005 address [0-9A-F]{8,} ACCESS_VIOLATION. Writting address at 0x0{16}"},
      {"division by zero", divideByZero, SIGFPE, "Exception code: C0000094 address [0-9A-F]{8,} INT_DIVIDE_BY_ZERO"},
      {"raised SIGFPE", raiseFpe, SIGFPE, "Exception code: C0000094 address [0-9A-F]{8,} INT_DIVIDE_BY_ZERO"},
      {"abort", callAbort, SIGABRT, "Exception code: C0000025 address [0-9A-F]{8,} NONCONTINUABLE_EXCEPTION"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case: numbering restarts at LOG00001.TXT, and the one report found must
    // come from this child.
    cTempDeviceRoot root;
    // The content of this file comes back in the report as "cab_ver: 4711".
    root.writeFile("/Internal Card/incr.txt", "4711");
    const int status = crashInChild(c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    // Writing the report must not swallow the signal: the child still dies of the one that started
    // it.
    EXPECT_EQ(WTERMSIG(status), c.signal);

    const std::vector<std::string> reports = crashReports(root);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0];
    // Each pattern is searched for separately, so a failure names the part that is absent. The
    // list doesn't check the order of the parts; only the first and the last pattern are anchored,
    // with ^ and $.
    const char* const expected[] = {
        R"(^Date \d\d:\d\d:\d{4}\. Time \d\d:\d\d\. Number: #0 \r\n)",
        R"(Additional info: LOG file opened: /Internal Card/RUNTIME/LOGS/LOG00001\.TXT\r\n)",
        R"(Internal app version: 301\.1\.4901\r\nSystem Up Time: \d\d:\d\d:\d\d\.\d{3}\r\n\r\n=+\r\n)",
        R"(cab_ver: 4711\n)",
        c.exception,
        R"(Exception thread ID: 0x[0-9A-F]{8}\r\nMain thread ID: 0x[0-9A-F]{8}\r\n\r\nLast Exception Call Stack:\r\n)",
        R"(Dump modules:\r\n(0x[0-9a-f]{8,}-0x[0-9a-f]{8,} .+\r\n)+)",
        R"(Stack address:  [0-9A-F]{8,} \(.+\)\r\n)",
        R"(Local Variables And Parameters\r\n)",
        R"(List of LOG directory at exception time: \r\nFile: ERROR\.LOG\r\nFile: LOG00001\.TXT\r\n)",
        R"(Dump threads:\r\n=+\r\nID=0x[0-9a-f]{8} prio -?\d+\r\n)",
        R"(Dump stack:\r\nreturn addr: 0x[0-9A-F]{8,} <)",
        R"(GetThreadCallStack returned system error 50, cannot dump stack\r\n)",
        R"(Registered threads:\r\nID=0x[0-9a-f]{8} sleeper started at child\.cpp\(12\) running\r\n)",
        R"(=+\r\n\r\n$)",
    };
    for (const char* pattern : expected) {
      EXPECT_TRUE(std::regex_search(report, std::regex(pattern))) << pattern << "\n" << report;
    }
    EXPECT_NE(report.find(" " + programName() + "\r\n"), std::string::npos) << "the test program's module";

    // The child never flushes the log itself, so its last line would be lost if the crash path
    // left it in the logger's buffer.
    const std::string log = root.readFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT");
    EXPECT_NE(log.find("child: before the crash"), std::string::npos);
    // The device guard's exception line, with the signal for the code, after what was logged.
    char code[16];
    // The log shows the signal number where the exception code stands: SIGSEGV, 11, gives
    // 0x0000000b.
    std::snprintf(code, sizeof code, "0x%8.8x", static_cast<unsigned>(c.signal));
    EXPECT_TRUE(std::regex_search(log, std::regex(std::string(R"(child: before the crash\n(.*\n)*)") +
                                                  R"(\d\d:\d\d:\d\d\.\d{3}  ?\S+ +!  RunMainCycleWithSeh: Exception )" +
                                                  "ExceptionCode=" + code + R"( ExceptionAddress=0x[0-9a-f]{8,}\n$)")))
        << log;
    // The note the next start takes to say that the device restarted after a fault; taken once.
    std::string note;
    // The child left the note and the parent takes it, so it passes from one process to the next
    // through the device folder. It names the signal, the address and the report's file name.
    ASSERT_TRUE(CExceptionReport::takeFaultNote(note));
    EXPECT_TRUE(std::regex_match(note, std::regex("signal " + std::to_string(c.signal) +
                                                  R"( at 0x[0-9a-f]{8,}, crash report )" + programName() +
                                                  R"(_301\.1\.4901_\[.+\]\.txt)")))
        << note;
    EXPECT_FALSE(CExceptionReport::takeFaultNote(note));
    const std::string errorLog = root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG");
    // The record is marked "(main)" because the thread that called fork is the child's main
    // thread. The closing $ requires it to be the last thing in the file, so the crash adds no
    // record of its own.
    EXPECT_TRUE(std::regex_search(
        errorLog, std::regex(R"(FILE:LINE\tchild\.cpp:77\r\nFUNCTION:\tchild_function\r\nTHREAD ID:\t0x[0-9a-f]{8} \(main\)\r\n)"
                             R"(SYSTEM UP TIME\t\d\d:\d\d:\d\d\.\d{3}\r\nSYSTEM TIME:\t\d\d:\d\d:\d\d\.\d{3}\r\n)"
                             R"(MESSAGE:\trecord 1\r\nSTACK:(\r\n0x[0-9A-F]{8,})+\r\n\r\n$)")))
        << errorLog;
  }
}

// The child dies of SIGABRT as in the abort case above, but here the abort comes from an exception
// nobody caught, and that must be told apart: no report is written, only the note.
TEST(CrashReport, AnUncaughtThrowLeavesNoReport)
{
  cTempDeviceRoot root;
  const int status = crashInChild(throwUncaught);
  ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(crashReports(root).empty());
  // Still a fault that ended the program: the next start says so, without a report to name.
  std::string note;
  ASSERT_TRUE(CExceptionReport::takeFaultNote(note));
  // regex_match covers the whole note, so a report name after the address would fail.
  EXPECT_TRUE(std::regex_match(note, std::regex(R"(signal 6 at 0x[0-9a-f]{8,})"))) << note;
}

TEST(CrashReport, AFaultTheProgramSurvivesLeavesItsNoteForTheNextStart)
{
  cTempDeviceRoot root;
  // A value that must disappear: a take that finds no note returns false and also empties the
  // string.
  std::string note = "unchanged";
  EXPECT_FALSE(CExceptionReport::takeFaultNote(note));
  EXPECT_EQ(note, "");
  CExceptionReport::leaveFaultNote("exception out of range");
  ASSERT_TRUE(CExceptionReport::takeFaultNote(note));
  EXPECT_EQ(note, "exception out of range");
  // Taking the note deletes its file, which is why it can't be reported twice.
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/fault_restart.txt"));
}

TEST(CrashReport, TheFilterDescribesARecordAndSkipsThrowsAndNothing)
{
  cTempDeviceRoot root;
  ASSERT_TRUE(CExceptionReport::install());
  // The filter is called directly from here on, so describing a record must not depend on the
  // handlers being installed.
  CExceptionReport::uninstall();
  // The filter returns 0 in all three calls of this test, with or without a report, so the test
  // counts the files to tell the outcomes apart.
  EXPECT_EQ(CExceptionReport::WheatyUnhandledExceptionFilter(nullptr), 0);
  const CrashRecord thrown{kExceptionThrown, 0, 0, {}};
  EXPECT_EQ(CExceptionReport::WheatyUnhandledExceptionFilter(&thrown), 0);
  EXPECT_TRUE(crashReports(root).empty());

  // Code, address, parameter count and parameters. The address 0x1000 is printed as 00001000 and
  // the parameter 5 as 0x00000005.
  const CrashRecord breakpoint{0x80000003, 0x1000, 1, {5}};
  EXPECT_EQ(CExceptionReport::WheatyUnhandledExceptionFilter(&breakpoint), 0);
  const std::vector<std::string> reports = crashReports(root);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Exception code: 80000003 address 00001000 BREAKPOINT. Parameter list: 0x00000005\r\n"),
            std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("No LOG file open.\r\n"), std::string::npos);
  // This root has no incr.txt, so the label stands with nothing after it.
  EXPECT_NE(reports[0].find("cab_ver: \n"), std::string::npos);
}

TEST(ErrorLog, RecordsFollowOneSeparatorAndNameTheMainThread)
{
  cTempDeviceRoot root;
  // 10000 characters are more than a record keeps; the checks below expect exactly 8192 of them,
  // followed by the line end.
  sdlog_error_log("first", "a.cpp", 1, "%s", std::string(10000, 'm').c_str());
  // Written from another thread to show that its thread line lacks "(main)". The join makes sure
  // the record is in the file before it is read.
  std::thread([] { sdlog_error_log("second", "b.cpp", 2, "from a worker"); }).join();
  const std::string text = root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG");
  const std::string separator = "==============================\r\n";
  // Only the first record of the run has the separator, and this run may have written before.
  const size_t at = text.find(separator);
  EXPECT_TRUE(at == std::string::npos || at == 0);
  // Searching from 1 passes over a separator at position 0, so a second one anywhere after it is
  // found.
  EXPECT_EQ(text.find(separator, 1), std::string::npos);
  EXPECT_NE(text.find("MESSAGE:\t" + std::string(8192, 'm') + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(8193, 'm')), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(FUNCTION:\tfirst\r\nTHREAD ID:\t0x[0-9a-f]{8} \(main\)\r\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(FUNCTION:\tsecond\r\nTHREAD ID:\t0x[0-9a-f]{8}\r\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(MESSAGE:\tfrom a worker\r\nSTACK:(\r\n0x[0-9A-F]{8,})+\r\n\r\n$)")));
}

}  // namespace
