// Direct SQL on an open books2.db connection for tests that look behind a store's own
// operations: run a statement, read one text or number. Values go to "?" parameters.
#pragma once

#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <cstdint>
#include <string>

namespace db_test {

// Runs one statement.
inline void exec(Kompex::SQLiteDatabase* database, const std::string& text, const DbParams& params = {})
{
  Kompex::SQLiteStatement statement(database);
  db_prepare_bound(statement, text, params);
  statement.StepAndFinalize();
}

// Column 0 of the first row as text (NULL as ""); "<none>" without a row.
inline std::string text(Kompex::SQLiteDatabase* database, const std::string& sql, const DbParams& params = {})
{
  Kompex::SQLiteStatement statement(database);
  db_prepare_bound(statement, sql, params);
  return statement.FetchRow() ? statement.GetColumnString(0) : "<none>";
}

// Column 0 of the first row as a number; -999 without a row.
inline int64_t number(Kompex::SQLiteDatabase* database, const std::string& sql, const DbParams& params = {})
{
  Kompex::SQLiteStatement statement(database);
  db_prepare_bound(statement, sql, params);
  return statement.FetchRow() ? statement.GetColumnInt64(0) : -999;
}

}  // namespace db_test
