// The catalogue's description of one internet radio station, as the station entries of the
// internet menu and the radio mode's internet stations read it.
#pragma once

#include <string>

// Seven UTF-8 texts, in the order of the station document's elements.
struct InetStationInfo {
  std::string title;
  std::string desc;
  std::string url_hi;
  std::string url_med;
  std::string url_lo;
  std::string station_uid;
  std::string user_agent;
};

// Fills the record from a station document: each field from its element when the document has
// exactly one such element, else empty. False (record untouched) when the text is not XML.
bool parseInternetRadiostationXml(const std::string& xml, InetStationInfo& station);
