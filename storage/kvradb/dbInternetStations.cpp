/*
 * Keeps the internet radio stations in one table, ordered by the column no, and serves lookups,
 * edits and stepping from station to station. Queries run inside guarded, which supplies a
 * statement and turns a database exception into the method's failure value. Removing a station
 * only marks its row, and the list, number and navigation queries skip marked rows; appending it
 * again can clear the mark, while remove_All deletes the rows themselves. The number a read
 * returns is the stored no, which the caller hands back to step onwards. It may have gaps, so the
 * place in the list is counted separately.
 */
#include "storage/kvradb/dbInternetStations.h"

#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_failure.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <string>

using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

const char* const kStationsSource = "kvradb";

// A removed station has istation_deleted 1; rows from before the column was set hold NULL.
#define VISIBLE "((istation_deleted <> 1) OR (istation_deleted IS NULL))"

// Sees removed stations too, so that appending one of them updates its row instead of inserting a
// second one.
const char* const kSelectNumber = "SELECT no FROM [inet_stations6] WHERE station_id=?";
const char* const kSelectVisibleNumber =
    "SELECT no FROM [inet_stations6] WHERE station_id=? AND " VISIBLE;
// Clears the removal mark, so an updated station becomes visible again, and leaves no alone, so it
// returns to its old place.
const char* const kUpdate =
    "UPDATE [inet_stations6] SET title = ?, descr = ?, high = ?, medium = ?, low = ?, "
    "user_agent = ?, istation_deleted = 0 WHERE station_id = ?";
// Here no is the seventh value and station_id the eighth; the bound list in append_InternetStation
// must keep that order.
const char* const kUpdateToEnd =
    "UPDATE [inet_stations6] SET title = ?, descr = ?, high = ?, medium = ?, low = ?, "
    "user_agent = ?, istation_deleted = 0, no = ? WHERE station_id = ?";
// Sorted by station_id, so this list does not follow the order in which navigation steps.
const char* const kSelectFull =
    "SELECT station_id, title, descr, high, medium, low, user_agent FROM [inet_stations6] "
    "WHERE " VISIBLE " ORDER BY [station_id]";
const char* const kSelectOrder =
    "SELECT no, station_id FROM [inet_stations6] WHERE " VISIBLE " ORDER BY no ASC";
// Selects the same eight columns as kReadNumber, because one piece of code reads the result of
// either. There is no LIMIT, but only the first row is fetched, the one with the lowest visible
// number.
const char* const kReadFirst =
    "SELECT no, station_id, title, descr, high, medium, low, user_agent FROM [inet_stations6] "
    "WHERE " VISIBLE " ORDER BY no ASC";
const char* const kReadNumber =
    "SELECT no, station_id, title, descr, high, medium, low, user_agent FROM [inet_stations6] "
    "WHERE " VISIBLE " AND (no=?) ORDER BY no ASC LIMIT 1";

// Navigation: the first half of each union is the neighbour in the asked direction, the second
// the station to wrap to; only the first row is read.
const char* const kLoadFirst =
    "SELECT no, station_id, high, medium, low, user_agent FROM [inet_stations6] WHERE " VISIBLE
    " ORDER BY no ASC LIMIT 1";
// The four kLoad queries must give the same six columns in the same order, since
// inet_radio_load_url reads them by position whichever was chosen.
const char* const kLoadNumber =
    "SELECT no, station_id, high, medium, low, user_agent FROM [inet_stations6] WHERE (no=?) "
    "AND " VISIBLE " ORDER BY no ASC LIMIT 1";
