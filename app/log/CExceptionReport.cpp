/*
 * Turns a fatal signal into a text report in the logs folder, a line in the program log and a
 * short note for the next start. install() prepares everything in advance: paths, build number,
 * the unwinder, a separate signal stack and the handlers. On a fault onFatalSignal builds a
 * record, passes it to the filter, which writes the file, and then leaves the log line and the
 * note before the process dies by the signal. The writers share the fixed buffers of g_state, so
 * one report is written at a time, guarded by the busy flag. The fault note can also be left and
 * collected by ordinary code.
 */
#include "app/log/CExceptionReport.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/crash_proc.h"
#include "app/log/log_paths.h"
#include "app/text/cu_convert.h"
#include "app/win32any/io_path.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/systime.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// The position in this list is also the index into the saved previous actions, used by both
// install and uninstall.
constexpr int kSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT};
constexpr int kMaxFrames = 100;
constexpr const char kRule[] = "========================\r\n";

// Everything the handler uses is here, allocated before any crash.
struct sCrashState {
  // Claimed by an atomic exchange; 1 means a report is being written and the shared buffers are
  // taken.
  std::atomic<int> busy{0};
  // Thread id of the report's writer, 0 when there is none. It lets a fault inside the report code
  // itself skip the wait, which would otherwise be a wait for its own thread.
  std::atomic<long> busyOwner{0};
  // Set in onTerminate before the abort, so that the SIGABRT handler can tell an uncaught
  // exception from a plain abort.
  std::atomic<bool> thrown{false};
  long mainThread = 0;
  // Besides being printed, its change tells onFatalSignal whether a report was really begun.
  unsigned reportNumber = 0;
  bool registered = false;
  char logsHost[1024] = {};
  // Empty when the path could not be resolved or is too long; writeNote then does nothing.
  char noteHost[1024] = {};
  wchar_t buildNumber[256] = {};
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] = {};
  std::terminate_handler previousTerminate = nullptr;
  CrashMaps maps;
  // While false, the stack writers print bare addresses or "unknown", since maps holds nothing
  // usable.
  bool mapsRead = false;
  void* frames[kMaxFrames] = {};
  int frameCount = 0;
  // Shared by the logs listing and the thread list. The second overwrites the first, so one must
  // be finished before the other is read.
  CrashDirEntry entries[512];
  ThrLedgerEntry ledger[256];
  cCrashText line;
  cCrashText info;
  cCrashChars path;
  cCrashChars upTime;
  cCrashChars exceptionLine;
  cCrashChars note;
  char logName[260] = {};
  // One byte more than readlink may fill, because readlink does not terminate its result.
  char modulePath[261] = {};
  // Stack for the handler, needed when the ordinary one has overflowed and has no room left for a
  // call.
  alignas(16) char stack[64 * 1024];
};

sCrashState g_state;

// The kernel's thread id, the same number that names the thread's entry under /proc/self/task;
// writeThreads relies on that to recognise its own thread.
long currentThread()
{
  return static_cast<long>(::syscall(SYS_gettid));
}

// Writes the line as UTF-16LE without a byte-order mark and empties it.
void emit(int fd, cCrashText& line)
{
  // The size is even and bytes are added in pairs, so the buffer is full exactly after a complete
  // unit: 256 units per write. Of each element the low 16 bits are written, low byte first, so
  // 0x0416 becomes 16 04.
  char bytes[512];
  size_t filled = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto unit = static_cast<uint32_t>(line.data()[i]);
    bytes[filled++] = static_cast<char>(unit & 0xFF);
    bytes[filled++] = static_cast<char>((unit >> 8) & 0xFF);
    if (filled == sizeof bytes) {
      crash_write_all(fd, bytes, filled);
      filled = 0;
    }
  }
  crash_write_all(fd, bytes, filled);
  line.clear();
}

// The one line buffer of the report. Calls append to it until emit writes it out and empties it,
// so text left without an emit would run into the next line.
cCrashText& line()
{
  return g_state.line;
}

