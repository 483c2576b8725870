/*
 * CheckUpdates runs the action in a fixed order: spoken notice, confirmation, Wi-Fi context and
 * connection, checkUpdate, then clean-up. It hands CheckUpdatesProgress to checkUpdate together
 * with an UpdateProgressRecord on its own stack, which carries the reporting state from call to
 * call within one run. A false return from the progress function is how a key press aborts the
 * download.
 */
#include "app/update/update_online.h"

#include "app/hooks/close_request.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/update/update_download.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"

#include <string>

namespace {

constexpr uint32_t kReportTicks = 100;  // 10 s of 100 ms ticks
// Keeps the tick difference right across a wrap of a 31-bit or 32-bit counter: from 0x7ffffff0 to
// 0x54 the masked difference is 100, so a report is due.
constexpr uint32_t kTickMask = 0x7fffffffu;

// Deletes the downloaded package; a missing one is no failure.
void deletePackage(const std::string& path)
{
  if (path.empty() || win_delete_file_a(path.c_str())) return;
  // Read at once, before another call can replace the error code.
  const DWORD error = GetLastError();
  if (io_error_is_missing(error)) return;
  io_report_win32_error(path.c_str(), eIoReportAll, nullptr, "DeleteFileA", true);
}

}  // namespace

bool CheckUpdatesProgress(uint32_t totalKb, uint32_t receivedKb, void* context)
{
  auto* record = static_cast<UpdateProgressRecord*>(context);
  const uint32_t now = sys_tick_count();
  if (!record->sizeAnnounced) {
    // The size counts as the first report: the first percentage comes 10 s after it.
    record->sizeAnnounced = true;
    record->lastReportTick = now;
    SayMessageOrSignal("MSGID_UPDATE_SIZE", true);
    AloudSizeKb(totalKb);
  } else if (((now - record->lastReportTick) & kTickMask) >= kReportTicks) {
    AloudPercent(receivedKb, totalKb);
    // Uses the tick read before speaking, so time spent on the speech counts towards the next
    // interval.
    record->lastReportTick = now;
  }
  record->lastReceivedKb = receivedKb;
  if (kbd_pending_key() == eScanNone) return true;
  const int key = kbd_take_pending_key();
  return key != eScanStop && key != eScanForceStop;
}

int CheckUpdates()
{
  SayMessageOrSignal("MSGID_SD_NEEDED_FOR_UPD", true);
  if (!AskConfirmWillBe("MSGID_PERFORM_UPDATE")) return 1;

  const BassNetHooks wifi = bass_net_hooks().get();
  const auto pop = [&wifi] {
    if (wifi.wifiContextPop) wifi.wifiContextPop();
  };
  if (wifi.wifiContextPush) wifi.wifiContextPush("CheckUpdates");
  // A missing connect hook skips this step, while a nonzero result ends the action. From the push
  // onwards each return must pop the context.
  if (wifi.wifiConnect && wifi.wifiConnect(1, false, true) != 0) {
    pop();
    return 1;
  }

  std::string path;
  UpdateProgressRecord record;
  const int result = checkUpdate("/External Card", path, CheckUpdatesProgress, &record);
  // Runs whatever the result was; after success the unpacked files are what the installer needs,
  // not the package.
  deletePackage(path);
  wifiDisconnect();
  if (result == 1) {
    eCloseAppCmd = eCloseAppCmdStartup;
    pop();
    return 0;
  }
  pop();
  return 1;
}
