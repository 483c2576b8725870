// The filter chain's base: the index, prebuffering (positions, waiting for the worker, the
// ways it gives up), opening and closing a chain, the chain walks, the worker's result as a
// state, names and log lines.
#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include "keyhub/btnhub.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "streaming/MyBassFilters/tests/test_index_filter.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Record = cTestIndexFilter::Record;

// Filters log through the static callback with this object as the context pointer. The lines are
// guarded by a mutex because the tests run workers and prebuffering on other threads, which may
// log while a test reads.
struct LogLines {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> lines;

  static void callback(int level, int zero, const char* text, void* context)
  {
    auto* self = static_cast<LogLines*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    // The second argument is folded into the stored level: level 5 with 0 stays 5, with 1 it would
    // be stored as 105. A test that compares levels therefore also checks that this argument is 0.
    self->lines.emplace_back(level + zero * 100, text);
  }
  // Compares whole lines, so the expected text must carry the "SVRAPI: " prefix and match to the
  // last character. It takes the lock itself and must not be called with the lock held, since
  // std::mutex is not recursive.
  bool has(const std::string& text)
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& line : lines)
      if (line.second == text) return true;
    return false;
  }
};

// Four records of 100 ms at 1000 units per second, lengths 10, 20, 30, 40.
std::vector<Record> fourRecords()
{
  // Each record is start time, length, duration. Adding up the lengths gives the start offsets 0,
  // 10, 30 and 60 and an output of 100, which are the numbers the prebuffer tests expect; the
  // times end at 400.
  return {{0, 10, 100}, {100, 20, 100}, {200, 30, 100}, {300, 40, 100}};
}

TEST(FilterIndex, OffsetsAreTheLengthsBeforeAndTimesRelativeToTheFirst)
{
  cTestIndexFilter filter("t");
  filter.index_reset(90000);
  // The first time added becomes the origin, so the second record is stored at 6920 - 5000 = 1920.
  // Its offset is the 10 before it, and the output length is 10 + 20 = 30.
  filter.index_add(5000, 10, 1920);
  filter.index_add(6920, 20, 1920);
  AdsIf2::IndexRecord record{};
  ASSERT_TRUE(filter.index_record(1, &record));
  EXPECT_EQ(record.timestamp, 1920u);
  EXPECT_EQ(record.offset, 10u);
  EXPECT_EQ(record.length, 20u);
  EXPECT_EQ(filter.index_output_length(), 30u);
  EXPECT_FALSE(filter.index_record(2, &record));
  EXPECT_EQ(filter.index_time_base(), 90000u);

  filter.index_reset(1000);
  EXPECT_EQ(filter.index_count(), 0u);
  EXPECT_EQ(filter.index_output_length(), 0u);
}

TEST(FilterIndex, GrowsBeyondItsFirstCapacity)
{
  cTestIndexFilter filter("t");
  filter.index_reset(1000);
  // More than two growth steps are filled, so the records must survive repeated enlargement. With
  // length 3 each and times starting at 0, the last record has to sit at offset (count - 1) * 3
  // and time count - 1.
  const size_t count = AdsIf2::kIndexGrowth * 2 + 5;
  for (size_t i = 0; i < count; ++i) filter.index_add(i, 3, 1);
  ASSERT_EQ(filter.index_count(), count);
  AdsIf2::IndexRecord record{};
  ASSERT_TRUE(filter.index_record(count - 1, &record));
  EXPECT_EQ(record.offset, (count - 1) * 3);
  EXPECT_EQ(record.timestamp, count - 1);
}

TEST(FilterPrebuffer, ToZeroPositionsAtTheStartWithoutARecordOrAWorker)
{
  cTestIndexFilter filter("t");
  // Without a worker nothing will ever index a record, so a start at 0 has to be answered without
  // looking one up. A seekedTo of 0 shows that a seek really happened, as an untouched filter
  // holds UINT64_MAX there.
  filter.withWorker = false;
  ASSERT_EQ(filter.open_downloader(), eStateOpened);
  EXPECT_TRUE(filter.prebuffer_to(0));
  EXPECT_EQ(filter.seekedTo, 0u);
  EXPECT_EQ(filter.base_offset(), 0u);
}

