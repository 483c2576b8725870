// The factory reset: a marker in the runtime folder, then the folder emptied under a progress
// sound, books2.db deleted last and the device switched off. Should the reset be cut short, the
// marker makes the next start finish the wipe (WipeRuntimeFolder, on the start-up road).
#include "app/service/service_actions.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/close_request.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/service/runtime_files.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_case.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "app/win32any/win_handles.h"
#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/win32any/cRecursiveDelete.h"
#include "storage/win32any/cRecursiveScan.h"
#include "storage/win32any/cfinddir.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr char kRuntime[] = "/Internal Card/RUNTIME";
constexpr char kMarker[] = "/Internal Card/RUNTIME/defreset.bin";
constexpr char kMarkerText[] = "sr";
constexpr char kSoundsFolder[] = "/Internal Card/sounds";
constexpr uint32_t kFirstReportMs = 1000;
constexpr uint32_t kErrorPauseMs = 1000;

// Writes the marker. A marker that could not be written whole is removed again: an empty one
// would still make the next start wipe the folder.
bool writeMarker()
{
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, kMarker, int(CREATE_ALWAYS) | IO_OPEN_WRITE, eIoReportSilent) != 1) return false;
  const int written = f_write(file, kMarkerText, sizeof kMarkerText - 1, nullptr);
  if (f_close_status(file, written) == 1) return true;
  service_delete_if_present(kMarker);
  return false;
}

// books2.db and the files SQLite keeps beside it while it is open.
constexpr const char* kDatabaseSuffixes[] = {"", "-wal", "-shm", "-journal"};

std::string databaseFile(const char* suffix) { return std::string(RUNTIME_DB_PATH) + suffix; }

// The delete walker that leaves the open runtime database alone. Only the database itself
// stays: a damaged copy moved aside beside it ("books2.db.bad") goes like everything else.
class cRuntimeEmptier : public cRecursiveDelete {
public:
  cRuntimeEmptier() : cRecursiveDelete(true) {}

  // Items handled by the last run, kept ones included.
  uint64_t treated() const { return getProgressCount() + m_kept; }

protected:
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override
  {
    if (!isOpenDatabase(fullPath)) return cRecursiveDelete::OnFile(relativePath, name, fullPath, size);
    ++m_kept;
    reportProgress(treated());
    return true;
  }

private:
  static bool isOpenDatabase(const std::string& fullPath)
  {
    for (const char* suffix : kDatabaseSuffixes) {
      if (equals_nocase(fullPath, databaseFile(suffix).c_str())) return true;
    }
    return false;
  }

  uint64_t m_kept = 0;
};

// What the delete walker's progress callback is given.
struct sWipeProgress {
  SoundLoopThread* reporter;
  uint64_t total;
};

void onWipeProgress(uint64_t done, intptr_t word1, intptr_t, intptr_t)
{
  const auto* progress = reinterpret_cast<const sWipeProgress*>(word1);
  progress->reporter->setProgress64(std::min(done, progress->total), progress->total);
}

// The outcome of emptying the runtime folder.
struct sWipeResult {
  bool failed;        // the count or the walk failed, or items stayed
  uint64_t treated;   // items the walker handled, kept ones included
  int undeletable;    // items that stayed
};

// Empties the runtime folder but for books2.db, which is still open; the progress reporter is
// told done out of the items counted beforehand.
sWipeResult emptyRuntimeFolder(SoundLoopThread& reporter)
{
  cRecursiveScan counter;
  const bool counted = counter.run(kRuntime, eIoReportSilent, cFindDir::eFilesAndFolders);
  sWipeProgress progress{&reporter, uint64_t(counter.getFileCount()) + counter.getFolderCount()};

  cRuntimeEmptier deleter;
  // Every item that can go goes; the ones that cannot are counted for the report.
  deleter.setContinueOnError(true);
  deleter.setProgressCallback(onWipeProgress, reinterpret_cast<intptr_t>(&progress), 0, 0);
  const bool deleted = deleter.Delete(kRuntime, false, eIoReportSilent);
  const int undeletable = deleter.getFailureCount();
  return {!counted || !deleted || undeletable > 0, deleter.treated(), undeletable};
}

