// The one way the SQLite access layer reports a failure: an exception that carries the
// failing source, its line, the description (SQLite's message or one of the layer's fixed
// texts) and SQLite's result code. Owners of a database catch it at their own edge.
#pragma once

#include <exception>
#include <string>

namespace Kompex {

class SQLiteException : public std::exception {
public:
  // `sqliteCode` is SQLite's result code of the failure, 0 for the layer's own checks.
  SQLiteException(const std::string& sourceFile, int line, const std::string& description,
                  int sqliteCode = 0);

  // "file: <source>\nline: <line>\nerror: <description>\n", the text every catch block logs.
  std::string GetReport() const;

  // Writes the report to standard error and flushes it.
  void print() const;

  // The description alone.
  const std::string& GetErrorDescription() const { return m_description; }

  // The source that raised it ("KompexSQLiteStatement" or "KompexSQLiteDatabase").
  const std::string& GetFilename() const { return m_sourceFile; }

  // The line at which it was raised.
  int GetLineNumber() const { return m_line; }

  // SQLite's extended result code (SQLITE_CORRUPT, SQLITE_IOERR_READ ...), 0 when SQLite did
  // not report the failure; owners tell a damaged file from a passing I/O error by it.
  int GetSqliteCode() const { return m_sqliteCode; }

  // The description, for code that catches std::exception.
  const char* what() const noexcept override { return m_description.c_str(); }

private:
  std::string m_sourceFile;
  int m_line;
  std::string m_description;
  int m_sqliteCode;
};

}  // namespace Kompex
