/*
 * Keeps settings as strings in a write-back cache: a read tries the edit overlay, then the cache,
 * then the table, while a write stays in memory as a dirty entry until a flush. An edit belongs to
 * the thread that began it; that thread's writes gather in the overlay and move to the cache on
 * commit, which then flushes. The lock is recursive because methods holding it call others that
 * take it again. Database exceptions are caught here and end as false, 0 or the caller's default.
 */
#include "app/settings/cSettingsBase.h"

#include "app/log/sdlog.h"
#include "app/settings/settings_text.h"
#include "app/text/text_format.h"
#include "platform/wince/threads.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_failure.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <vector>

namespace {

constexpr const char* kSource = "cSettings";

// Whether a write of the flush running on this thread found the card full: the writes note it
// where they catch the failure, the flush says it once its lock is released.
thread_local bool t_flushMetFullCard = false;

}  // namespace

cSettingsBase::cSettingsBase(cCompexDbWrapper* database) : m_database(database) {}

cSettingsBase::~cSettingsBase() = default;

void cSettingsBase::setValue(const char* key, const char* value)
{
  setString(key, value);
}

void cSettingsBase::setString(const std::string& key, const std::string& value)
{
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Owner 0 means no edit is active. While one is, writes from other threads go straight to the
  // cache, so cancelling the edit does not undo them.
  const bool toOverlay = m_editOwner != 0 && m_editOwner == GetCurrentThreadId();
  EntryMap& target = toOverlay ? m_overlay : m_cache;
  auto found = target.find(key);
  if (found == target.end()) {
    target.emplace(key, Entry{value, true});
  } else if (found->second.value != value) {
    // An equal value leaves the dirty flag as it was, so a change still waiting for a flush keeps
    // waiting.
    found->second.value = value;
    found->second.dirty = true;
  }
}

std::string cSettingsBase::getValue(const std::string& key, const std::string& defaultValue)
{
  std::string value;
  if (_findCached(key, value)) return value;
  // The table is read without the lock, so a slow database never holds up cached readers.
  if (!_readString(key, value)) return defaultValue;
  // Another thread may have set the key during the unlocked read, so the result is what the store
  // holds now, not necessarily what the table gave.
  return storeLoaded(key, value);
}

std::string cSettingsBase::getString(const char* key, const char* defaultValue)
{
  return getValue(key, defaultValue);
}

int cSettingsBase::getInt(const char* key, int defaultValue)
{
  int value = 0;
  // The default travels through getValue as text and is parsed back; the fallback here serves a
  // stored value that is no number, so "abc" with default 5 gives 5.
  if (!settings_parse_int(getValue(key, string_printf("%d", defaultValue)), value)) return defaultValue;
  return value;
}

bool cSettingsBase::setInt(const char* key, int value, bool flushNow)
{
  setString(key, string_printf("%d", value));
  return flushNow ? flush() : true;
}

bool cSettingsBase::flush()
{
  bool allWritten = true;
  bool full = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The flag outlives a flush because it belongs to the thread; without this reset an earlier
    // full card would be reported again for a different failure.
    t_flushMetFullCard = false;
    // The pointers stay valid because map nodes do not move and the lock keeps other threads from
    // changing the cache before the flags are cleared.
    std::vector<Entry*> written;
    // One transaction instead of one disk sync per row keeps the lock short; entries become
    // clean only once the commit holds, so a failed commit loses nothing.
    const bool inTransaction = hasDirtyEntries() && runFlushStatement("BEGIN;");
    // If BEGIN failed, the rows are still written, each committing on its own. One failed row does
    // not stop the others either; it just stays dirty.
    for (auto& [key, entry] : m_cache) {
      if (!entry.dirty) continue;
      // Must come before the write, since it reads the old value from the table to log the change.
      if (sdlog_get_level() >= eLevelMessage) logFlushedChange(key, entry.value);
      if (_writeString(key, entry.value)) {
        written.push_back(&entry);
      } else {
        sdlog_assert_failed(kSource, __LINE__, "_writeString(key, value)");
        allWritten = false;
      }
    }
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail, so it
    // is rolled back. Emptying the list keeps every entry dirty for the next flush.
    if (inTransaction && !runFlushStatement("COMMIT;")) {
      runFlushStatement("ROLLBACK;");
      written.clear();
      allWritten = false;
    }
    for (Entry* entry : written) entry->dirty = false;
    full = t_flushMetFullCard;
  }
  // Speech reads settings on its own thread: speaking under the lock could deadlock.
  if (!allWritten) db_say_failure(full);
  return allWritten;
}

bool cSettingsBase::beginParameterEdit()
{
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const DWORD caller = GetCurrentThreadId();
  // This also refuses a second begin from the thread that already owns the edit, so its pending
  // values are not cleared.
  if (m_editOwner != 0) {
    sdlog_error("%s: parameter edit already active, owner=%lu caller=%lu",
                "cSettingsBase::beginParameterEdit", static_cast<unsigned long>(m_editOwner),
                static_cast<unsigned long>(caller));
    return false;
  }
  m_overlay.clear();
  m_editOwner = caller;
  return true;
}

