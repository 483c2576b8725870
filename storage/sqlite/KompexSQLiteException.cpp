/*
 * Stores what the SQLite layer knows about a failure and formats it as a labelled text, which
 * print sends to standard error; the description goes in exactly as given.
 */
#include "storage/sqlite/KompexSQLiteException.h"

#include <iostream>

namespace Kompex {

SQLiteException::SQLiteException(const std::string& sourceFile, int line,
                                 const std::string& description, int sqliteCode)
    : m_sourceFile(sourceFile), m_line(line), m_description(description),
      m_sqliteCode(sqliteCode) {}

std::string SQLiteException::GetReport() const {
  return "file: " + m_sourceFile + "\nline: " + std::to_string(m_line) +
         "\nerror: " + m_description + "\n";
}

void SQLiteException::print() const {
  std::cerr << GetReport() << std::flush;
}

}  // namespace Kompex
