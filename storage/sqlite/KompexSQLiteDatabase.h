// One open SQLite connection. Opening and closing raise SQLiteException on failure; the
// object never logs or retries. Owned by whoever created it; statements borrow it.
#pragma once

#include <string>

struct sqlite3;

namespace Kompex {

class SQLiteDatabase {
public:
  // A closed object (the base part of the runtime-database wrapper, never opened).
  SQLiteDatabase();

  // Constructs closed, then opens; raises when the open fails.
  SQLiteDatabase(const char* fileName, int flags, const char* vfsName);
  SQLiteDatabase(const std::string& fileName, int flags, const char* vfsName);

  // Closes the connection; never raises.
  virtual ~SQLiteDatabase();

  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Opens `fileName` (UTF-8) with SQLite's open flags (6 read-write and create, 2 read-write
  // of an existing file), closing an open connection first; raises on failure.
  void Open(const std::string& fileName, int flags, const char* vfsName);

  // Closes an open connection; raises when SQLite refuses (statements still prepared).
  void Close();

  // The connection handle, null while closed.
  sqlite3* GetDatabaseHandle() const { return m_handle; }

  // The file name given at open, empty while closed.
  const std::string& GetDatabaseFilename() const { return m_fileName; }

private:
  sqlite3* m_handle = nullptr;
  std::string m_fileName;
};

}  // namespace Kompex