TEST(FilterPrebuffer, StartsAtTheRecordAfterTheOneHoldingTheTime)
{
  struct Case {
    uint32_t timeBase;
    std::vector<Record> records;
    uint32_t startMs;
    uint64_t offset;
  };
  const std::vector<Case> cases = {
      {1000, fourRecords(), 1, 10},     // inside the first record: the second's start
      {1000, fourRecords(), 99, 10},
      {1000, fourRecords(), 100, 30},   // a record's end belongs to it: skipped whole
      {1000, fourRecords(), 250, 60},
      {1000, fourRecords(), 399, 100},  // inside the last: the end of the output
      {90000, {{0, 7, 1920}, {1920, 9, 1920}, {3840, 11, 1920}}, 30, 16},  // 30 ms = 2700 ticks
  };
  // Traced for 250 ms at 1000 units per second: the record from 200 to 300 holds it, so the start
  // is the next record's, 10 + 20 + 30 = 60. For 100 ms the second record holds it, giving 10 + 20
  // = 30. At 90000 units, 30 ms is 30 * 90000 / 1000 = 2700, inside 1920 to 3840, giving 7 + 9 =
  // 16.
  for (const Case& c : cases) {
    LogLines log;
    cTestIndexFilter filter("t");
    filter.set_log_callback(LogLines::callback, &log);
    filter.timeBase = c.timeBase;
    ASSERT_EQ(filter.open_downloader(), eStateOpened);
    filter.feed(c.records);
    filter.finish();
    EXPECT_EQ(filter.wait_downloader(INFINITE), eStateSucceeded);
    // The worker has ended and its handle is gone: the records alone answer.
    EXPECT_TRUE(filter.prebuffer_to(c.startMs)) << c.startMs;
    EXPECT_EQ(filter.base_offset(), c.offset) << c.startMs;
    EXPECT_EQ(filter.seekedTo, c.offset) << c.startMs;
    EXPECT_TRUE(log.has("SVRAPI: MyBassFilterBase::prebuffering_completed: Prebuffering completed"));
    filter.close_downloader();
  }
}

TEST(FilterPrebuffer, LogsTheRecordFoundWithItsTimeAndOffset)
{
  LogLines log;
  cTestIndexFilter filter("t");
  filter.set_log_callback(LogLines::callback, &log);
  ASSERT_EQ(filter.open_downloader(), eStateOpened);
  filter.feed(fourRecords());
  filter.finish();
  filter.wait_downloader(INFINITE);
  // 150 ms falls in record 1, from 100 to 200. The log line names the index of that holding
  // record, but the time and offset where playback starts: 0.200 s and 10 + 20 = 30.
  ASSERT_TRUE(filter.prebuffer_to(150));
  EXPECT_TRUE(log.has("SVRAPI: MyBassFilterBase::prebuffer_to: found index 1 time 0.200 offset 30"));
}

TEST(FilterPrebuffer, WaitsForTheWorkerToIndexTheTime)
{
  cTestIndexFilter filter("t");
  ASSERT_EQ(filter.open_downloader(), eStateOpened);
  filter.feed({{0, 10, 100}});
  // The index ends at 100 ms here and at 200 ms after the next feed, both short of 250. The record
  // from 200 to 300 settles it at offset 60. The feeds may overtake the new thread, and the result
  // has to be the same either way.
  auto prebuffered = std::async(std::launch::async, [&] { return filter.prebuffer_to(250); });
  filter.feed({{100, 20, 100}});
  filter.feed({{200, 30, 100}, {300, 40, 100}});
  EXPECT_TRUE(prebuffered.get());
  EXPECT_EQ(filter.seekedTo, 60u);
  filter.close_downloader();
}

