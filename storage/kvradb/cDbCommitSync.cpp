#include "storage/kvradb/cDbCommitSync.h"

#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr const char* kWho = "cDbCommitSync";

// Runs one statement on the worker's connection; false after a failure (logged unless busy,
// which only means that a committer got there first).
bool commitSyncExec(sqlite3* db, const char* sql)
{
  const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) return true;
  if ((result & 0xff) != SQLITE_BUSY) sdlog_warning("%s: %s failed: %s", kWho, sql, sqlite3_errmsg(db));
  return false;
}

int commitSyncUserVersion(sqlite3* db)
{
  sqlite3_stmt* statement = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    version = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return version;
}

}  // namespace

cDbCommitSync::~cDbCommitSync()
{
  stop();
}

bool cDbCommitSync::start(const std::string& databaseHostPath)
{
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_running) return true;
  m_databasePath = databaseHostPath;
  m_logPath = databaseHostPath + "-wal";
  m_stopping = false;
  m_reported = 0;
  m_syncedUpTo = 0;
  m_logFrames = 0;
  try {
    m_thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    sdlog_error("%s: worker not started: %s", kWho, error.what());
    return false;
  }
  m_running = true;
  return true;
}

void cDbCommitSync::stop()
{
  // Power-off (on the bridge's thread) and the program's end may both stop it.
  std::lock_guard<std::mutex> stopping(m_stopLock);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running) return;
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_lock);
  m_running = false;
  m_stopping = false;
  m_synced.notify_all();
}

bool cDbCommitSync::running() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

bool cDbCommitSync::committed(int logFrames)
{
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running) return false;
    // Also while stopping: the worker syncs everything reported before it ends.
    ++m_reported;
    m_logFrames = logFrames;
  }
  m_wake.notify_one();
  return true;
}

bool cDbCommitSync::waitSynced(uint32_t boundMs)
{
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_running) return true;
  const uint64_t target = m_reported;
  if (m_syncedUpTo >= target) return true;
  ++m_waiting;
  const bool synced = m_synced.wait_until(lock, clock_deadline(boundMs),
                                          [this, target] { return m_syncedUpTo >= target || !m_running; });
  --m_waiting;
  return synced;
}

void cDbCommitSync::holdSyncsForTest(bool hold)
{
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = hold;
  }
  m_wake.notify_all();
}

int cDbCommitSync::waitingCount() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_waiting;
}

uint64_t cDbCommitSync::syncCount() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_syncs;
}

uint64_t cDbCommitSync::checkpointCount() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_checkpoints;
}

void cDbCommitSync::run()
{
  ThrLedgerRegisterThread(".\\kvradb\\cDbCommitSync", __LINE__, "dbCommitSync", 0);
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || (m_reported > m_syncedUpTo && !m_held); });
    if (m_reported == m_syncedUpTo) break;  // stopping, nothing left to sync
    // Every commit reported up to here is in the log file: one sync covers them all.
    const uint64_t target = m_reported;
    const int frames = m_logFrames;
    lock.unlock();
    const bool synced = syncLog();
    if (synced && frames >= kCheckpointFrames) checkpoint();
    lock.lock();
    // A failed sync is not retried: after an I/O error the kernel may already have dropped
    // the pages, and a retry would only spin. It is logged; the next commit syncs again.
    m_syncedUpTo = target;
    if (synced) ++m_syncs;
    m_synced.notify_all();
  }
}

bool cDbCommitSync::syncLog()
{
  const int fd = ::open(m_logPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No log (the database is not in write-ahead-log mode, or it was just folded back and
    // removed): the connection synced its own commits.
    if (errno == ENOENT) return true;
    sdlog_error("%s: cannot open %s: %s", kWho, m_logPath.c_str(), std::strerror(errno));
    return false;
  }
  const bool synced = ::fdatasync(fd) == 0;
  if (!synced) sdlog_error("%s: fdatasync of %s failed: %s", kWho, m_logPath.c_str(), std::strerror(errno));
  ::close(fd);
  return synced;
}

void cDbCommitSync::checkpoint()
{
  // A connection of its own, opened for the fold only: the program's connection is never
  // held up by it (a passive checkpoint takes no lock that a writer needs), and a file made
  // anew since the last fold is the one folded.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(m_databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sdlog_warning("%s: cannot open %s for a checkpoint: %s", kWho, m_databasePath.c_str(),
                  db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return;
  }
  // The fold syncs the log before it and the database after it; commits made here are synced
  // by this worker, and none of them folds on its own.
  commitSyncExec(db, "PRAGMA synchronous=NORMAL");
  sqlite3_wal_autocheckpoint(db, 0);
  int logFrames = 0;
  int folded = 0;
  if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded) != SQLITE_OK) {
    sdlog_warning("%s: checkpoint failed: %s", kWho, sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_checkpoints;
  }
  // The first commit after a whole fold starts the log anew and syncs its new header first.
  // This worker makes that commit itself (the stored user version written back unchanged);
  // when a committer is already writing, it starts the log and the worker steps aside.
  if (logFrames > 0 && folded == logFrames && commitSyncExec(db, "BEGIN IMMEDIATE")) {
    const int version = commitSyncUserVersion(db);
    const std::string write = "PRAGMA user_version=" + std::to_string(version);
    if (version < 0 || !commitSyncExec(db, write.c_str()) || !commitSyncExec(db, "COMMIT"))
      commitSyncExec(db, "ROLLBACK");
    syncLog();
  }
  sqlite3_close(db);
}
