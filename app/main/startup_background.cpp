/*
 * Keeps two independent worker slots, one for a start-up step and one for loading the decoders,
 * each a thread handle behind its own mutex. A new step first waits for the previous one, while a
 * repeated preload returns at once. Both joins share one helper that empties the slot.
 */
#include "app/main/startup_background.h"

#include "app/log/sdlog.h"
#include "platform/bass/decoder_preload.h"
#include "platform/thrledger/thrledger.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One start-up worker: its thread, while it runs or is not joined yet.
struct sStartupWorkerSlot {
  std::mutex lock;
  std::thread thread;
};

sStartupWorkerSlot& startupStepWorker()
{
  static sStartupWorkerSlot worker;
  return worker;
}

sStartupWorkerSlot& startupDecoderWorker()
{
  static sStartupWorkerSlot worker;
  return worker;
}

void startupWorkerJoin(sStartupWorkerSlot& worker)
{
  // The handle is moved out under the lock and joined after it, so the mutex is not held while the
  // worker finishes.
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(worker.lock);
    thread = std::move(worker.thread);
  }
  if (thread.joinable()) thread.join();
}

}  // namespace

void startup_background_run(std::function<void()> step)
{
  // This must come before the lock below, because the join takes the same non-recursive mutex.
  startup_background_join();
  sStartupWorkerSlot& worker = startupStepWorker();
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
  startupWorkerJoin(startupStepWorker());
}

void startup_decoders_preload()
{
  sStartupWorkerSlot& worker = startupDecoderWorker();
  std::lock_guard<std::mutex> guard(worker.lock);
  // A finished thread stays joinable until it is joined, so this also holds after loading has
  // ended.
  if (worker.thread.joinable()) return;
  try {
    worker.thread = std::thread([] {
      ThrLedgerRegisterThread(".\\main\\startup_background", __LINE__, "decoderPreload", 0);
      if (!bass_decoders_preload()) sdlog_warning("%s: the decoding libraries are missing", "startup_decoders_preload");
    });
  } catch (const std::system_error& error) {
    // The first stream loads them then, as it always could.
    sdlog_error("%s: no thread (%s)", __func__, error.what());
  }
}

void startup_decoders_preload_join()
{
  startupWorkerJoin(startupDecoderWorker());
}
