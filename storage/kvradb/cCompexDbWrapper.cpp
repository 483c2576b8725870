#include "storage/kvradb/cCompexDbWrapper.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_io.h"
#include "storage/kvradb/db_failure.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/runtime_schema.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <sqlite3.h>

#include <string>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

const char* const kSource = "cCompexDbWrapper";
const char* const kInitInstance = "cCompexDbWrapper::initInstance";
const char* const kCreateTables = "cCompexDbWrapper::createTables";
constexpr int kOpenReadWriteCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
constexpr unsigned kStorageVersion = 6;
// How long a commit waits while the commit-sync worker starts the log anew after a fold (one
// sync of the log header on a busy card).
constexpr int kCommitBusyWaitMs = 10000;
// More damaged copies than this are not kept apart; the last name is reused.
constexpr int kMaxAsideCopies = 100;

// Whether a schema failure says the file itself is unusable (not a database, damaged, or a
// schema the migrations cannot bring forward) rather than that it could not be reached now.
bool isDamagedFile(int sqliteCode) {
  switch (sqliteCode & 0xff) {
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
  case SQLITE_FORMAT:
  case SQLITE_ERROR:
  case SQLITE_CONSTRAINT:
  case SQLITE_MISMATCH:
    return true;
  default:
    return false;
  }
}