TEST(FilterPrebuffer, BeyondTheEndFailsOnceTheWorkerHasEnded)
{
  cTestIndexFilter filter("t");
  ASSERT_EQ(filter.open_downloader(), eStateOpened);
  filter.feed(fourRecords());
  // The last record ends at 300 + 100 = 400, so this is the first time no record holds, while 399
  // still succeeds. The wait cannot give up before the worker ends, because more records could
  // still come.
  auto prebuffered = std::async(std::launch::async, [&] { return filter.prebuffer_to(400); });
  filter.finish();
  EXPECT_FALSE(prebuffered.get());
  EXPECT_EQ(filter.seekedTo, UINT64_MAX) << "nothing positioned";

  // The same once the worker's end was observed: no worker, no wait.
  EXPECT_EQ(filter.wait_downloader(INFINITE), eStateSucceeded);
  EXPECT_FALSE(filter.prebuffer_to(10000));
  filter.close_downloader();
}

TEST(FilterPrebuffer, RecordsThatArriveWithTheWorkersEndCount)
{
  // Records and the worker's end arrive together: the end must not hide the records.
  for (int round = 0; round < 20; ++round) {
    // The order in which the two threads run differs from round to round, so the race is repeated
    // on a fresh filter. 350 lies in the last record, hence the position at the end of the output,
    // 100.
    cTestIndexFilter filter("t");
    ASSERT_EQ(filter.open_downloader(), eStateOpened);
    auto prebuffered = std::async(std::launch::async, [&] { return filter.prebuffer_to(350); });
    filter.feed(fourRecords());
    filter.finish();
    EXPECT_TRUE(prebuffered.get());
    EXPECT_EQ(filter.seekedTo, 100u);
    filter.close_downloader();
  }
}

TEST(FilterPrebuffer, TheStopEventEndsTheWait)
{
  cTestIndexFilter filter("t");
  ASSERT_EQ(filter.open_downloader(), eStateOpened);
  auto prebuffered = std::async(std::launch::async, [&] { return filter.prebuffer_to(1000); });
  // No record was fed and the worker was not told to finish, so the event is what ends the wait.
  // It may be set before the other thread begins to wait, and must count then too.
  SetEvent(filter.stop_event());
  EXPECT_FALSE(prebuffered.get());
  filter.close_downloader();
}

// The Stop key ends prebuffering whether the filter that prebuffers holds the subscription or
// the chain's first filter does (the owner subscribes there while it starts playback).
TEST(FilterPrebuffer, TheStopKeyEndsTheWaitOnEitherSubscription)
{
  for (bool onFirst : {false, true}) {
    // Declared before the filter that takes it as parent, so that it is destroyed after it and the
    // parent pointer stays valid throughout.
    cMemoryFilter first;
    cTestIndexFilter filter("t");
    filter.set_parent(&first);
    ASSERT_EQ(filter.open_downloader(), eStateOpened);
    MyBassFilterBase& subscriber = onFirst ? static_cast<MyBassFilterBase&>(first) : filter;
    subscriber.subscribe_user_break();
    EXPECT_FALSE(subscriber.user_break_signalled());
    // One record reaches 100 ms and the worker is not told to finish, so 5000 ms can be neither
    // found nor ruled out. A false result therefore comes from the key.
    filter.feed({{0, 10, 100}});
    auto prebuffered = std::async(std::launch::async, [&] { return filter.prebuffer_to(5000); });
    btnhub_dispatch_scancode(0x1000);
    EXPECT_FALSE(prebuffered.get()) << onFirst;
    // The break stays signalled after it has ended the wait, so the code that subscribed can still
    // see why prebuffering failed. Dropping the subscription clears it.
    EXPECT_TRUE(subscriber.user_break_signalled());
    subscriber.unsubscribe_user_break();
    EXPECT_FALSE(subscriber.user_break_signalled());
    filter.close_downloader();
  }
}

// Two test filters, "a" the parent of "b", journalling into one list.
struct sChainOfTwo {
  // The journal must stay the first member: both filters receive its address while they are
  // constructed, and it has to outlive them. The tests also unpack the members in this order, so
  // adding or moving one breaks their bindings.
  std::vector<std::string> journal;
  cTestIndexFilter first{"a", &journal};
  cTestIndexFilter last{"b", &journal};
  sChainOfTwo() { last.set_parent(&first); }
};