void writeModules(int fd)
{
  // A failure here is written into the report and does not end it. The result is kept in mapsRead,
  // which both stack writers consult, so this has to run before them.
  const int error = crash_read_maps(g_state.maps);
  g_state.mapsRead = error == 0;
  if (!g_state.mapsRead) {
    line().cp1251("Module32First returned system error ").signedDec(win32_error_from_errno(error)).cp1251("\r\n");
    emit(fd, line());
    return;
  }
  line().cp1251(kRule).cp1251("Dump modules:\r\n");
  emit(fd, line());
  for (size_t i = 0; i < g_state.maps.moduleCount; ++i) {
    const CrashModule& module = g_state.maps.modules[i];
    line().cp1251("0x").hex(module.base, 8, false).cp1251("-0x").hex(module.end, 8, false).cp1251(" ");
    line().utf8(crash_module_name(module)).cp1251("\r\n");
    emit(fd, line());
  }
}

void writeFaultingStack(int fd, const char* programName)
{
  for (int i = 0; i < g_state.frameCount; ++i) {
    const auto address = reinterpret_cast<uint64_t>(g_state.frames[i]);
    // A region with a negative module index is mapped but belongs to no listed module, and the
    // program's own name is printed for it. An address in no region gets no name at all.
    const CrashRegion* region = g_state.mapsRead ? crash_find_region(g_state.maps, address) : nullptr;
    line().cp1251("Stack address:  ").hex(address, 8, true);
    if (region != nullptr) {
      line().cp1251(" (");
      if (region->module >= 0) {
        line().utf8(crash_module_name(g_state.maps.modules[region->module]));
      } else {
        line().utf8(programName);
      }
      line().cp1251(")");
    }
    line().cp1251("\r\n");
    emit(fd, line());
  }
}

void writeLogsListing(int fd)
{
  line().cp1251(kRule).cp1251("List of LOG directory at exception time: \r\n");
  emit(fd, line());
  // The report file has already been created at this point, so it can appear in its own listing.
  // At most as many names as the entries array holds are returned.
  const CrashDirResult listing = crash_read_dir(g_state.logsHost, g_state.entries, std::size(g_state.entries));
  if (listing.openError != 0) {
    line().cp1251("FindFirstFile returned system error ").signedDec(win32_error_from_errno(listing.openError));
    emit(fd, line().cp1251("\r\n"));
    return;
  }
  for (size_t i = 0; i < listing.count; ++i) {
    line().cp1251(g_state.entries[i].folder ? "Dir: " : "File: ").utf8(g_state.entries[i].name).cp1251("\r\n");
    emit(fd, line());
  }
  // Reading may fail halfway: the names obtained so far are printed first and the error after
  // them.
  if (listing.readError != 0) {
    line().cp1251("FindNextFile returned system error ").signedDec(win32_error_from_errno(listing.readError));
    emit(fd, line().cp1251("\r\n"));
  }
}

void writeOwnStack(int fd)
{
  line().cp1251("Dump stack:\r\n");
  emit(fd, line());
  for (int i = 0; i < g_state.frameCount; ++i) {
    const auto address = reinterpret_cast<uint64_t>(g_state.frames[i]);
    // Uses the same captured frames as writeFaultingStack but looks for a module and not a region,
    // so an address outside the modules shows as "unknown".
    const CrashModule* module = g_state.mapsRead ? crash_find_module(g_state.maps, address) : nullptr;
    line().cp1251("return addr: 0x").hex(address, 8, true).cp1251(" <");
    if (module != nullptr) {
      line().utf8(crash_module_name(*module));
    } else {
      line().cp1251("unknown");
    }
    emit(fd, line().cp1251(">\r\n"));
  }
}

// Stops at the first character that is not a digit, so "1234" gives 1234 and a text without
// leading digits gives 0. Overflow is not checked; the input is a thread id from /proc.
uint64_t parseDecimal(const char* text)
{
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
  return value;
}