// With visible numbers 2, 5 and 9, a step back from 5 finds 2 in the first half; from 2 that half
// is empty and the 9 of the second half comes first. Each half is wrapped in its own SELECT
// because SQLite takes no ORDER BY or LIMIT directly on a part of a union.
const char* const kLoadPrevious =
    "SELECT * FROM (SELECT no, station_id, high, medium, low, user_agent FROM [inet_stations6] "
    "WHERE (no < ?) AND " VISIBLE " ORDER BY no DESC LIMIT 1) UNION ALL SELECT * FROM (SELECT "
    "no, station_id, high, medium, low, user_agent FROM [inet_stations6] WHERE " VISIBLE
    " ORDER BY no DESC LIMIT 1)";
// The mirror image: from 5 to 9, and from 9 round to 2. The starting number need not exist, so a
// step from 6 also reaches 9.
const char* const kLoadNext =
    "SELECT * FROM (SELECT no, station_id, high, medium, low, user_agent FROM [inet_stations6] "
    "WHERE (no > ?) AND " VISIBLE " ORDER BY no ASC LIMIT 1) UNION ALL SELECT * FROM (SELECT "
    "no, station_id, high, medium, low, user_agent FROM [inet_stations6] WHERE " VISIBLE
    " ORDER BY no ASC LIMIT 1)";

#undef VISIBLE

// Runs `body` with a statement on the wrapper's connection; a database failure is recorded
// under `function`, "MSGID_DB_ERROR" is said and `failure` is the result.
template <typename Result, typename Body>
Result guarded(cCompexDbWrapper* wrapper, const char* function, Result failure, Body body) {
  // The type of `failure` fixes the result type, so each body must return something that converts
  // to it. The statement is created inside the try, so a failure there is handled as well;
  // exceptions other than SQLiteException pass through to the caller.
  try {
    SQLiteStatement statement(wrapper->getDatabase());
    return body(statement);
  } catch (const SQLiteException& e) {
    // __LINE__ is the same for all callers of this template, so the function name is what tells
    // them apart in the log.
    db_error_log(function, kStationsSource, __LINE__, e.GetReport());
    db_say_failure(e);
    return failure;
  }
}

void runBound(SQLiteStatement& statement, const std::string& sql, const DbParams& params) {
  db_prepare_bound(statement, sql, params);
  // Finalizing here frees the statement object for another query, which append_InternetStation
  // needs as it runs several on one object.
  statement.StepAndFinalize();
}

// Column 0 of the first row of a bound query as an integer, `none` without a row.
int64_t firstInt(SQLiteStatement& statement, const std::string& sql, const DbParams& params,
                 int64_t none) {
  db_prepare_bound(statement, sql, params);
  // `none` stands only for a missing row, not for a NULL in the row found.
  const int64_t value = statement.FetchRow() ? statement.GetColumnInt64(0) : none;
  // The value is read before this, since the row is gone once the statement is finalized.
  statement.Finalize();
  return value;
}

}  // namespace

dbInternetStations* dbInternetStations::getInstance() {
  static dbInternetStations instance(cCompexDbWrapper::getInstance());
  return &instance;
}

bool dbInternetStations::is_already_appended_InternetStation(const std::string& stationId) {
  return guarded(m_wrapper, "dbInternetStations::is_already_appended_InternetStation", false,
                 [&](SQLiteStatement& statement) {
                   // A missing or removed station gives 0 and so false. Stored numbers are
                   // expected to be above 0.
                   return firstInt(statement, kSelectVisibleNumber, {stationId}, 0) > 0;
                 });
}