TEST(FilterChain, OpensFromTheFirstFilterAndAnAlreadyOpenChainAnswers2)
{
  sChainOfTwo chain;
  auto& [journal, first, last] = chain;
  EXPECT_EQ(last.source(), &first);
  LogLines log;
  last.set_log_callback(LogLines::callback, &log);
  ASSERT_EQ(last.open_downloader(), eStateOpened);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.open", "a.open_provider", "b.open", "b.open_provider"}));
  EXPECT_TRUE(log.has("SVRAPI: MyBassFilterBase::open_downloader: b worker TID " +
                      std::to_string(last.worker_thread_id())));

  // Emptied so that the next check proves that the second open ran none of the filters' open
  // steps. The answer "already open" is a return value alone; the stored state remains Opened.
  journal.clear();
  EXPECT_EQ(last.open_downloader(), eStateAlreadyOpen);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(last.state(), eStateOpened);
  EXPECT_TRUE(log.has("SVRAPI: MyBassFilterBase::open_downloader: downloader has been opend already"));

  // Done counts as open too.
  first.finish();
  last.finish();
  // The wait covers the parent as well and has no time limit, so both workers have to be told to
  // finish before it.
  EXPECT_EQ(last.wait_downloader(INFINITE), eStateSucceeded);
  EXPECT_EQ(last.open_downloader(), eStateAlreadyOpen);

  journal.clear();
  // Closing runs against the opening order, from the last filter back to the first, and each
  // filter closes its provider side before the rest. A filter that reads from its parent is thus
  // shut before the parent goes away.
  last.close_downloader();
  EXPECT_EQ(journal, (std::vector<std::string>{"b.close_provider", "b.close", "a.close_provider", "a.close"}));
  EXPECT_EQ(first.state(), eStateClosed);
  EXPECT_EQ(last.state(), eStateClosed);
}

TEST(FilterChain, AFailingFilterLeavesItsStateAndClosesTheOnesBefore)
{
  {
    sChainOfTwo chain;
    auto& [journal, first, last] = chain;
    // The parent fails, so the walk stops there: the child's open step is not run and its state is
    // still Unknown. The error stays readable on the filter that failed.
    first.openResult = eStateCurlConnectionError;
    EXPECT_EQ(last.open_downloader(), eStateCurlConnectionError);
    EXPECT_EQ(first.state(), eStateCurlConnectionError);
    EXPECT_FALSE(last.openCalled);
    EXPECT_EQ(last.state(), eStateUnknown);
  }
  {
    sChainOfTwo chain;
    auto& [journal, first, last] = chain;
    // Here the parent is already open when the child's provider side fails. The parent is rolled
    // back to Closed and its worker stopped, while the child keeps the error as its state.
    last.openProviderResult = eStateOpenReadFailed;
    EXPECT_EQ(last.open_downloader(), eStateOpenReadFailed);
    EXPECT_EQ(last.state(), eStateOpenReadFailed);
    EXPECT_EQ(first.state(), eStateClosed);
    EXPECT_EQ(first.worker_thread(), nullptr) << "the parent's worker was stopped";
    last.close_downloader();
  }
}

TEST(FilterChain, WaitReturnsTheFirstUnfinishedParentsState)
{
  cTestIndexFilter first("a");
  cTestIndexFilter last("b");
  last.set_parent(&first);
  ASSERT_EQ(last.open_downloader(), eStateOpened);
  // The parent's failure is returned as soon as the walk meets it, although the child finished
  // well. The child's result is not collected, so its state remains Opened.
  first.finish(eResultErrorReadFailed);
  last.finish();
  EXPECT_EQ(last.wait_downloader(INFINITE), eStateIoError);
  EXPECT_EQ(last.state(), eStateOpened) << "not asked while a parent failed";
  last.close_downloader();
}

