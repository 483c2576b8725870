#include "app/main/startup_background.h"

#include "app/log/sdlog.h"
#include "platform/thrledger/thrledger.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct sStartupWorker {
  std::mutex lock;
  std::thread thread;
};

sStartupWorker& startupWorker()
{
  static sStartupWorker worker;
  return worker;
}

}  // namespace

void startup_background_run(std::function<void()> step)
{
  startup_background_join();
  sStartupWorker& worker = startupWorker();
  std::lock_guard<std::mutex> guard(worker.lock);
  try {
    worker.thread = std::thread([step] {
      ThrLedgerRegisterThread(".\\main\\startup_background", __LINE__, "startupWorker", 0);
      step();
    });
  } catch (const std::system_error& error) {
    // Without a thread the step runs where it stands, as it always did.
    sdlog_error("%s: no thread (%s), the step runs on the caller", __func__, error.what());
    step();
  }
}

void startup_background_join()
{
  sStartupWorker& worker = startupWorker();
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(worker.lock);
    thread = std::move(worker.thread);
  }
  if (thread.joinable()) thread.join();
}