// The registered threads with where they were started; they name the ids listed above.
void writeLedger(int fd)
{
  // Copies no more entries than the array holds. With nothing registered the section is left out
  // together with its heading.
  const size_t count = ThrLedgerSnapshot(g_state.ledger, std::size(g_state.ledger));
  if (count == 0) return;
  line().cp1251(kRule).cp1251("Registered threads:\r\n");
  emit(fd, line());
  for (size_t i = 0; i < count; ++i) {
    const ThrLedgerEntry& entry = g_state.ledger[i];
    line().cp1251("ID=0x").hex(entry.threadId, 8, false).cp1251(" ").cp1251(entry.name);
    line().cp1251(" started at ").cp1251(entry.source).cp1251("(").signedDec(entry.line).cp1251(")");
    emit(fd, line().cp1251(entry.alive ? " running\r\n" : " ended\r\n"));
  }
}

void writeThreads(int fd)
{
  // The kernel lists each thread of the process here as a directory named by its id. This reuses
  // the entries array, so the logs listing must have been written already.
  const CrashDirResult tasks = crash_read_dir("/proc/self/task", g_state.entries, std::size(g_state.entries));
  if (tasks.openError != 0) {
    emit(fd, line().cp1251("ERROR: CreateToolhelp32Snapshot failed!\n"));
    return;
  }
  if (tasks.count == 0) {
    line().cp1251("Thread32First returned system error ").signedDec(ERROR_NO_MORE_FILES);
    emit(fd, line().cp1251("\r\n"));
    return;
  }
  line().cp1251(kRule).cp1251("Dump threads:\r\n").cp1251(kRule);
  emit(fd, line());
  const uint64_t self = static_cast<uint64_t>(currentThread());
  for (size_t i = 0; i < tasks.count; ++i) {
    const char* name = g_state.entries[i].name;
    const uint64_t id = parseDecimal(name);
    line().cp1251("ID=0x").hex(id, 8, false).cp1251(" prio ").signedDec(crash_thread_priority(name));
    emit(fd, line().cp1251("\r\n"));
    // The captured frames belong to the faulting thread, which is the one running this code.
    if (id == self) {
      writeOwnStack(fd);
    } else {
      // Another thread's stack cannot be read from inside this one's fault.
      line().cp1251("GetThreadCallStack returned system error ").signedDec(ERROR_NOT_SUPPORTED);
      emit(fd, line().cp1251(", cannot dump stack\r\n"));
    }
    emit(fd, line().cp1251("\r\n"));
  }
  writeLedger(fd);
}

void writeReport(int fd, const CrashRecord& record, const SYSTEMTIME& now, const cCrashText& info,
                 const char* programName)
{
  MyLoggerBase::instance().flushForCrash();
  line().cp1251("Date ").dec(now.wDay, 2).cp1251(":").dec(now.wMonth, 2).cp1251(":").dec(now.wYear, 4);
  line().cp1251(". Time ").dec(now.wHour, 2).cp1251(":").dec(now.wMinute, 2).cp1251(". Number: #");
  // The number is printed before it is raised, so the first report is #0. Raising it this early
  // means that a report broken off later still counts as written.
  emit(fd, line().dec(g_state.reportNumber++).cp1251(" \r\n"));
  line().cp1251("Additional info: ").wide(info.data(), info.size());
  emit(fd, line());
  emit(fd, line().cp1251("\r\n").cp1251(kRule));
  emit(fd, line().cp1251("cab_ver: ").wide(g_state.buildNumber).cp1251("\n"));
  line().cp1251("Exception code: ").hex(record.code, 8, true).cp1251(" address ").hex(record.address, 8, true);
  line().cp1251(" ");
  crash_describe_exception(line(), record);
  emit(fd, line().cp1251("\r\n"));
  line().cp1251("Exception thread ID: 0x").hex(static_cast<uint64_t>(currentThread()), 8, true).cp1251("\r\n");
  emit(fd, line().cp1251("Main thread ID: 0x").hex(static_cast<uint64_t>(g_state.mainThread), 8, true).cp1251("\r\n\r\n"));
  emit(fd, line().cp1251("Last Exception Call Stack:\r\n"));
  // Reads the memory map that the stack sections below use to name addresses, so it comes first.
  writeModules(fd);
  writeFaultingStack(fd, programName);
  emit(fd, line().cp1251(kRule).cp1251("Local Variables And Parameters\r\n"));
  writeLogsListing(fd);
  writeThreads(fd);
  emit(fd, line().cp1251(kRule).cp1251("\r\n"));
}

