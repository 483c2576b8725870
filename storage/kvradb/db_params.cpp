/*
 * Runs parameterised statements: the SQL is prepared, the values are bound in list order, and a
 * read then hands row after row to the caller's function, turning a database exception into a
 * false result.
 */
#include "storage/kvradb/db_params.h"

#include "app/hooks/sound_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"

void db_bind_params(Kompex::SQLiteStatement& statement, const DbParams& params) {
  // SQLite counts parameters from 1: the values {5, "a"} go to the first and the second "?".
  int index = 1;
  for (const DbParam& param : params) {
    if (const int64_t* number = std::get_if<int64_t>(&param))
      statement.BindInt64(index, *number);
    else
      statement.BindText(index, std::get<std::string>(param));
    ++index;
  }
}

void db_prepare_bound(Kompex::SQLiteStatement& statement, const std::string& sql,
                      const DbParams& params) {
  statement.Prepare(sql);
  db_bind_params(statement, params);
}

bool db_read_rows(cCompexDbWrapper* wrapper, const char* function, const char* source, const std::string& sql,
                  const DbParams& params, const std::function<bool(Kompex::SQLiteStatement&)>& onRow,
                  eDbReadReport report) {
  try {
    Kompex::SQLiteStatement statement(wrapper->getDatabase());
    db_prepare_bound(statement, sql, params);
    // When onRow stops the loop early the read still counts as successful, so the result tells
    // nothing about how many rows came.
    while (statement.FetchRow() && onRow(statement)) {
    }
    statement.Finalize();
    return true;
  } catch (const Kompex::SQLiteException& e) {
    // The recorded line is the one here; only function and source lead to the caller.
    db_error_log(function, source, __LINE__, e.GetReport());
    if (report == eDbReadSayError) sound_hook_say("MSGID_DB_ERROR", true);
    return false;
  }
}
