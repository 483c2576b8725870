// The factory-reset road of start-up: a marker left by the reset makes the next start wipe the
// runtime folder under a progress sound and reboot, before anything else reads that folder.
#include "app/main/startup.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/service/service_actions.h"
#include "app/win32any/file_io.h"
#include "platform/clock/clock.h"
#include "platform/system/system.h"
#include "sound/signals/signals.h"
#include "sound/waits/SoundLoopThread.h"

#include <fstream>
#include <memory>

namespace {

constexpr char kFactoryResetMarker[] = "/Internal Card/RUNTIME/defreset.bin";
constexpr char kSoundsFolder[] = "/Internal Card/sounds";
constexpr uint32_t kFirstReportMs = 1000;

}  // namespace

bool factory_reset_requested()
{
  std::string host;
  if (!io_host_path(kFactoryResetMarker, host)) return false;
  std::ifstream marker(host, std::ios::binary);
  return marker.good();
}

void factory_reset_road()
{
  sdlog_always("Factory reset: pending marker detected before full init");
  const bool resources = init_factory_reset_resources();
  std::unique_ptr<SoundLoopThread> progress;
  if (resources) {
    progress = std::make_unique<SoundLoopThread>(nullptr, kSoundsFolder);
    progress->setMethod(eProgressSounds);
    progress->setFirstInterval(kFirstReportMs);
    progress->setPercent(0);
    progress->start();
  }
  const bool wiped = WipeRuntimeFolder();
  if (progress) {
    progress->stop();
    progress.reset();
  }
  if (!wiped && resources) {
    PlaySignal(eSignalError, 0, nullptr);
    Sleep(1000);
  }
  KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  // A fresh log after the wipe keeps the outcome of the reset for the next start to show.
  MyLoggerBase::instance().startFile();
  sdlog_always("%s: %s, reboot requested", __func__, wiped ? "runtime folder wiped" : "wipe failed");
  deinit_resources(false);
  system_end_process(wiped ? 0 : 1);
}