bool dbInternetStations::append_InternetStation(const std::string& stationId,
                                                const std::string& high,
                                                const std::string& medium,
                                                const std::string& low,
                                                const std::string& userAgent,
                                                const std::string& title,
                                                const std::string& descr, bool keepExisting,
                                                bool moveToEnd) {
  return guarded(m_wrapper, "dbInternetStations::append_InternetStation", false,
                 [&](SQLiteStatement& statement) {
                   // The number doubles as the sign that the station exists: 0 means no row.
                   // Removed stations are found as well.
                   const int64_t stored = firstInt(statement, kSelectNumber, {stationId}, 0);
                   // Leaves the row wholly untouched, so a removed station stays removed although
                   // the result is true.
                   if (stored != 0 && keepExisting)
                     return true;
                   if (stored == 0) {
                     // No number is given here; it is left to the table's own definition.
                     runBound(statement,
                              "INSERT INTO [inet_stations6] (station_id, title, descr, high, "
                              "medium, low, user_agent, istation_deleted) VALUES (?, ?, ?, ?, "
                              "?, ?, ?, 0)",
                              {stationId, title, descr, high, medium, low, userAgent});
                     return true;
                   }
                   if (!moveToEnd) {
                     runBound(statement, kUpdate,
                              {title, descr, high, medium, low, userAgent, stationId});
                     return true;
                   }
                   // The highest number is taken over removed stations too. With 2 and 5 visible
                   // and 9 removed, the station gets 10, so it cannot share a number with a
                   // station that is later restored.
                   const int64_t last = firstInt(
                       statement, "SELECT MAX([no])+1 FROM [inet_stations6]", {}, stored + 1);
                   runBound(statement, kUpdateToEnd,
                            {title, descr, high, medium, low, userAgent, last, stationId});
                   return true;
                 });
}

bool dbInternetStations::append_DefaultInternetStation(const std::string& stationId,
                                                       const std::string& title,
                                                       const std::string& descr) {
  // The empty texts are the three addresses and the user agent. With keepExisting true a known
  // station is not changed, so a default one that was removed does not come back, and the final
  // argument has no effect.
  return append_InternetStation(stationId, "", "", "", "", title, descr, true, true);
}

int dbInternetStations::read_InternetStationByNumber(int number, std::string& stationId,
                                                     std::string& title, std::string& descr,
                                                     std::string& high, std::string& medium,
                                                     std::string& low, std::string& userAgent) {
  return guarded(m_wrapper, "dbInternetStations::read_InternetStationByNumber", 0,
                 [&](SQLiteStatement& statement) {
                   // 0 asks for the first visible station, whatever its number; any other value
                   // must match exactly.
                   if (number == 0)
                     db_prepare_bound(statement, kReadFirst, {});
                   else
                     db_prepare_bound(statement, kReadNumber, {number});
                   // 0 also means that nothing was found, and the texts then keep the caller's
                   // values.
                   if (!statement.FetchRow())
                     return 0;
                   // Returned instead of the argument because a request for 0 may find, say,
                   // number 2.
                   const int found = statement.GetColumnInt(0);
                   stationId = statement.GetColumnString(1);
                   title = statement.GetColumnString(2);
                   descr = statement.GetColumnString(3);
                   high = statement.GetColumnString(4);
                   medium = statement.GetColumnString(5);
                   low = statement.GetColumnString(6);
                   userAgent = statement.GetColumnString(7);
                   return found;
                 });
}

bool dbInternetStations::read_InternetStationMeta(const std::string& stationId,
                                                  std::string& title, std::string& descr) {
  return guarded(m_wrapper, "dbInternetStations::read_InternetStationMeta", false,
                 [&](SQLiteStatement& statement) {
                   // Removed stations are not filtered out, so their title and description can
                   // still be read.
                   db_prepare_bound(statement,
                                    "SELECT [title], [descr] FROM [inet_stations6] WHERE "
                                    "station_id=?",
                                    {stationId});
                   if (!statement.FetchRow())
                     return false;
                   title = statement.GetColumnString(0);
                   descr = statement.GetColumnString(1);
                   return true;
                 });
}

bool dbInternetStations::remove_InternetStation(const std::string& stationId) {
  return guarded(m_wrapper, "dbInternetStations::remove_InternetStation", false,
                 [&](SQLiteStatement& statement) {
                   // The number and all texts stay in the row, so append_InternetStation can bring
                   // the station back to its place. An unknown id changes no row and still gives
                   // true.
                   runBound(statement,
                            "UPDATE [inet_stations6] SET istation_deleted = 1 WHERE "
                            "[station_id]=?",
                            {stationId});
                   return true;
                 });
}