void writeCrashFile(const CrashRecord& record)
{
  // Taken before anything else; the handler's own calls are therefore among the frames, and those
  // beyond kMaxFrames are dropped.
  g_state.frameCount = ::backtrace(g_state.frames, kMaxFrames);
  char* const modulePath = g_state.modulePath;
  const ssize_t length = ::readlink("/proc/self/exe", modulePath, sizeof g_state.modulePath - 1);
  // This and the early returns below leave the report number unchanged, so the fault note will not
  // mention a report.
  if (length <= 0) return;
  modulePath[length] = '\0';
  const char* slash = std::strrchr(modulePath, '/');
  if (slash == nullptr) return;
  // Points into the modulePath buffer, which must stay untouched until the report is complete.
  const char* programName = slash + 1;
  if (::mkdir(g_state.logsHost, 0755) != 0 && errno != EEXIST) return;

  SYSTEMTIME now;
  GetLocalTime(&now);
  cCrashChars& path = g_state.path;
  path.clear();
  path.text(g_state.logsHost).text("/").text(programName).text("_").text(CExceptionReport::kVersion);
  // Builds day-month_hour-minute-second: 25 December, 14:30:15 ends in "_[25-12_14-30-15].txt".
  // The colon of ordinary times is avoided here.
  path.text("_[").dec(now.wDay, 2).text("-").dec(now.wMonth, 2).text("_").dec(now.wHour, 2).text("-");
  path.dec(now.wMinute, 2).text("-").dec(now.wSecond, 2).text("].txt");
  // The name is exact to the second, so two reports within one second share a file, and O_APPEND
  // keeps the first. O_DSYNC makes each write reach the storage before it returns, so what was
  // written survives if the process dies in the middle.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
  if (fd < 0) return;

  cCrashText& info = g_state.info;
  info.clear();
  // The logger copies the name into the fixed buffer; without an open log the report says so
  // instead.
  if (MyLoggerBase::instance().currentFileNameForCrash(g_state.logName, sizeof g_state.logName)) {
    info.cp1251("LOG file opened: ").cp1251(g_state.logName).cp1251("\r\n");
  } else {
    info.cp1251("No LOG file open.\r\n");
  }
  info.cp1251("Internal app version: ").cp1251(CExceptionReport::kVersion).cp1251("\r\n");
  cCrashChars& upTime = g_state.upTime;
  upTime.clear();
  crash_uptime_text(GetTickCount(), upTime);
  info.cp1251("System Up Time: ").cp1251(upTime.c_str()).cp1251("\r\n");
  writeReport(fd, record, now, info, programName);
  ::close(fd);
}

// The file part of the report's path.
const char* reportName()
{
  // Valid only once writeCrashFile has built the path. The result points into that buffer, so it
  // changes with the next report.
  const char* slash = std::strrchr(g_state.path.c_str(), '/');
  return slash != nullptr ? slash + 1 : g_state.path.c_str();
}

