// Export of the program logs to the external card: the whole logs folder copied into a new
// numbered folder, the process's modules logged first, and the logs deleted afterwards when the
// user asks. The log is closed for the copy, so the copy holds every line written so far.
#include "app/service/service_actions.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/crash_proc.h"
#include "app/log/log_paths.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/text/cu_convert.h"
#include "app/text/text_format.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/numbered_names.h"
#include "platform/wince/wintypes.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/cRecursiveCopy.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <memory>
#include <string>

namespace {

constexpr char kExternalCard[] = "/External Card";
constexpr size_t kPathBytes = 260;

// Asks whether the logs go, then deletes them; the folder itself stays for the reopened log.
void offerLogDeletion()
{
  if (!AskConfirmWillBe("MSGID_LOG_DELETE")) return;
  for (const char* name : {"%s/profiling.txt", "%s/logrotate.txt"}) {
    delete_file(string_printf(name, kLogsFolder), eIoReportQuietMissing, true);
  }
  cRecursiveDelete deleter(true);
  if (deleter.Delete(kLogsFolder, false, eIoReportQuietMissing))
    AloudDone();
  else
    AloudError();
}

// Copies the logs into `target` with the log closed and says the outcome.
void copyLogs(const std::string& target)
{
  sdlog_message("Log files will be copied into folder %s", target.c_str());
  MyLoggerBase::instance().close();
  PlaySignal(eSignalClick, 0, nullptr);
  cRecursiveCopy copier;
  const bool copied = copier.copyTree(kLogsFolder, target, true);
  PlaySignal(eSignalClick, 0, nullptr);
  if (!copied) {
    AloudError();
    return;
  }
  SayMessageOrSignal("MSGID_RECORDS_TREATED", true);
  AloudNumber(static_cast<int>(copier.getFileCount()), 0);
  AloudDone();
  offerLogDeletion();
}

}  // namespace

void logModuleDump()
{
  sdlog_message("========================");
  sdlog_message("Dump modules:");
  // Too large for the stack: the table holds every mapping of the process.
  const auto maps = std::make_unique<CrashMaps>();
  const int error = crash_read_maps(*maps);
  if (error != 0 || maps->moduleCount == 0) {
    sdlog_message("Module32First returned system error %d", error != 0 ? error : int(ERROR_NO_MORE_FILES));
    return;
  }
  for (size_t i = 0; i < maps->moduleCount; ++i) {
    const CrashModule& module = maps->modules[i];
    // At least eight digits as on the device, all of them where addresses are wider.
    sdlog_message("0x%8.8llx-0x%8.8llx %s", static_cast<unsigned long long>(module.base),
                  static_cast<unsigned long long>(module.end), cu_utf8_to_cp1251(crash_module_name(module)).c_str());
  }
}

bool LogExportAction(int, void*)
{
  if (!is_directory(kLogsFolder)) {
    SayMessageOrSignal("MSGID_NO_LOG_FILES", true);
    return true;
  }
  if (!AskConfirmWillBe("MSGID_LOG_EXPORT")) return true;
  logModuleDump();
  cMedia::_enumMedias(true, true, true, true, true);
  if (!is_directory(kExternalCard)) {
    AloudNoExternalCard();
    return true;
  }
  char target[kPathBytes];
  if (!seek_next_filename(kExternalCard, "LOG%u", "LOG%u", true, target, sizeof target, nullptr)) {
    AloudError();
    return true;
  }
  if (create_dir_tree(target, false, eIoReportAll, true) != 1) return true;
  copyLogs(target);
  // The log keeps its number: a deleted file starts anew.
  MyLoggerBase::instance().open(true);
  return true;
}
