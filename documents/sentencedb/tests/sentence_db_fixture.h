// What the sentence-database tests share: a temporary device root with the folder of
// converted documents, a second connection for looking at what a cSentenceDb wrote (or
// laying down a file before it opens one), and a capture of the console's standard output.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class cSentenceDbFixture : public ::testing::Test {
protected:
  static constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/0123456789.db";
  static constexpr const char* kOtherDbPath = "/Internal Card/RUNTIME/CONVERTED/abcdef.db";

  cSentenceDbFixture() { m_root.makeDir("/Internal Card/RUNTIME/CONVERTED"); }

  // Runs a script on the file at a device path, creating it when missing.
  void run(const std::string& sql, const char* devicePath = kDbPath) {
    Kompex::SQLiteDatabase db(m_root.hostPath(devicePath), 6, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db.GetDatabaseHandle(), sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // Column 0 of every row, as text (NULL as "").
  std::vector<std::string> rows(const std::string& sql, const char* devicePath = kDbPath) {
    Kompex::SQLiteDatabase db(m_root.hostPath(devicePath), 2, nullptr);
    Kompex::SQLiteStatement statement(&db);
    statement.Prepare(sql);
    std::vector<std::string> result;
    while (statement.Step())
      result.push_back(statement.GetColumnString(0));
    return result;
  }

  bool hasTable(const char* name, const char* devicePath = kDbPath) {
    return !rows("SELECT name FROM sqlite_master WHERE type='table' AND name='" +
                     std::string(name) + "'",
                 devicePath)
                .empty();
  }

  // The page starts of a file, in page order.
  std::vector<std::string> pageStarts(const char* devicePath = kDbPath) {
    return rows("SELECT offset FROM pages ORDER BY id", devicePath);
  }

  cTempDeviceRoot m_root;
};

// Collects what is written to std::cout while it lives.
class cCoutCapture {
public:
  cCoutCapture() : m_previous(std::cout.rdbuf(m_captured.rdbuf())) {}
  ~cCoutCapture() { std::cout.rdbuf(m_previous); }
  cCoutCapture(const cCoutCapture&) = delete;
  cCoutCapture& operator=(const cCoutCapture&) = delete;

  std::string text() const { return m_captured.str(); }

private:
  std::ostringstream m_captured;
  std::streambuf* m_previous;
};
