#include "storage/sqlite/KompexSQLiteDatabase.h"

#include "storage/sqlite/KompexSQLiteException.h"

#include <sqlite3.h>

namespace Kompex {

namespace {
const char* const kSource = "KompexSQLiteDatabase";
}

SQLiteDatabase::SQLiteDatabase() = default;

SQLiteDatabase::SQLiteDatabase(const char* fileName, int flags, const char* vfsName) {
  Open(fileName, flags, vfsName);
}

SQLiteDatabase::SQLiteDatabase(const std::string& fileName, int flags, const char* vfsName) {
  Open(fileName, flags, vfsName);
}

SQLiteDatabase::~SQLiteDatabase() {
  try {
    Close();
  } catch (const SQLiteException&) {
    // A statement someone still holds keeps the connection busy; let SQLite release it when
    // the last one is finalized rather than raise out of a destructor.
    sqlite3_close_v2(m_handle);
  }
}

void SQLiteDatabase::Open(const std::string& fileName, int flags, const char* vfsName) {
  Close();
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(fileName.c_str(), &handle, flags, vfsName);
  if (rc != SQLITE_OK) {
    const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    const int code = handle ? sqlite3_extended_errcode(handle) : rc;
    // SQLite hands out a handle even when the open fails; it must be closed all the same.
    sqlite3_close(handle);
    throw SQLiteException(kSource, __LINE__, message, code);
  }
  m_handle = handle;
  m_fileName = fileName;
}

void SQLiteDatabase::Close() {
  if (!m_handle)
    return;
  if (sqlite3_close(m_handle) != SQLITE_OK)
    throw SQLiteException(kSource, __LINE__, sqlite3_errmsg(m_handle),
                          sqlite3_extended_errcode(m_handle));
  m_handle = nullptr;
  m_fileName.clear();
}

}  // namespace Kompex