bool cSettingsBase::commitParameterEdit()
{
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const DWORD caller = GetCurrentThreadId();
    if (m_editOwner != caller) {
      logOwnerMismatch("cSettingsBase::commitParameterEdit", caller);
      return false;
    }
    // The edit wins over anything another thread cached meanwhile: with "4" in the overlay and "6"
    // in the cache, "4" remains and is written.
    for (auto& [key, entry] : m_overlay) m_cache[key] = Entry{entry.value, true};
    m_overlay.clear();
    m_editOwner = 0;
  }
  // Runs after the block has released the lock. Because the lock is recursive, flush would
  // otherwise speak its failure while this thread still held it.
  return flush();
}

void cSettingsBase::cancelParameterEdit()
{
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const DWORD caller = GetCurrentThreadId();
  if (m_editOwner != caller) {
    logOwnerMismatch("cSettingsBase::cancelParameterEdit", caller);
    return;
  }
  m_overlay.clear();
  m_editOwner = 0;
}

bool cSettingsBase::readParam(const char* key, std::string& value)
{
  // A cached change that has not been flushed is not seen here.
  return readRow(key, value, "cSettingsBase::readParam");
}

int cSettingsBase::getMax32(const char* column, const char* table)
{
  try {
    Kompex::SQLiteStatement statement(m_database->getDatabase());
    // %w doubles any quote inside a name, so a"b becomes "a""b" and stays one identifier.
    return statement.QueryInt(Kompex::SQLiteStatement::FormatSql("SELECT MAX(\"%w\") FROM \"%w\"", column, table), 0);
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsBase::getMax32", kSource, __LINE__, e.GetReport());
    return 0;
  }
}

bool cSettingsBase::_findCached(const std::string& key, std::string& value)
{
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Uncommitted values are visible to every thread: with "4" cached and "7" in the overlay, all
  // read "7" until a cancel brings "4" back.
  if (m_editOwner != 0) {
    auto inOverlay = m_overlay.find(key);
    if (inOverlay != m_overlay.end()) {
      value = inOverlay->second.value;
      return true;
    }
  }
  auto inCache = m_cache.find(key);
  if (inCache == m_cache.end()) return false;
  value = inCache->second.value;
  return true;
}

bool cSettingsBase::_readString(const std::string& key, std::string& value)
{
  return readRow(key, value, "cSettingsBase::_readString");
}

bool cSettingsBase::_writeString(const std::string& key, const std::string& value)
{
  try {
    Kompex::SQLiteStatement statement(m_database->getDatabase());
    db_prepare_bound(statement, "INSERT OR REPLACE INTO settings (param, val) VALUES (?, ?)", {key, value});
    statement.StepAndFinalize();
    return true;
  } catch (const Kompex::SQLiteException& e) {
    sdlog_error("%s exception: %s", "cSettingsBase::flush", e.GetReport().c_str());
    if (db_failure_is_full(e)) t_flushMetFullCard = true;
    return false;
  }
}

bool cSettingsBase::hasDirtyEntries() const
{
  // Takes no lock, so the caller must hold it. It spares a flush with nothing to write from
  // opening a transaction.
  for (const auto& [key, entry] : m_cache) {
    if (entry.dirty) return true;
  }
  return false;
}

bool cSettingsBase::runFlushStatement(const char* sql)
{
  try {
    Kompex::SQLiteStatement statement(m_database->getDatabase());
    statement.ExecuteSql(sql);
    return true;
  } catch (const Kompex::SQLiteException& e) {
    sdlog_error("%s exception: %s", "cSettingsBase::flush", e.GetReport().c_str());
    if (db_failure_is_full(e)) t_flushMetFullCard = true;
    return false;
  }
}

bool cSettingsBase::readRow(const std::string& key, std::string& value, const char* function)
{
  try {
    Kompex::SQLiteStatement statement(m_database->getDatabase());
    db_prepare_bound(statement, "SELECT [val] FROM [settings] WHERE [param]=?", {key});
    // A missing row and a failed read both return false with value untouched, so getValue answers
    // either with the default.
    if (!statement.FetchRow()) return false;
    value = statement.GetColumnString(0);
    return true;
  } catch (const Kompex::SQLiteException& e) {
    db_error_log(function, kSource, __LINE__, e.GetReport());
    return false;
  }
}

std::string cSettingsBase::storeLoaded(const std::string& key, const std::string& value)
{
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::string current;
  // The check and the store happen under one lock, so a newer value set since the table was read
  // is not overwritten by the older one.
  if (_findCached(key, current)) return current;
  setString(key, value);
  return value;
}

void cSettingsBase::logFlushedChange(const std::string& key, const std::string& value)
{
  std::string stored;
  // An entry whose value equals the stored one is written without a log line.
  if (!_readString(key, stored)) {
    sdlog_message("%s: save new setting %s: %s", "cSettingsBase::flush", key.c_str(),
                  settings_value_for_log(key, value).c_str());
  } else if (stored != value) {
    sdlog_message("%s: update setting %s: %s->%s", "cSettingsBase::flush", key.c_str(),
                  settings_value_for_log(key, stored).c_str(), settings_value_for_log(key, value).c_str());
  }
}

void cSettingsBase::logOwnerMismatch(const char* function, DWORD caller)
{
  // Reads the owner, so it is called with the lock held.
  sdlog_error("%s: parameter edit owner mismatch, owner=%lu caller=%lu", function,
              static_cast<unsigned long>(m_editOwner), static_cast<unsigned long>(caller));
}