TEST(FilterChain, WalksReachEveryFilterParentFirst)
{
  sChainOfTwo chain;
  auto& [journal, first, last] = chain;
  // A filter without an output path of its own answers with its parent's; once it has one, its own
  // wins.
  first.outputPath = L"/Internal Card/RUNTIME/TMP/a.mp3";
  EXPECT_EQ(last.output_file(), first.outputPath);
  last.outputPath = L"/Internal Card/RUNTIME/TMP/b.wav";
  EXPECT_EQ(last.output_file(), last.outputPath);

  // Break codes take precedence the other way round from output paths: a non-zero code of the
  // parent hides the child's. The child's 7 is returned while the parent has 0, and gives way to 3
  // once the parent reports that.
  EXPECT_EQ(last.break_code(), 0);
  last.breakCode = 7;
  EXPECT_EQ(last.break_code(), 7);
  first.breakCode = 3;
  EXPECT_EQ(last.break_code(), 3);

  last.delete_tmp_files();
  last.rewind_providers();
  EXPECT_EQ(journal, (std::vector<std::string>{"a.delete", "b.delete", "a.rewind", "b.rewind"}));

  std::string name = "unchanged";
  EXPECT_EQ(last.self_downloader_name(&name), eStateNotImplemented);
  EXPECT_EQ(name, "unchanged");
}

TEST(FilterWorker, ResultsBecomeStatesAndAreLogged)
{
  struct Case {
    MyBassFilterWorkerResult result;
    int state;
    const char* line;
  };
  const std::vector<Case> cases = {
      {eResultFinished, eStateSucceeded, "WorkerResult ResultFinished, state Opened->Succeeded"},
      {eResultStopped, eStateInterrupted, "WorkerResult ResultStopped, state Opened->Interrupted"},
      {eResultInsufficientMemory, eStateLowMemory, "WorkerResult InsufficientMemory, state Opened->LowMemory"},
      {eResultErrorOpenReadFailed, eStateIoError, "WorkerResult ErrorOpenReadFailed, state Opened->IoError"},
      {eResultErrorOpenWriteFailed, eStateIoError, "WorkerResult ErrorOpenWriteFailed, state Opened->IoError"},
      {eResultErrorReadFailed, eStateIoError, "WorkerResult ErrorReadFailed, state Opened->IoError"},
      {eResultErrorWriteFailed, eStateIoError, "WorkerResult ErrorWriteFailed, state Opened->IoError"},
      {eResultErrorBadInputData, eStateBadInputData, "WorkerResult ErrorBadInputData, state Opened->?"},
      {eResultNotImplemented, eStateFailed, "WorkerResult NotImplemented, state Opened->Failed"},
  };
  // Four different read, write and open errors share the state IoError, so worker_result must keep
  // the exact cause. A bad-input state has no printable name and shows as "?" in the log line.
  for (const Case& c : cases) {
    LogLines log;
    cTestIndexFilter filter("t");
    filter.set_log_callback(LogLines::callback, &log);
    ASSERT_EQ(filter.open_downloader(), eStateOpened);
    filter.finish(c.result);
    EXPECT_EQ(filter.wait_downloader(INFINITE), c.state);
    EXPECT_EQ(filter.state(), c.state);
    EXPECT_EQ(filter.worker_result(), c.result);
    EXPECT_TRUE(log.has(std::string("SVRAPI: cTestIndexFilter::self_wait_downloader(t): ") + c.line)) << c.line;
    filter.close_downloader();
  }
}

TEST(FilterWorker, StartsOnceAndAWaitThatTimesOutSaysSo)
{
  cTestIndexFilter filter("t");
  // The first argument tells whether the worker is asked to stop: false merely waits, true
  // requests the stop and then waits. With no worker started the answer is NotRunning.
  EXPECT_EQ(filter.wait_worker(false, 0), eResultNotRunning);
  ASSERT_TRUE(filter.start_worker());
  EXPECT_NE(filter.worker_thread_id(), 0u);
  EXPECT_FALSE(filter.start_worker());
  // A worker still running after the time-out stays known, so that a later wait joins it.
  EXPECT_EQ(filter.wait_worker(false, 0), eResultWaitTerminationTimeout);
  EXPECT_NE(filter.worker_thread(), nullptr);
  EXPECT_EQ(filter.wait_worker(true, INFINITE), eResultStopped);
  EXPECT_EQ(filter.worker_thread(), nullptr);
}

