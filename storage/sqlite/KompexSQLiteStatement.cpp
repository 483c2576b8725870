/*
 * Wraps a single SQLite statement handle through its life: Prepare compiles a text, the Bind calls
 * fill its parameters, Step or FetchRow runs it, the getters read the current row and Finalize
 * frees it. ExecuteSql and the Query calls run that whole sequence in one go. They share the one
 * handle, so calling them, or the transaction calls, on an object drops whatever it had prepared
 * before. SQLite's result codes become SQLiteException, except where FetchRow, Reset and Finalize
 * hand the outcome back as a value.
 */
#include "storage/sqlite/KompexSQLiteStatement.h"

#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <sqlite3.h>

#include <cstdarg>

namespace Kompex {

namespace {
const char* const kSource = "KompexSQLiteStatement";
}

SQLiteStatement::SQLiteStatement(SQLiteDatabase* database) : m_database(database) {}

SQLiteStatement::~SQLiteStatement() {
  Finalize();
}

// The message and extended code describe the connection's latest failure, so this must run before
// another SQLite call on it. A duplicate in a UNIQUE column, for instance, arrives as code 19 and
// is raised with 2067. Without a connection the general text for the code has to do.
void SQLiteStatement::raiseSqliteError(int line, int code) {
  sqlite3* handle = m_database ? m_database->GetDatabaseHandle() : nullptr;
  if (!handle)
    throw SQLiteException(kSource, line, sqlite3_errstr(code), code);
  throw SQLiteException(kSource, line, sqlite3_errmsg(handle), sqlite3_extended_errcode(handle));
}

void SQLiteStatement::CheckDatabase() {
  // A closed connection is as unusable as none; SQLite would only answer "misuse".
  if (!m_database || !m_database->GetDatabaseHandle())
    throw SQLiteException(kSource, __LINE__, "database pointer invalid");
}

void SQLiteStatement::CheckStatement() {
  if (!m_statement)
    throw SQLiteException(kSource, __LINE__, "empty statement pointer");
}

void SQLiteStatement::CheckColumnNumber(int column, const char* getterName) {
  // With two columns, 0 and 1 pass while -1 and 2 raise. The count belongs to the statement, so
  // the check passes even before a row was fetched.
  if (column < 0 || column >= sqlite3_column_count(m_statement))
    throw SQLiteException(kSource, __LINE__,
                          std::string(getterName) + " column number does not exists");
}

void SQLiteStatement::Prepare(const char* sql) {
  CheckDatabase();
  // A statement left prepared would leak and keep the connection from closing.
  Finalize();
  const int rc =
      sqlite3_prepare_v2(m_database->GetDatabaseHandle(), sql, -1, &m_statement, nullptr);
  if (rc != SQLITE_OK)
    raiseSqliteError(__LINE__, rc);
  // SQLite reports success but gives no statement for a text of blanks or comments alone.
  if (!m_statement)
    throw SQLiteException(kSource, __LINE__, "Prepare() SQL statement failed");
}

void SQLiteStatement::Prepare(const std::string& sql) {
  Prepare(sql.c_str());
}

bool SQLiteStatement::Step() {
  const int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  raiseSqliteError(__LINE__, rc);
}

bool SQLiteStatement::FetchRow() {
  const int rc = sqlite3_step(m_statement);
  switch (rc) {
  case SQLITE_ROW:
    return true;
  case SQLITE_ERROR:
    raiseSqliteError(__LINE__, rc);
  case SQLITE_BUSY:
    throw SQLiteException(kSource, __LINE__, "FetchRow() SQLITE_BUSY", rc);
  case SQLITE_MISUSE:
    throw SQLiteException(kSource, __LINE__, "FetchRow() SQLITE_MISUSE", rc);
  // Other failures, a violated constraint among them, end up here and look like the end of the
  // rows; Step raises for them.
  default:
    return false;
  }
}

int SQLiteStatement::Finalize() {
  // Finalizing null does nothing and returns 0, which lets the destructor and Prepare call this
  // without a check. Clearing the pointer keeps the statement from being finalized twice.
  const int rc = sqlite3_finalize(m_statement);
  m_statement = nullptr;
  return rc;
}

void SQLiteStatement::StepAndFinalize() {
  // If this raises, Finalize is not reached; the next Prepare or the destructor frees the
  // statement.
  Step();
  Finalize();
}

int SQLiteStatement::Reset() {
  // Bindings survive a reset: a parameter that is not bound again keeps its last value.
  return sqlite3_reset(m_statement);
}

void SQLiteStatement::ExecuteSql(const char* sql) {
  Prepare(sql);
  Step();
  Finalize();
}

void SQLiteStatement::ExecuteSql(const std::string& sql) {
  ExecuteSql(sql.c_str());
}

// Binding must come before the first step or after Reset; in between SQLite answers with misuse,
// which is raised.
void SQLiteStatement::BindInt(int index, int value) {
  const int rc = sqlite3_bind_int(m_statement, index, value);
  if (rc != SQLITE_OK)
    raiseSqliteError(__LINE__, rc);
}

void SQLiteStatement::BindInt64(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(m_statement, index, value);
  if (rc != SQLITE_OK)
    raiseSqliteError(__LINE__, rc);
}

void SQLiteStatement::BindText(int index, const std::string& value) {
  const int rc = sqlite3_bind_text(m_statement, index, value.data(),
                                   static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK)
    raiseSqliteError(__LINE__, rc);
}

int SQLiteStatement::GetColumnInt(int column) {
  CheckStatement();
  CheckColumnNumber(column, "GetColumnInt()");
  return sqlite3_column_int(m_statement, column);
}

int64_t SQLiteStatement::GetColumnInt64(int column) {
  CheckStatement();
  CheckColumnNumber(column, "GetColumnInt64()");
  // GetColumnInt would keep just the low 32 bits of a large value: 5000000000 would come back as
  // 705032704.
  return sqlite3_column_int64(m_statement, column);
}

const void* SQLiteStatement::GetColumnBlob(int column) {
  CheckStatement();
  CheckColumnNumber(column, "GetColumnBlob()");
  return sqlite3_column_blob(m_statement, column);
}

int SQLiteStatement::GetColumnBytes(int column) {
  CheckStatement();
  CheckColumnNumber(column, "GetColumnBytes()");
  return sqlite3_column_bytes(m_statement, column);
}

std::string SQLiteStatement::GetColumnString(int column) {
  CheckStatement();
  CheckColumnNumber(column, "GetColumnString()");
  // This call may convert the value to text, so it has to come before the byte count, which then
  // measures the converted form.
  const unsigned char* text = sqlite3_column_text(m_statement, column);
  if (!text)
    return std::string();
  // The byte count keeps texts with embedded zero bytes whole.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

int SQLiteStatement::QueryInt(const char* sql, int defaultValue) {
  Prepare(sql);
  // The value is taken before Finalize ends the row. A row holding NULL gives 0, not defaultValue.
  const int result = FetchRow() ? GetColumnInt(0) : defaultValue;
  Finalize();
  return result;
}

int SQLiteStatement::QueryInt(const std::string& sql, int defaultValue) {
  return QueryInt(sql.c_str(), defaultValue);
}

int64_t SQLiteStatement::QueryInt64(const char* sql, int64_t defaultValue) {
  Prepare(sql);
  const int64_t result = FetchRow() ? GetColumnInt64(0) : defaultValue;
  Finalize();
  return result;
}

int64_t SQLiteStatement::QueryInt64(const std::string& sql, int64_t defaultValue) {
  return QueryInt64(sql.c_str(), defaultValue);
}

std::string SQLiteStatement::QueryString(const char* sql, const std::string& defaultValue) {
  Prepare(sql);
  std::string result = FetchRow() ? GetColumnString(0) : defaultValue;
  Finalize();
  return result;
}

std::string SQLiteStatement::QueryString(const std::string& sql,
                                         const std::string& defaultValue) {
  return QueryString(sql.c_str(), defaultValue);
}

std::string SQLiteStatement::FormatSql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = sqlite3_vmprintf(format, args);
  va_end(args);
  if (!text)
    throw SQLiteException(kSource, __LINE__,
                          "unable to allocate enough memory to hold the resulting string");
  // The buffer belongs to SQLite's allocator, so it is copied and then released with sqlite3_free.
  std::string result(text);
  sqlite3_free(text);
  return result;
}

// The transaction belongs to the connection, so other statement objects on it take part. SQLite
// does not nest them: a second BEGIN raises.
void SQLiteStatement::BeginTransaction() {
  ExecuteSql("BEGIN;");
}

void SQLiteStatement::CommitTransaction() {
  ExecuteSql("COMMIT;");
}

}  // namespace Kompex
