// Values bound to the "?" parameters of a books2.db statement, so that outside text never
// becomes part of the SQL.
#pragma once

#include "storage/sqlite/KompexSQLiteStatement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// One parameter value: an integer or a UTF-8 text.
using DbParam = std::variant<int64_t, std::string>;
using DbParams = std::vector<DbParam>;

// Binds the values to parameters 1..n of the prepared statement; raises as the binds do.
void db_bind_params(Kompex::SQLiteStatement& statement, const DbParams& params);

// Prepares `sql` and binds the values: the first half of every parameterised query.
void db_prepare_bound(Kompex::SQLiteStatement& statement, const std::string& sql,
                      const DbParams& params);

class cCompexDbWrapper;

// What a failed read does besides its error-log record.
enum eDbReadReport {
  eDbReadLogOnly = 0,
  eDbReadSayError = 1,  // also "MSGID_DB_ERROR", breakable
};

// Runs a read on books2.db: every row goes to `onRow` until it returns false. False after a
// database failure, recorded in the error log under `function` and `source`.
bool db_read_rows(cCompexDbWrapper* wrapper, const char* function, const char* source, const std::string& sql,
                  const DbParams& params, const std::function<bool(Kompex::SQLiteStatement&)>& onRow,
                  eDbReadReport report = eDbReadLogOnly);
