/*
 * Runs one statement to its end and turns a Kompex exception from preparing, binding or stepping
 * it into a log entry and a false result, so callers need no catch of their own.
 */
#include "app/settings/settings_sql.h"

#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

bool settings_run_recorded(cCompexDbWrapper* database, const char* function, const std::string& sql,
                           const DbParams& params)
{
  try {
    Kompex::SQLiteStatement statement(database->getDatabase());
    db_prepare_bound(statement, sql, params);
    statement.StepAndFinalize();
    return true;
  } catch (const Kompex::SQLiteException& e) {
    db_error_log(function, "cSettings", __LINE__, e.GetReport());
    return false;
  }
}