// "Records treated" with the count and, when items stayed, the word for errors in the form
// the count asks for (none for the many-form).
void sayWipeReport(const sWipeResult& result)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_RECORDS_TREATED");
  phrase.appendNumber(static_cast<int>(std::min<uint64_t>(result.treated, INT32_MAX)), 0);
  if (result.undeletable > 0) {
    phrase.appendPause();
    switch (AloudPluralForm(uint64_t(result.undeletable))) {
      case 0: phrase.appendMessage("MSGID_ERROR"); break;
      case 1: phrase.appendMessage("MSGID_ERROR_2"); break;
      default: break;
    }
  }
  phrase.flush(eSoundProfileNarrator);
}

// Closes the program's connection to books2.db so that the file can go.
void closeRuntimeDatabase()
{
  try {
    cCompexDbWrapper::getInstance()->release();
  } catch (const Kompex::SQLiteException& e) {
    sdlog_error("%s: %s", "DoFactoryReset", e.GetReport().c_str());
  }
}

// Deletes books2.db (a read-only one after its attributes were cleared), what SQLite may have
// left beside it, and the emptied runtime folder; failures are logged only.
void removeDatabaseAndFolder()
{
  if (!win_delete_file_a(RUNTIME_DB_PATH)) {
    const bool retried = GetLastError() == ERROR_ACCESS_DENIED && win_set_normal_attributes_a(RUNTIME_DB_PATH) &&
                         win_delete_file_a(RUNTIME_DB_PATH);
    if (!retried) io_report_win32_error(RUNTIME_DB_PATH, eIoReportSilent, nullptr, "DeleteFileA", true);
  }
  // A connection that could not close cleanly leaves its write-ahead log and index beside the
  // file, and the folder would stay.
  for (const char* suffix : kDatabaseSuffixes) {
    if (*suffix != '\0') service_delete_if_present(databaseFile(suffix).c_str());
  }
  if (!win_remove_directory_a(kRuntime)) io_report_win32_error(kRuntime, eIoReportSilent, nullptr, "RemoveDirectoryA", true);
}

}  // namespace

bool WipeRuntimeFolder()
{
  MyLoggerBase::instance().close();
  if (service_path_missing(kRuntime)) return true;
  cRecursiveDelete deleter(true);
  // What can go goes even when one item cannot: the next start rebuilds the rest.
  deleter.setContinueOnError(true);
  return deleter.Delete(kRuntime, true, eIoReportSilent);
}

int DoFactoryReset()
{
  if (writeMarker()) {
    SoundLoopThread reporter(nullptr, kSoundsFolder);
    reporter.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
    reporter.setFirstInterval(kFirstReportMs);
    reporter.setPercent(0);
    reporter.start();
    MyLoggerBase::instance().close();

    const sWipeResult result = emptyRuntimeFolder(reporter);

    reporter.setPercent(100);
    reporter.stop();
    if (result.failed) {
      PlaySignal(eSignalError, 0, nullptr);
      Sleep(kErrorPauseMs);
    }
    sayWipeReport(result);

    cSettingsRuntime::getInstance(true)->flush();
    closeRuntimeDatabase();
    removeDatabaseAndFolder();
    cBoardCtl::getInstance(true).powerOff();
  }
  // Only when the marker could not be written, or the board did not switch off.
  AloudError();
  return 1;
}

bool FactoryResetAction(int, void*)
{
  cComplexPhrase question(ePhraseKeyStandard);
  question.appendMessage("MSGID_WILLBE");
  question.appendMessage("MSGID_FACTORY_RESET");
  question.appendPause();
  question.appendMessage("MSGID_SYSTEM_SHTDN");
  question.appendPause();
  question.appendMessage("MSGID_CONFIRM_PLEASE");
  question.flush(eSoundProfileNarrator);
  if (!WaitConfirm()) return true;
  DoFactoryReset();
  AloudDone();
  eCloseAppCmd = eCloseAppCmdRestart;
  return false;
}
