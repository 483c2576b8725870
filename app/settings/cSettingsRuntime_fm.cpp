// The FM station lists of the radio: the found list serves levels 0 and 1, the favourites
// level 2; level 3 (internet radio) keeps only its index here.
#include "app/settings/cSettingsRuntime.h"

#include "app/log/sdlog.h"
#include "app/settings/settings_sql.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <string>

namespace {

// Both bounds are included; load_freq ignores a "freq_tunned" outside them.
constexpr int kMinTunedFreq = 6400;
constexpr int kMaxTunedFreq = 10800;

// The station table of a level; null for a level without one.
const char* stationTable(int level)
{
  if (level == 0 || level == 1) return "found_stations";
  if (level == 2) return "fav_stations";
  return nullptr;
}

const char* indexKey(int level)
{
  if (level == 0 || level == 1) return "fm_found_idx";
  if (level == 2) return "fm_fav_idx";
  // Level 3 has an index key but no station table, so callers must not assume that one implies the
  // other.
  if (level == 3) return "fm_inet_idx";
  return nullptr;
}

// One row of the level's table: the station itself, the lowest, or the neighbour in the
// direction, falling back to the other end of the list when the neighbour is missing.
std::string stationQuery(const std::string& table, int number, int direction)
{
  const std::string columns = "SELECT [number],[freq] FROM [" + table + "]";
  // Number 0 without a direction asks for the lowest station; this is the one query with no
  // placeholder to bind.
  if (direction == 0) {
    if (number == 0) return columns + " ORDER BY [number] ASC LIMIT 1";
    return columns + " WHERE [number]=?";
  }
  // With stations 1, 3 and 7, going up from 3 finds 7; going up from 7 finds no neighbour and
  // wraps to 1, and going down from 1 wraps to 7.
  const bool up = direction > 0;
  const std::string order = up ? " ORDER BY [number] ASC LIMIT 1" : " ORDER BY [number] DESC LIMIT 1";
  const std::string next = columns + (up ? " WHERE [number]>?" : " WHERE [number]<?") + order;
  const std::string wrap = columns + order;
  // The neighbour has pick 0 and the wrapped row pick 1, so the sort prefers the neighbour. Each
  // part sits in a subquery because SQLite accepts no ORDER BY or LIMIT on a single member of a
  // UNION. In a list of one station the wrap returns that station itself.
  return "SELECT [number],[freq],0 AS [pick] FROM (" + next + ") UNION ALL SELECT [number],[freq],1 FROM (" +
         wrap + ") ORDER BY [pick] LIMIT 1";
}

}  // namespace

void cSettingsRuntime::save_subfunc(int level, int number, int freq)
{
  const char* key = indexKey(level);
  SDLOG_ASSERT(key != nullptr);
  if (key == nullptr) return;
  setInt("fm_subfunc", level, false);
  setInt(key, number, false);
  // Level 3 must leave before stationTable, whose null would otherwise be made into a string. A
  // negative freq only moves the remembered position.
  if (level == 3 || freq < 0) return;
  const std::string table = stationTable(level);
  // Number 0 touches no row, yet at level 0 its frequency is still remembered below.
  if (number > 0) {
    if (freq != 0) {
      database()->execute("INSERT OR REPLACE INTO [" + table + "] (number, freq) VALUES (?,?)",
                          "cSettingsRuntime::save_subfunc", {int64_t{number}, int64_t{freq}});
    } else {
      database()->execute("DELETE FROM [" + table + "] WHERE number=?", "cSettingsRuntime::save_subfunc",
                          {int64_t{number}});
    }
  }
  if (level == 0) setInt("freq_tunned", freq, false);
}

int cSettingsRuntime::load_freq(int level, int number, int& foundNumber, int direction)
{
  foundNumber = 0;
  const char* table = stationTable(level);
  SDLOG_ASSERT(table != nullptr);
  if (table == nullptr) return 0;
  int freq = 0;
  try {
    Kompex::SQLiteStatement statement(database()->getDatabase());
    // Must agree with stationQuery on when the query has a placeholder.
    const bool bound = !(direction == 0 && number == 0);
    db_prepare_bound(statement, stationQuery(table, number, direction),
                     bound ? DbParams{int64_t{number}} : DbParams{});
    if (!statement.FetchRow()) return 0;
    foundNumber = statement.GetColumnInt(0);
    freq = statement.GetColumnInt(1);
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsRuntime::load_freq", "cSettings", __LINE__, e.GetReport());
    // Reading the second column may fail after the number was already set, so it is cleared again.
    foundNumber = 0;
    return 0;
  }
  // At level 0 the remembered tuning replaces the row's frequency: a row of 9000 with
  // "freq_tunned" 9010 gives 9010, while 0 is out of range and leaves 9000.
  if (level == 0) {
    const int tuned = getInt("freq_tunned", 0);
    if (tuned >= kMinTunedFreq && tuned <= kMaxTunedFreq) freq = tuned;
  }
  return freq;
}

int cSettingsRuntime::deleteFmStation(int level, int number)
{
  const char* table = stationTable(level);
  SDLOG_ASSERT(table != nullptr);
  if (table == nullptr) return 0;
  // Without this, load_freq would go on returning the old tuning in place of the frequency of the
  // next station it finds.
  if (level == 0) setInt("freq_tunned", 0, false);
  settings_run_recorded(database(), "cSettingsRuntime::deleteFmStation",
                        std::string("DELETE FROM [") + table + "] WHERE [number]=?", {int64_t{number}});
  return 0;
}
