// The user's internet radio stations in books2.db: the radio plays them in the order of their
// numbers, the catalogue and the settings import add to them. A removed station keeps its row,
// marked deleted, so adding it again brings it back; only remove_All empties the list.
#pragma once

#include <string>
#include <vector>

class cCompexDbWrapper;

// One visible station of the full list, every field UTF-8.
struct InetStationRecord {
  std::string station_id;
  std::string title;
  std::string descr;
  std::string high;
  std::string medium;
  std::string low;
  std::string user_agent;
};

// Every operation catches the database's failures: it records the report in ERROR.LOG, says
// "MSGID_DB_ERROR" (or its signal) and gives its failure result.
class dbInternetStations {
public:
  // The station store; its first call takes the runtime-database wrapper.
  static dbInternetStations* getInstance();

  // True when a visible station has the id.
  bool is_already_appended_InternetStation(const std::string& stationId);

  // Adds a new id; an id already stored (deleted or not) is left alone with `keepExisting`,
  // else updated and made visible, and with `moveToEnd` it also becomes the last station.
  // True on success, also when nothing was written.
  bool append_InternetStation(const std::string& stationId, const std::string& high,
                              const std::string& medium, const std::string& low,
                              const std::string& userAgent, const std::string& title,
                              const std::string& descr, bool keepExisting, bool moveToEnd);

  // A built-in station without stream addresses: added only when its id was never stored, so
  // a built-in station the user removed stays removed.
  bool append_DefaultInternetStation(const std::string& stationId, const std::string& title,
                                     const std::string& descr);

  // The visible station of `number` (0: the first one); its number, 0 when none or on
  // failure. The outputs are written only when a station is found.
  int read_InternetStationByNumber(int number, std::string& stationId, std::string& title,
                                   std::string& descr, std::string& high, std::string& medium,
                                   std::string& low, std::string& userAgent);

  // Title and description of a station, deleted ones included; true when found.
  bool read_InternetStationMeta(const std::string& stationId, std::string& title,
                                std::string& descr);

  // Marks the station deleted; true on success.
  bool remove_InternetStation(const std::string& stationId);

  // Deletes every row (numbers are not reused afterwards); true on success.
  bool remove_All();

  // Direction 0: the station of `number` (the first when 0); below 0 the previous visible
  // station, wrapping to the last; above 0 the next, wrapping to the first. Its number, 0 when
  // none or on failure; the outputs are written only when a station is found.
  int inet_radio_load_url(int number, std::string& stationId, int direction, std::string& high,
                          std::string& medium, std::string& low, std::string& userAgent);

  // Replaces the list's content by every visible station, ordered by station id; the count,
  // -1 on failure.
  int getFullList(std::vector<InetStationRecord>& list);

  // The number of visible stations and the 1-based place of `stationId` among them by number;
  // the place is left alone when the id is not visible. False on failure (outputs untouched).
  bool inet_radio_get_number_and_totalcount(const std::string& stationId, int& position,
                                            int& total);

private:
  explicit dbInternetStations(cCompexDbWrapper* wrapper) : m_wrapper(wrapper) {}

  cCompexDbWrapper* m_wrapper;
};