void writeNote(const char* text, size_t size)
{
  if (g_state.noteHost[0] == '\0') return;
  // Truncates, so the newest fault replaces an older note that was never collected.
  const int fd = ::open(g_state.noteHost, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  crash_write_all(fd, text, size);
  ::close(fd);
}

// What the device's guard does with an exception in the cycle, as far as a signal handler may:
// the exception line in the log, and the note that has the next start say it restarted after a
// fault (the restart itself is the starter's, after this process has died by the signal).
void noteFatalSignal(int signal, uint64_t address, bool reported)
{
  cCrashChars& line = g_state.exceptionLine;
  line.clear();
  line.text("RunMainCycleWithSeh: Exception ExceptionCode=0x").hex(static_cast<unsigned>(signal), 8);
  line.text(" ExceptionAddress=0x").hex(address, 8);
  // Written whatever the threshold (level 0): at the default threshold an error line would be
  // dropped, and a crash would leave no trace in the program log.
  MyLoggerBase::instance().writeLineForCrash(0, line.c_str());
  cCrashChars& note = g_state.note;
  note.clear();
  note.text("signal ").dec(static_cast<unsigned>(signal)).text(" at 0x").hex(address, 8);
  // The report is named only if one was begun during this signal; otherwise the note has just the
  // signal and the address.
  if (reported) note.text(", crash report ").text(reportName());
  note.text("\n");
  writeNote(note.c_str(), note.size());
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
  // The file calls below change errno, which belongs to the interrupted code.
  const int savedErrno = errno;
  const CrashRecord record = crash_record_from_signal(signal, info, context, g_state.thrown.load());
  // A fault on a second thread waits (boundedly) for the first one's report to be written.
  for (int wait = 0; wait < 1000 && g_state.busy.load() != 0 && g_state.busyOwner.load() != currentThread(); ++wait) {
    // 1000 rounds of 10 ms limit the wait to about ten seconds. After that the handler goes on,
    // and the filter returns without a report if the flag is still set.
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  const unsigned reportsBefore = g_state.reportNumber;
  // Its result is 0 in every case, so whether a report was written is judged by the report number.
  CExceptionReport::WheatyUnhandledExceptionFilter(&record);
  noteFatalSignal(signal, record.address, g_state.reportNumber != reportsBefore);
  // The handler was reset on delivery: a fault raised by the hardware happens again on
  // return and ends the process; a sent one is sent again.
  errno = savedErrno;
  // A code of 0 or below means that a process or thread sent the signal, so returning would not
  // make it happen again; the same holds for an abort. The signal is blocked while its handler
  // runs, so the raised one is delivered on return and meets the default action.
  if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) ::raise(signal);
}

void onTerminate()
{
  // terminate can also be called without an exception in flight; then the flag stays false and the
  // abort is treated as an ordinary one.
  if (std::current_exception() != nullptr) g_state.thrown.store(true);
  if (g_state.previousTerminate != nullptr) g_state.previousTerminate();
  // Reached if there was no previous handler or if it returned, so this function never returns.
  std::abort();
}

// Uses strings and conversions that allocate, so it is called from install and not during a crash.
// The text is emptied first, and a missing or empty file leaves it that way.
void readBuildNumber()
{
  g_state.buildNumber[0] = L'\0';
  std::string host;
  if (!io_host_path("/Internal Card\\incr.txt", host)) return;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char bytes[256];
  const ssize_t n = ::read(fd, bytes, 255);
  ::close(fd);
  if (n <= 0) return;
  const std::wstring wide = cu_cp1251_to_unicode(std::string_view(bytes, static_cast<size_t>(n)));
  // At most 255 characters are taken, leaving the last of the 256 places for the terminator.
  const size_t count = std::min(wide.size(), std::size(g_state.buildNumber) - 1);
  std::wmemcpy(g_state.buildNumber, wide.data(), count);
  g_state.buildNumber[count] = L'\0';
}

}  // namespace

// Defined after g_state in this file, so the state exists when the constructor writes to it and
// still exists when the destructor reads it.
CExceptionReport g_exceptionReport;

CExceptionReport::CExceptionReport()
{
  // Records the constructing thread as the main one; for this global that is the thread running
  // the static initialisers.
  g_state.mainThread = currentThread();
}

