// What the plain-text tests share: a temporary device root with a source file written as raw
// bytes, its Windows-1251 and UTF-16 paths, the converted database's path, and a second
// connection for looking at what a conversion left in the database file.
#pragma once

#include "app/text/cu_convert.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

class cTxtFixture : public ::testing::Test {
protected:
  static constexpr const char* kSourcePath = "/External Card/books/\xca\xed\xe8\xe3\xe0.txt";  // "Книга.txt"
  static constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/0123456789.db";

  cTxtFixture() { m_root.makeDir("/Internal Card/RUNTIME/CONVERTED"); }

  // Writes the source file; returns its UTF-16 path.
  std::wstring writeSource(const std::string& bytes) {
    m_root.writeFile(cu_cp1251_to_utf8(kSourcePath), bytes);
    return sourcePathWide();
  }

  static std::wstring sourcePathWide() { return cu_cp1251_to_unicode(kSourcePath); }

  bool dbExists() const { return m_root.exists(kDbPath); }

  // Runs a script on the database file through a connection of its own.
  void runOnDb(const std::string& sql) {
    Kompex::SQLiteDatabase db(m_root.hostPath(kDbPath), SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db.GetDatabaseHandle(), sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // Column 0 of every row, as text (NULL as "").
  std::vector<std::string> rows(const std::string& sql) {
    Kompex::SQLiteDatabase db(m_root.hostPath(kDbPath), SQLITE_OPEN_READONLY, nullptr);
    Kompex::SQLiteStatement statement(&db);
    statement.Prepare(sql);
    std::vector<std::string> result;
    while (statement.Step()) result.push_back(statement.GetColumnString(0));
    return result;
  }

  // "text|p" of every sentence in id order; the ids must run 1, 2, 3 ...
  std::vector<std::string> sentenceRows() {
    const std::vector<std::string> ids = rows("SELECT id FROM sentences ORDER BY id");
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(i + 1));
    return rows("SELECT text || '|' || p FROM sentences ORDER BY id");
  }

  cTempDeviceRoot m_root;
};
