// The start-up workers (a silent slow step beside the prologue, the decoders' loading during
// the settle wait) are listed in the thread ledger under their names from their start, and as
// ended once they have been joined.
#include "app/main/startup_background.h"

#include "platform/bass/decoder_preload.h"
#include "platform/thrledger/thread_liveness.h"
#include "platform/thrledger/thrledger.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

// The latest ledger entry of that name registered after `since`.
std::optional<ThrLedgerEntry> startupLedgerEntry(const std::string& name, uint64_t since)
{
  std::vector<ThrLedgerEntry> entries(256);
  entries.resize(ThrLedgerSnapshot(entries.data(), entries.size()));
  std::optional<ThrLedgerEntry> latest;
  for (const ThrLedgerEntry& entry : entries) {
    if (entry.registration > since && entry.name == name) latest = entry;
  }
  return latest;
}

uint64_t startupLedgerMark()
{
  ThrLedgerEntry entries[256];
  const size_t count = ThrLedgerSnapshot(entries, 256);
  return count == 0 ? 0 : entries[count - 1].registration;
}

}  // namespace

TEST(StartupBackground, TheWorkerIsInTheThreadLedgerWhileItRunsAndEndedOnceJoined)
{
  cStartupBackgroundScope joinAtTheEnd;
  const uint64_t before = startupLedgerMark();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<DWORD> ranOn{0};
  startup_background_run([released, &ranOn] {
    ranOn = thread_current_id();
    released.wait();
  });

  // The step runs on the worker, which registered itself before the step began.
  ASSERT_TRUE(scripted_wait_until([&ranOn] { return ranOn.load() != 0; }, std::chrono::seconds(20)));
  const std::optional<ThrLedgerEntry> running = startupLedgerEntry("startupWorker", before);
  ASSERT_TRUE(running.has_value());
  EXPECT_TRUE(running->alive);
  EXPECT_EQ(running->threadId, ranOn.load());
  EXPECT_NE(running->threadId, thread_current_id());
  EXPECT_STREQ(running->source, ".\\main\\startup_background");

  release.set_value();
  startup_background_join();
  // The kernel drops an ended thread's entry shortly after it is joined.
  EXPECT_TRUE(scripted_wait_until(
      [before] {
        const std::optional<ThrLedgerEntry> entry = startupLedgerEntry("startupWorker", before);
        return entry && !entry->alive;
      },
      std::chrono::seconds(10)));
}

TEST(StartupBackground, TheDecodersLoadOnAWorkerInTheThreadLedgerJoinedAtShutdown)
{
  const uint64_t before = startupLedgerMark();
  startup_decoders_preload();
  startup_decoders_preload_join();
  const std::optional<ThrLedgerEntry> loader = startupLedgerEntry("decoderPreload", before);
  ASSERT_TRUE(loader.has_value());
  EXPECT_STREQ(loader->source, ".\\main\\startup_background");
  // The kernel drops an ended thread's entry shortly after it is joined.
  EXPECT_TRUE(scripted_wait_until(
      [before] {
        const std::optional<ThrLedgerEntry> entry = startupLedgerEntry("decoderPreload", before);
        return entry && !entry->alive;
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(bass_decoders_preload()) << "loaded for the first stream";
  startup_decoders_preload_join();  // nothing left to join: returns at once
}
