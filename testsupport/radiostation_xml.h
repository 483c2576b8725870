// The catalogue's description of one internet or FM station, as the tests' fake catalogue
// serves it. A field left unset is left out of the document.
#pragma once

#include "app/text/xml_text.h"

#include <optional>
#include <string>

struct sRadiostationXml {
  std::optional<std::string> title;
  std::optional<std::string> desc;
  std::optional<std::string> urlHi;
  std::optional<std::string> urlMed;
  std::optional<std::string> urlLo;
  std::optional<std::string> stationUid;
  std::optional<std::string> userAgent;
};

inline std::string radiostationXml(const sRadiostationXml& station)
{
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<internet_radiostation>\n";
  const auto field = [&xml](const char* name, const std::optional<std::string>& value) {
    if (value) xml += std::string("  <") + name + ">" + xml_escaped(*value) + "</" + name + ">\n";
  };
  field("title", station.title);
  field("desc", station.desc);
  field("url_hi", station.urlHi);
  field("url_med", station.urlMed);
  field("url_lo", station.urlLo);
  field("station_uid", station.stationUid);
  field("user_agent", station.userAgent);
  return xml + "</internet_radiostation>\n";
}

inline std::string fmRadiostationXml(const std::string& frequency)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fm_radiostation><frequency>" + xml_escaped(frequency) +
         "</frequency></fm_radiostation>\n";
}
