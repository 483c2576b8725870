// Brings the commits of books2.db to the card off the committing thread. The program's
// connection commits into the write-ahead log without waiting for the card (a commit is in
// the file, and survives the program, when it returns); this worker then syncs the log at
// once, and folds it back into the database file when it has grown, so that a key's answer
// never waits behind a busy card. Without a running worker the connection syncs every commit
// itself, as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class cDbCommitSync {
public:
  // Log frames after which the worker folds the log back into the database file; SQLite's
  // own automatic checkpoint uses the same size.
  static constexpr int kCheckpointFrames = 1000;

  cDbCommitSync() = default;
  // Stops the worker (its last sync included) if it still runs.
  ~cDbCommitSync();
  cDbCommitSync(const cDbCommitSync&) = delete;
  cDbCommitSync& operator=(const cDbCommitSync&) = delete;

  // Starts the worker for the database at `databaseHostPath`; true when it runs (also when it
  // already ran).
  bool start(const std::string& databaseHostPath);

  // Syncs what was committed, ends the worker and joins it; harmless when it does not run.
  void stop();

  // Whether the worker runs.
  bool running() const;

  // Called on the committing thread after a commit, with the frames now in the log. False
  // when no worker runs: the caller's connection then keeps the log in check itself.
  bool committed(int logFrames);

  // Waits until every commit reported before the call is synced, at most `boundMs` of program
  // time; true when it is (also when no worker runs: nothing is left to it then). Returns at
  // once when nothing reported is still unsynced.
  bool waitSynced(uint32_t boundMs);

  // What the worker has done: log syncs and completed checkpoints (for tests and logs).
  uint64_t syncCount() const;
  uint64_t checkpointCount() const;

  // Test seams: while held, the worker leaves reported commits unsynced (a stop still syncs
  // them); waitingCount is how many callers are in waitSynced now.
  void holdSyncsForTest(bool hold);
  int waitingCount() const;

private:
  void run();
  // fdatasync of the log file; true when it is on the card or there is no log file.
  bool syncLog();
  // A passive checkpoint on a connection of the worker's own; when it folded the whole log
  // back, the worker also starts the log anew itself, so that the next committer does not pay
  // the sync of the new log header.
  void checkpoint();

  std::mutex m_stopLock;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_synced;
  std::thread m_thread;
  bool m_running = false;
  bool m_stopping = false;
  bool m_held = false;
  int m_waiting = 0;
  std::string m_databasePath;
  std::string m_logPath;
  // Commits reported and commits known to be synced (the count of reports at the sync's start).
  uint64_t m_reported = 0;
  uint64_t m_syncedUpTo = 0;
  int m_logFrames = 0;
  uint64_t m_syncs = 0;
  uint64_t m_checkpoints = 0;
};
