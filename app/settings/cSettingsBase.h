// The settings store: named string values of the [settings] table of books2.db, cached in
// memory and written back on flush, and changed by one thread at a time inside an edit that
// is committed or cancelled as a whole. Every reader gives its own default; defaults are never
// stored. Any thread may use it; one lock covers the cache, the edit overlay and its owner.
#pragma once

#include "platform/wince/wintypes.h"

#include <map>
#include <mutex>
#include <string>

class cCompexDbWrapper;

class cSettingsBase {
public:
  // A store over the books2.db wrapper (not owned; its connection may be missing).
  explicit cSettingsBase(cCompexDbWrapper* database);

  // Frees the cache without flushing: values still dirty are lost.
  virtual ~cSettingsBase();

  cSettingsBase(const cSettingsBase&) = delete;
  cSettingsBase& operator=(const cSettingsBase&) = delete;

  // Stores a value (in the edit overlay when the calling thread owns the edit); a new or
  // different value becomes dirty, an equal one changes nothing.
  void setValue(const char* key, const char* value);
  void setString(const std::string& key, const std::string& value);

  // The cached or stored value, else `defaultValue` (which is not stored).
  std::string getValue(const std::string& key, const std::string& defaultValue);
  std::string getString(const char* key, const char* defaultValue);

  // The value read as "%d" reads it ("12ab" gives 12); the default when it does not start
  // with a number.
  int getInt(const char* key, int defaultValue);

  // Stores "%d" of value and flushes when flushNow; false only when that flush failed.
  bool setInt(const char* key, int value, bool flushNow);

  // Writes every dirty entry in key order; true when all were written. A failed entry stays
  // dirty for the next flush; "MSGID_DB_ERROR" is said after the store's lock is released.
  bool flush();

  // True when the calling thread now owns the edit; edits do not nest.
  bool beginParameterEdit();

  // Merges the owner's edit into the cache (all dirty), ends the edit and returns the flush.
  bool commitParameterEdit();

  // Drops the owner's edit; from another thread only logs.
  void cancelParameterEdit();

  // The value stored in the table, bypassing the cache; false when there is none.
  bool readParam(const char* key, std::string& value);

  // The largest value of a column of a table as an int; 0 when empty or on error. The names
  // are quoted as identifiers, so no name can change the statement.
  int getMax32(const char* column, const char* table);

protected:
  // The wrapper the store reads and writes through.
  cCompexDbWrapper* database() const { return m_database; }

private:
  struct Entry {
    std::string value;
    bool dirty = false;
  };
  // Byte-wise key order: the flush writes in this order.
  using EntryMap = std::map<std::string, Entry>;

  // The overlay's value during an edit (for every thread), else the cache's.
  bool _findCached(const std::string& key, std::string& value);
  // The table's row; false when there is none or the read failed (recorded in the error log).
  bool _readString(const std::string& key, std::string& value);
  // Writes one row with bound values; false after a logged failure (nothing is spoken here).
  bool _writeString(const std::string& key, const std::string& value);

  bool readRow(const std::string& key, std::string& value, const char* function);
  bool hasDirtyEntries() const;
  // Runs BEGIN, COMMIT or ROLLBACK of a flush; false after a logged failure.
  bool runFlushStatement(const char* sql);
  // Keeps a value just loaded from the table unless a writer got there first; returns the
  // value the store now holds.
  std::string storeLoaded(const std::string& key, const std::string& value);
  void logFlushedChange(const std::string& key, const std::string& value);
  void logOwnerMismatch(const char* function, DWORD caller);

  cCompexDbWrapper* m_database;
  std::recursive_mutex m_lock;
  EntryMap m_cache;
  EntryMap m_overlay;
  DWORD m_editOwner = 0;
};