TEST(FilterWorker, AStoppedWorkerReportsStopped)
{
  cTestIndexFilter filter("t");
  ASSERT_TRUE(filter.start_worker());
  EXPECT_EQ(filter.wait_worker(true, INFINITE), eResultStopped);
  EXPECT_EQ(filter.worker_thread(), nullptr);
  // The handle is already gone, yet the wait repeats the stored result instead of answering
  // NotRunning as it does for a filter that never started a worker.
  EXPECT_EQ(filter.wait_worker(true, INFINITE), eResultStopped) << "kept";
}

TEST(FilterNames, UnnamedValuesPrintAsQuestionMarks)
{
  EXPECT_STREQ(MyBassFilterBase::state_name(eStateUnknown), "Unknown");
  EXPECT_STREQ(MyBassFilterBase::state_name(eStateStartWorkerError), "StartWorkerError");
  EXPECT_STREQ(MyBassFilterBase::state_name(eStateClosed), "Closed");
  // The lookups accept plain integers, so gaps between the named values and negative numbers must
  // still yield a printable string that can go straight into a log line.
  for (int state : {8, 17, 18, 19, 20, -1}) EXPECT_STREQ(MyBassFilterBase::state_name(state), "?") << state;
  EXPECT_STREQ(MyBassFilterBase::worker_result_name(eResultWaitTerminationError), "WaitTerminationError");
  for (int result : {0, 13, -1}) EXPECT_STREQ(MyBassFilterBase::worker_result_name(result), "eWorker?") << result;
}

TEST(FilterLog, LongLinesArriveWholeWithThePrefix)
{
  LogLines log;
  cTestIndexFilter filter("t");
  // Sent before a callback is set, this message is dropped and not kept for later, which is why
  // three lines and not four are counted below.
  filter.log_message(1, "%s", "nobody listens");
  filter.set_log_callback(LogLines::callback, &log);
  const std::string longText(100000, 'x');
  filter.log_message(1, "%s: %s", "f", longText.c_str());
  filter.log_message_w(5, L"%ls %d", std::wstring(70000, L'y').c_str(), 42);
  // Eight characters outside ASCII must arrive as eight bytes, one each, where UTF-8 would have
  // produced sixteen.
  filter.log_message_w(5, L"%ls", L"\u041e\u0442\u043c\u0435\u043d\u0435\u043d\u043e");
  std::lock_guard<std::mutex> guard(log.lock);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].first, 1);
  EXPECT_EQ(log.lines[0].second, "SVRAPI: f: " + longText);
  EXPECT_EQ(log.lines[1].first, 5);
  EXPECT_EQ(log.lines[1].second, "SVRAPI: " + std::string(70000, 'y') + " 42");
  // Wide texts reach the callback in the program's 8-bit code page.
  EXPECT_EQ(log.lines[2].second, "SVRAPI: \xCE\xF2\xEC\xE5\xED\xE5\xED\xEE");
}

TEST(FilterBassProcs, ServeTheFilterWithoutALimit)
{
  cTestIndexFilter filter("t");
  // The table holds plain functions that find their filter through the user pointer, the last
  // argument of each call. A read passes its size on with a limit of 0, and a result of -1 comes
  // back as DWORD(-1), not as a byte count.
  const BASS_FILEPROCS* procs = filter.bass_procs();
  char buffer[16];
  filter.readResult = 12;
  EXPECT_EQ(procs->read(buffer, 16, &filter), 12u);
  EXPECT_EQ(filter.lastRead, (std::pair<uint32_t, uint32_t>{16, 0}));
  filter.readResult = -1;
  EXPECT_EQ(procs->read(buffer, 16, &filter), DWORD(-1));
  EXPECT_EQ(procs->seek(77, &filter), TRUE);
  EXPECT_EQ(filter.seekedTo, 77u);
  EXPECT_EQ(procs->length(&filter), 0u);
  procs->close(&filter);
}

}  // namespace