CExceptionReport::~CExceptionReport()
{
  if (g_state.registered) uninstall();
}

bool CExceptionReport::install()
{
  std::string logsHost;
  // Without a usable logs path nothing is installed. The size test is strict, so that the
  // terminator copied below fits too.
  if (!io_host_path(kLogsFolder, logsHost) || logsHost.size() >= sizeof g_state.logsHost) return false;
  std::memcpy(g_state.logsHost, logsHost.c_str(), logsHost.size() + 1);
  std::string noteHost;
  g_state.noteHost[0] = '\0';
  // The note is optional: if its path fails, the handlers are still installed and noteHost stays
  // empty.
  if (io_host_path(kFaultNoteFile, noteHost) && noteHost.size() < sizeof g_state.noteHost)
    std::memcpy(g_state.noteHost, noteHost.c_str(), noteHost.size() + 1);
  readBuildNumber();
  // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
  void* warmUp[2];
  ::backtrace(warmUp, 2);

  // The main thread's stack may be the one that overflowed: its handler runs on a stack of its own.
  stack_t alternate{};
  // sigaltstack applies to the calling thread alone, so install has to run on the thread whose
  // overflow is to be reported. Other threads take the signal on their own stack.
  alternate.ss_sp = g_state.stack;
  alternate.ss_size = sizeof g_state.stack;
  ::sigaltstack(&alternate, nullptr);

  struct sigaction action{};
  action.sa_sigaction = onFatalSignal;
  // SA_SIGINFO delivers the fault address, SA_ONSTACK selects the stack set above, and
  // SA_RESETHAND restores the default action on delivery, which lets the repeated signal end the
  // process.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  bool all = true;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    // sigaction stands before the && so that it runs for the remaining signals even after one has
    // failed.
    all = ::sigaction(kSignals[i], &action, &g_state.previous[i]) == 0 && all;
  }
  g_state.previousTerminate = std::set_terminate(onTerminate);
  g_state.registered = all;
  return all;
}

// Needs a previous install, which fills in the saved actions and the saved terminate handler. The
// alternate stack stays set.
void CExceptionReport::uninstall()
{
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
  std::set_terminate(g_state.previousTerminate);
  g_state.registered = false;
}

int CExceptionReport::WheatyUnhandledExceptionFilter(const CrashRecord* record)
{
  // A record with the code of a thrown exception gets no file; onFatalSignal still writes the log
  // line and the note for it.
  if (record == nullptr || record->code == kExceptionThrown) return 0;
  // exchange returns the old value, so of two threads arriving together exactly one gets 0 and
  // goes on.
  if (g_state.busy.exchange(1) != 0) return 0;
  g_state.busyOwner.store(currentThread());
  writeCrashFile(*record);
  // The owner is cleared before the flag is released. The other way round, a thread claiming the
  // flag in between could have its id wiped out.
  g_state.busyOwner.store(0);
  g_state.busy.store(0);
  return 0;
}

// For normal code, not for a signal handler, since it allocates. It replaces an existing note. A
// null text leaves just a line end, which takeFaultNote returns as an empty note.
void CExceptionReport::leaveFaultNote(const char* what)
{
  std::string host;
  if (!io_host_path(kFaultNoteFile, host)) return;
  const std::string text = std::string(what != nullptr ? what : "") + "\n";
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  crash_write_all(fd, text.data(), text.size());
  ::close(fd);
}

// Reads the note and deletes it, so it is handed out once. True means that a note existed, even an
// empty one; false means that none could be opened.
bool CExceptionReport::takeFaultNote(std::string& text)
{
  text.clear();
  std::string host;
  if (!io_host_path(kFaultNoteFile, host)) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  // The limit is tested before each read of up to 512 bytes, so the text can end slightly above
  // 4096 after short reads; the rest of a longer note is lost with the file.
  ssize_t n = 0;
  while (text.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(host.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return true;
}
