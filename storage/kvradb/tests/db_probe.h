// A second connection on a test's books2.db, for looking at what the program wrote and for
// laying old files down before the program opens them.
#pragma once

#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"

#include <string>
#include <vector>

class cDbProbe {
public:
  explicit cDbProbe(const cTempDeviceRoot& root)
      : m_db(root.hostPath(RUNTIME_DB_PATH), 6, nullptr) {}

  // Runs one statement.
  void run(const std::string& sql) {
    Kompex::SQLiteStatement statement(&m_db);
    statement.ExecuteSql(sql);
  }

  int queryInt(const std::string& sql) {
    Kompex::SQLiteStatement statement(&m_db);
    return statement.QueryInt(sql, -1);
  }

  std::string queryString(const std::string& sql) {
    Kompex::SQLiteStatement statement(&m_db);
    return statement.QueryString(sql, "<none>");
  }

  // Column 0 of every row of a query.
  std::vector<std::string> rows(const std::string& sql) {
    Kompex::SQLiteStatement statement(&m_db);
    statement.Prepare(sql);
    std::vector<std::string> result;
    while (statement.FetchRow())
      result.push_back(statement.GetColumnString(0));
    return result;
  }

  // "name|declared type|notnull|default" of every column, in table order.
  std::vector<std::string> columns(const std::string& table) {
    return rows("SELECT name || '|' || type || '|' || [notnull] || '|' || "
                "ifnull(dflt_value, '') FROM pragma_table_info('" + table + "')");
  }

  std::vector<std::string> columnNames(const std::string& table) {
    return rows("SELECT name FROM pragma_table_info('" + table + "')");
  }

  bool hasIndex(const std::string& name) {
    return queryInt("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='" + name +
                    "'") == 1;
  }

private:
  Kompex::SQLiteDatabase m_db;
};