bool deviceFileExists(const std::string& devicePath) {
  return win_get_file_attributes_a(devicePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "books2.db.bad", or "books2.db.bad<n>" with the first number not taken.
std::string freeAsideName() {
  const std::string base = std::string(RUNTIME_DB_PATH) + ".bad";
  std::string name = base;
  for (int number = 1; number <= kMaxAsideCopies && deviceFileExists(name); ++number)
    name = base + std::to_string(number);
  return name;
}

// The stored CREATE statement of a table, "" when it does not exist.
std::string storedTableSql(SQLiteStatement& statement, const char* table) {
  return statement.QueryString(
      SQLiteStatement::FormatSql(
          "select [sql] from sqlite_master where type='table' and name='%q'", table),
      "");
}

bool mentions(const std::string& tableSql, const char* column) {
  return tableSql.find(column) != std::string::npos;
}

// One column test of inet_fav_books and the statement that adds the column when it is
// missing; the library reference is a migration of its own (no statement).
struct BookColumnStep {
  int step;
  const char* column;
  const char* alterSql;
};

// Every test searches the statement read once before them, so a column added here is not seen
// by a later test; each column is tested on its own so that a file holding some of a group
// migrates instead of failing on a duplicate column.
const BookColumnStep kBookColumnSteps[] = {
    {3, "marked_offline",
     "ALTER TABLE [inet_fav_books] ADD COLUMN [marked_offline] TINYINT DEFAULT 0"},
    {4, "downloaded", "ALTER TABLE [inet_fav_books] ADD COLUMN [downloaded] BIGINT DEFAULT NULL"},
    {5, "libref", nullptr},
    {6, "total_size", "ALTER TABLE [inet_fav_books] ADD COLUMN [total_size] BIGINT DEFAULT NULL"},
    {7, "fragment",
     "ALTER TABLE [inet_fav_books] ADD COLUMN [fragment] INTEGER NOT NULL DEFAULT 1"},
    {7, "offset", "ALTER TABLE [inet_fav_books] ADD COLUMN [offset] INTEGER NOT NULL DEFAULT 0"},
    {8, "download_info", "ALTER TABLE [inet_fav_books] ADD COLUMN [download_info] TEXT NULL"},
    {9, "is_offline", "ALTER TABLE [inet_fav_books] ADD COLUMN [is_offline] TINYINT DEFAULT 0"},
    {10, "last_accessed", "ALTER TABLE [inet_fav_books] ADD COLUMN [last_accessed] INT"},
    {11, "marked_offline_order",
     "ALTER TABLE [inet_fav_books] ADD COLUMN [marked_offline_order] INT DEFAULT 0"},
};

void addColumnUnless(SQLiteStatement& statement, const std::string& tableSql,
                     const char* column, const char* alterSql) {
  if (!mentions(tableSql, column))
    statement.ExecuteSql(alterSql);
}

}  // namespace

cCompexDbWrapper& cCompexDbWrapper::instance() {
  static cCompexDbWrapper wrapper;
  return wrapper;
}

cCompexDbWrapper* cCompexDbWrapper::getInstance() {
  cCompexDbWrapper& wrapper = instance();
  wrapper.initInstance();
  return &wrapper;
}

cCompexDbWrapper::cCompexDbWrapper() = default;

cCompexDbWrapper::~cCompexDbWrapper() {
  // The connection closes with the object: its last commits go to the card first, and no
  // worker thread outlives it.
  stopCommitSync();
}

int cCompexDbWrapper::onWalCommit(void* self, sqlite3* db, const char* name, int logFrames) {
  auto* wrapper = static_cast<cCompexDbWrapper*>(self);
  if (wrapper->m_commitSync.committed(logFrames))
    return SQLITE_OK;
  // Without the worker the connection folds the log back itself, as SQLite's own automatic
  // checkpoint would (the hook replaces it).
  if (logFrames >= cDbCommitSync::kCheckpointFrames)
    sqlite3_wal_checkpoint(db, name);
  return SQLITE_OK;
}

void cCompexDbWrapper::applyCommitMode(bool workerSyncs) {
  if (!m_connection)
    return;
  sqlite3* handle = m_connection->GetDatabaseHandle();
  if (workerSyncs) {
    // A commit is in the log when it returns and survives the program; the worker syncs it
    // right after. The worker's short write at a fold may hold the log: wait for it then.
    sqlite3_exec(handle, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(handle, kCommitBusyWaitMs);
  } else {
    // Full syncs: a commit costs one sync of the log instead of the journal's, the folder's
    // and the file's, and it is on the card when the commit returns, so a power cut loses no
    // stored setting.
    sqlite3_exec(handle, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(handle, 0);
  }
}

bool cCompexDbWrapper::openConnection(const std::string& hostPath) {
  try {
    m_connection =
        std::make_unique<Kompex::SQLiteDatabase>(hostPath, kOpenReadWriteCreate, nullptr);
    m_hostPath = hostPath;
    // Write-ahead log. A file that refuses (damaged, busy) keeps its journal; the schema
    // step then judges it.
    sqlite3_exec(m_connection->GetDatabaseHandle(), "PRAGMA journal_mode=WAL;", nullptr, nullptr,
                 nullptr);
    sqlite3_wal_hook(m_connection->GetDatabaseHandle(), &cCompexDbWrapper::onWalCommit, this);
    applyCommitMode(m_commitSync.running());
    return true;
  } catch (const SQLiteException& e) {
    db_error_log(kInitInstance, kSource, __LINE__, e.GetReport());
    m_connection.reset();
    return false;
  }
}

void cCompexDbWrapper::release() {
  // The worker opens the file for its folds: it must be gone before the file may go.
  stopCommitSync();
  if (!m_connection)
    return;
  m_connection->Close();
  m_connection.reset();
}

bool cCompexDbWrapper::startCommitSync() {
  if (!m_connection || m_hostPath.empty())
    return false;
  if (!m_commitSync.start(m_hostPath))
    return false;
  applyCommitMode(true);
  sdlog_message("%s: commits are synced by a worker", "cCompexDbWrapper::startCommitSync");
  return true;
}

void cCompexDbWrapper::stopCommitSync() {
  if (!m_commitSync.running())
    return;
  // Commits from here on sync themselves; those before are synced by the worker's last pass.
  applyCommitMode(false);
  m_commitSync.stop();
}

bool cCompexDbWrapper::waitCommitsSynced(uint32_t boundMs) {
  return m_commitSync.waitSynced(boundMs);
}

void cCompexDbWrapper::endCommitSyncOfInstance() {
  instance().stopCommitSync();
}

bool cCompexDbWrapper::waitCommitsSyncedOfInstance(uint32_t boundMs) {
  return instance().waitCommitsSynced(boundMs);
}

bool cCompexDbWrapper::initInstance() {
  if (m_connection)
    return true;
  std::string hostPath;
  if (!io_host_path(RUNTIME_DB_PATH, hostPath)) {
    sdlog_error("%s: no host path for %s", kInitInstance, RUNTIME_DB_PATH);
    return false;
  }
  if (!openConnection(hostPath))
    return false;
  sdlog_warning("%s: database %s opened, object %p", kInitInstance, RUNTIME_DB_PATH,
                static_cast<void*>(m_connection.get()));
  if (createTables())
    return true;
  m_connection.reset();
  return recreateAfterFailure(hostPath, m_lastSchemaFailure);
}

bool cCompexDbWrapper::recreateAfterFailure(const std::string& hostPath, int failureCode) {
  // The user's positions and bookmarks live in this file: a passing failure leaves it for
  // the next try, and a damaged one is kept aside, never deleted. A file this process made
  // itself is not moved again, so a schema that cannot be built does not pile up copies.
  if (!isDamagedFile(failureCode) || m_madeAnew) {
    sdlog_error("%s: %s kept, schema failed with SQLite code %d", kInitInstance,
                RUNTIME_DB_PATH, failureCode);
    return false;
  }
  const std::string aside = freeAsideName();
  if (!win_move_file_a(RUNTIME_DB_PATH, aside.c_str())) {
    io_report_win32_error(RUNTIME_DB_PATH, eIoReportSilent, nullptr, "MoveFileA", true);
    return false;
  }
  // Written at every threshold: the user's positions and settings start afresh from here.
  sdlog_always("%s: error: damaged %s moved to %s", kInitInstance, RUNTIME_DB_PATH, aside.c_str());
  // A journal left beside the damaged file belongs to it, not to the new one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string companion = std::string(RUNTIME_DB_PATH) + suffix;
    if (deviceFileExists(companion) &&
        !win_move_file_a(companion.c_str(), (aside + suffix).c_str()))
      io_report_win32_error(companion.c_str(), eIoReportSilent, nullptr, "MoveFileA", true);
  }
  if (!openConnection(hostPath))
    return false;
  m_madeAnew = true;
  sdlog_warning("%s: database %s re-created", kInitInstance, RUNTIME_DB_PATH);
  if (createTables()) {
    sdlog_warning("%s: tables created", kInitInstance);
    return true;
  }
  m_connection.reset();
  return false;
}

bool cCompexDbWrapper::createTables() {
  int step = 0;
  bool inTransaction = false;
  try {
    SQLiteStatement statement(getDatabase());
    // A new file gets its whole schema and first rows in one commit: one round of syncs
    // instead of one per statement, and no half-made schema after a power cut. An existing
    // file migrates statement by statement, since its foreign-key switches only act outside
    // a transaction.
    if (statement.QueryInt("SELECT count(*) FROM sqlite_master", 0) == 0) {
      statement.BeginTransaction();
      inTransaction = true;
    }
    step = 1;
    for (const char* sql : runtime_schema::baseStatements())
      statement.ExecuteSql(sql);

    step = 2;
    const std::string books = storedTableSql(statement, "inet_fav_books");
    for (const BookColumnStep& columnStep : kBookColumnSteps) {
      step = columnStep.step;
      if (mentions(books, columnStep.column))
        continue;
      if (columnStep.alterSql)
        statement.ExecuteSql(columnStep.alterSql);
      else
        migrateLibraryReference(statement, books);
    }
    step = 12;
    statement.ExecuteSql(runtime_schema::kMarkedOfflineOrderIndex);
    addContentIdIndex(statement);

    step = 13;
    for (const char* sql : runtime_schema::stationStatements())
      statement.ExecuteSql(sql);
    step = 14;
    const std::string networks = storedTableSql(statement, "wifi_preffered");
    if (mentions(networks, "autoconnect"))
      statement.ExecuteSql("ALTER TABLE [wifi_preffered] DROP COLUMN [autoconnect]");
    addColumnUnless(statement, networks, "last_connected",
                    "ALTER TABLE [wifi_preffered] ADD COLUMN [last_connected] INTEGER NULL");
    addColumnUnless(statement, networks, "bssid_needed",
                    "ALTER TABLE [wifi_preffered] ADD COLUMN [bssid_needed] INTEGER NULL");
    addColumnUnless(statement, networks, "mac_address",
                    "ALTER TABLE [wifi_preffered] ADD COLUMN [mac_address] INTEGER NULL");
    step = 15;
    const std::string stations = storedTableSql(statement, "inet_stations6");
    if (!mentions(stations, "istation_deleted")) {
      addColumnUnless(statement, stations, "user_agent",
                      "ALTER TABLE [inet_stations6] ADD COLUMN [user_agent] TEXT NULL");
      statement.ExecuteSql(
          "ALTER TABLE [inet_stations6] ADD COLUMN [istation_deleted] TINYINT NULL");
    }
    step = 16;
    statement.ExecuteSql(runtime_schema::kNetworkIndex);
    step = 17;
    statement.ExecuteSql(SQLiteStatement::FormatSql(
        "INSERT OR REPLACE INTO [settings] (param, val) VALUES ('storage_ver', %u)",
        kStorageVersion));
    step = 18;
    if (storedTableSql(statement, "cache_info").empty()) {
      for (const char* sql : runtime_schema::cacheInfoStatements())
        statement.ExecuteSql(sql);
    }
    step = 19;
    for (const char* sql : runtime_schema::playlistStatements())
      statement.ExecuteSql(sql);
    if (inTransaction)
      statement.CommitTransaction();
    return true;
  } catch (const SQLiteException& e) {
    m_lastSchemaFailure = e.GetSqliteCode();
    db_error_log(kCreateTables, kSource, __LINE__, e.GetReport());
  } catch (const std::exception&) {
    m_lastSchemaFailure = 0;
    sdlog_error("%s(%d): non-sqlite exception", kCreateTables, step);
  }
  if (inTransaction)
    rollbackSchema();
  return false;
}

void cCompexDbWrapper::rollbackSchema() {
  sqlite3* handle = getDatabase() ? getDatabase()->GetDatabaseHandle() : nullptr;
  // SQLite may have ended the transaction itself on the failure.
  if (handle && !sqlite3_get_autocommit(handle))
    sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

void cCompexDbWrapper::migrateLibraryReference(SQLiteStatement& statement,
                                               const std::string& booksSql) {
  statement.ExecuteSql(SQLiteStatement::FormatSql(
      "INSERT OR REPLACE INTO [inet_libraries] ([server_address], [service_type], "
      "[issued_type], [server_name], [user_name], [password])  VALUES(%Q, 0, 0, '', '', '')",
      "unknown"));
  statement.ExecuteSql("PRAGMA foreign_keys = OFF");
  addColumnUnless(statement, booksSql, "content_id",
                  "ALTER TABLE [inet_fav_books] ADD COLUMN [content_id] TEXT");
  statement.ExecuteSql("ALTER TABLE [inet_fav_books] ADD COLUMN [libref] TEXT");
  addColumnUnless(statement, booksSql, "shelve_status",
                  "ALTER TABLE [inet_fav_books] ADD COLUMN [shelve_status] CHAR DEFAULT 0");
  statement.ExecuteSql(
      SQLiteStatement::FormatSql("UPDATE [inet_fav_books] SET [libref] = %Q", "unknown"));
  statement.ExecuteSql(
      "CREATE UNIQUE INDEX [content_id_idx] ON [inet_fav_books] ([booktype], [libref], "
      "[content_id])");
  statement.ExecuteSql("PRAGMA foreign_keys = ON");
  append_online_setting("/Internal Card/RUNTIME/OnlineSetting.ini", true);
}

void cCompexDbWrapper::addContentIdIndex(SQLiteStatement& statement) {
  // Files made without the index may already hold the same book twice; such a file keeps
  // working without the index rather than being given up.
  try {
    statement.ExecuteSql(runtime_schema::kContentIdIndex);
  } catch (const SQLiteException& e) {
    if ((e.GetSqliteCode() & 0xff) != SQLITE_CONSTRAINT)
      throw;
    statement.Finalize();
    sdlog_warning("%s: content_id_idx not made: %s", kCreateTables,
                  e.GetErrorDescription().c_str());
  }
}

void cCompexDbWrapper::reportFailure(const char* caller, const SQLiteException& e) {
  sdlog_error("%s exception: %s", caller, e.GetReport().c_str());
  db_say_failure(e);
}

bool cCompexDbWrapper::execute(const std::string& sql, const char* caller,
                               const DbParams& params) {
  try {
    SQLiteStatement statement(getDatabase());
    db_prepare_bound(statement, sql, params);
    statement.StepAndFinalize();
    return true;
  } catch (const SQLiteException& e) {
    reportFailure(caller, e);
    return false;
  }
}

int cCompexDbWrapper::queryInt(const std::string& sql, const char* caller,
                               const DbParams& params) {
  try {
    SQLiteStatement statement(getDatabase());
    db_prepare_bound(statement, sql, params);
    const int result = statement.FetchRow() ? statement.GetColumnInt(0) : 0;
    statement.Finalize();
    return result;
  } catch (const SQLiteException& e) {
    reportFailure(caller, e);
    return 0;
  }
}
