// The runtime database "/Internal Card/RUNTIME/books2.db": the program's one connection to
// it, its schema and migrations, the import of online-library servers from an ini file, and
// the logged and spoken write path that every owner of a books2.db table uses.
#pragma once

#include "storage/kvradb/cDbCommitSync.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"

#include <memory>
#include <string>

struct sqlite3;

namespace Kompex {
class SQLiteException;
class SQLiteStatement;
}  // namespace Kompex

// The device path of the runtime database.
inline constexpr const char* RUNTIME_DB_PATH = "/Internal Card/RUNTIME/books2.db";

class cCompexDbWrapper : public Kompex::SQLiteDatabase {
public:
  // The program's singleton; every call retries the open while the file is not open, so the
  // result may have no connection (getDatabase null).
  static cCompexDbWrapper* getInstance();

  // A wrapper without a connection; the program uses getInstance, tools and tests may open a
  // second one on the same file through initInstance.
  cCompexDbWrapper();
  ~cCompexDbWrapper() override;

  // The connection, null while books2.db is not open; statements on null fail in Prepare.
  Kompex::SQLiteDatabase* getDatabase() const { return m_connection.get(); }

  // Closes the connection so that the file can be deleted; the next getInstance opens it
  // again. Stops the commit sync first. Raises SQLiteException when SQLite refuses to close.
  void release();

  // From here on commits return once they are in the write-ahead log, and a worker brings
  // them to the card at once (cDbCommitSync): no caller waits for the card. True when the
  // worker runs. Without it every commit waits for its own sync.
  bool startCommitSync();

  // Every commit so far brought to the card, the worker ended; commits sync themselves again.
  void stopCommitSync();

  // Waits, at most `boundMs`, until every commit so far is on the card (before the power goes).
  bool waitCommitsSynced(uint32_t boundMs);

  // stopCommitSync and waitCommitsSynced on the program's singleton, without opening the
  // database for it.
  static void endCommitSyncOfInstance();
  static bool waitCommitsSyncedOfInstance(uint32_t boundMs);

  // The worker, for tests.
  const cDbCommitSync& commitSync() const { return m_commitSync; }

  // Opens books2.db and brings its schema up to date; true when the connection is ready.
  // A damaged file is moved aside ("books2.db.bad", numbered when taken) and made anew; an
  // I/O or busy failure only gives false, leaving the file for the next try.
  bool initInstance();

  // Runs the schema and migration steps on the connection; false after any failure.
  bool createTables();

  // Runs one statement without result rows, values bound to its "?" parameters in order;
  // on a database failure logs "<caller> exception: <report>", speaks "MSGID_DB_ERROR" and
  // returns false.
  bool execute(const std::string& sql, const char* caller, const DbParams& params = {});

  // Column 0 of the first row (0 without one), values bound as in execute; failures as there
  // with the result 0.
  int queryInt(const std::string& sql, const char* caller, const DbParams& params = {});

  // Imports DAISY Online library servers from an ini file (Windows-1251 device path) into
  // inet_libraries; unless `quiet`, says each server added. False when the file cannot be
  // read.
  bool append_online_setting(const std::string& iniPath, bool quiet);

private:
  // The singleton, not opened.
  static cCompexDbWrapper& instance();
  // SQLite's call after every commit in write-ahead-log mode.
  static int onWalCommit(void* self, sqlite3* db, const char* name, int logFrames);
  // The sync level and busy wait of the connection: whether the worker syncs its commits.
  void applyCommitMode(bool workerSyncs);
  bool openConnection(const std::string& hostPath);
  bool recreateAfterFailure(const std::string& hostPath, int failureCode);
  // Undoes the new file's schema transaction after a failure.
  void rollbackSchema();
  void migrateLibraryReference(Kompex::SQLiteStatement& statement, const std::string& booksSql);
  void addContentIdIndex(Kompex::SQLiteStatement& statement);
  void reportFailure(const char* caller, const Kompex::SQLiteException& e);

  std::unique_ptr<Kompex::SQLiteDatabase> m_connection;
  // SQLite's code of the last schema failure, 0 when it was not SQLite's.
  int m_lastSchemaFailure = 0;
  // Set once this object has made the file anew; it is not moved aside a second time.
  bool m_madeAnew = false;
  std::string m_hostPath;
  cDbCommitSync m_commitSync;
};