bool dbInternetStations::remove_All() {
  return guarded(m_wrapper, "dbInternetStations::remove_All", false,
                 [&](SQLiteStatement& statement) {
                   // Removal marks go with the rows, so default stations appended afterwards are
                   // inserted again even if they had been removed one by one.
                   runBound(statement, "DELETE FROM [inet_stations6]", {});
                   return true;
                 });
}

int dbInternetStations::inet_radio_load_url(int number, std::string& stationId, int direction,
                                            std::string& high, std::string& medium,
                                            std::string& low, std::string& userAgent) {
  return guarded(m_wrapper, "dbInternetStations::inet_radio_load_url", 0,
                 [&](SQLiteStatement& statement) {
                   // Only the sign of direction counts, so -1 and -5 both step back by one
                   // station. With direction 0 the number itself is looked up, and 0 takes the
                   // first visible station.
                   if (direction < 0)
                     db_prepare_bound(statement, kLoadPrevious, {number});
                   else if (direction > 0)
                     db_prepare_bound(statement, kLoadNext, {number});
                   else if (number == 0)
                     db_prepare_bound(statement, kLoadFirst, {});
                   else
                     db_prepare_bound(statement, kLoadNumber, {number});
                   // Because stepping wraps round, it finds no row only when no station is
                   // visible. A direct lookup also ends here when the number is absent or its
                   // station removed.
                   if (!statement.FetchRow())
                     return 0;
                   // This is the number to pass in for the next step; after a wrap it lies on the
                   // other side of the one given.
                   const int found = statement.GetColumnInt(0);
                   stationId = statement.GetColumnString(1);
                   high = statement.GetColumnString(2);
                   medium = statement.GetColumnString(3);
                   low = statement.GetColumnString(4);
                   userAgent = statement.GetColumnString(5);
                   return found;
                 });
}

int dbInternetStations::getFullList(std::vector<InetStationRecord>& list) {
  // Cleared before the query, so no old entries remain after a failure; the list may then hold
  // rows read before it, and only the -1 tells.
  list.clear();
  return guarded(m_wrapper, "dbInternetStations::getFullList", -1,
                 [&](SQLiteStatement& statement) {
                   db_prepare_bound(statement, kSelectFull, {});
                   while (statement.FetchRow()) {
                     // The record is filled by position, so its fields and the columns of
                     // kSelectFull must stay in the same order.
                     list.push_back({statement.GetColumnString(0), statement.GetColumnString(1),
                                     statement.GetColumnString(2), statement.GetColumnString(3),
                                     statement.GetColumnString(4), statement.GetColumnString(5),
                                     statement.GetColumnString(6)});
                   }
                   return static_cast<int>(list.size());
                 });
}

bool dbInternetStations::inet_radio_get_number_and_totalcount(const std::string& stationId,
                                                              int& position, int& total) {
  return guarded(m_wrapper, "dbInternetStations::inet_radio_get_number_and_totalcount", false,
                 [&](SQLiteStatement& statement) {
                   db_prepare_bound(statement, kSelectOrder, {});
                   int count = 0;
                   int place = 0;
                   while (statement.FetchRow()) {
                     ++count;
                     // Places are counted from 1 over the visible stations: with numbers 2, 5 and
                     // 9, the station numbered 5 gets place 2 of 3. The loop goes on after the
                     // match because the total is still needed.
                     if (place == 0 && statement.GetColumnString(1) == stationId)
                       place = count;
                   }
                   // Both outputs are set only after the last row, so a failure during the read
                   // leaves them as they were.
                   total = count;
                   // A station that is absent or removed leaves position unchanged while the
                   // result is still true, so a caller must preset position to notice it.
                   if (place != 0)
                     position = place;
                   return true;
                 });
}
