// One prepared statement at a time on a connection, with the one-statement and one-value
// conveniences every database user needs. Every failure raises SQLiteException; callers
// finalize (or destroy the object) before preparing the next text.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace Kompex {

class SQLiteDatabase;

class SQLiteStatement {
public:
  // Remembers the database (not owned; null makes every Prepare raise).
  explicit SQLiteStatement(SQLiteDatabase* database);

  // Finalizes a prepared statement.
  virtual ~SQLiteStatement();

  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // Prepares the whole UTF-8 text; raises on a null database, SQLite's refusal or a text
  // that holds no statement.
  void Prepare(const char* sql);
  void Prepare(const std::string& sql);

  // Runs one step: true for a row, false when done; raises for every other result.
  bool Step();

  // Runs one step for reading: true for a row; raises only on SQLITE_ERROR, SQLITE_BUSY and
  // SQLITE_MISUSE; every other result ends the rows (false).
  bool FetchRow();

  // Finalizes the statement (none afterwards); returns SQLite's result.
  int Finalize();

  // Step, then Finalize.
  void StepAndFinalize();

  // Makes the prepared statement ready to run again with new bindings, so that a statement
  // run for many rows is parsed once. Returns SQLite's result, which repeats the failure of
  // the last step (already raised by it).
  int Reset();

  // Prepare, Step, Finalize: for statements without result rows.
  void ExecuteSql(const char* sql);
  void ExecuteSql(const std::string& sql);

  // Bind a value to parameter `index` (from 1); raise on failure. Text is copied.
  void BindInt(int index, int value);
  void BindInt64(int index, int64_t value);
  void BindText(int index, const std::string& value);

  // Column getters (index from 0); raise without a statement or for an index out of range.
  int GetColumnInt(int column);
  int64_t GetColumnInt64(int column);
  // Valid until the next step or finalize.
  const void* GetColumnBlob(int column);
  int GetColumnBytes(int column);
  // A NULL column gives "".
  std::string GetColumnString(int column);

  // Single-value queries: column 0 of the first row, or `defaultValue` without a row.
  int QueryInt(const char* sql, int defaultValue);
  int QueryInt(const std::string& sql, int defaultValue);
  int64_t QueryInt64(const char* sql, int64_t defaultValue);
  int64_t QueryInt64(const std::string& sql, int64_t defaultValue);
  std::string QueryString(const char* sql, const std::string& defaultValue);
  std::string QueryString(const std::string& sql, const std::string& defaultValue);

  // SQLite's printf ("%Q" quoted literal or NULL, "%q" escaped text, "%s", "%d", "%u" ...).
  static std::string FormatSql(const char* format, ...);

  // Run "BEGIN;" and "COMMIT;".
  void BeginTransaction();
  void CommitTransaction();

  // Raise "empty statement pointer" when nothing is prepared.
  void CheckStatement();
  // Raise "database pointer invalid" when the statement has no database.
  void CheckDatabase();
  // Raise "<getter> column number does not exists" unless 0 <= column < column count.
  void CheckColumnNumber(int column, const char* getterName);

private:
  [[noreturn]] void raiseSqliteError(int line, int code);

  sqlite3_stmt* m_statement = nullptr;
  SQLiteDatabase* m_database;
};

}  // namespace Kompex
