// Feeds arbitrary bytes to the station document parsers and checks what they promise: a text
// that is not XML leaves the record as it was; a parsed one fills each field from at most one
// element, so every field is the text of the document and reparsing gives the same record; an
// FM frequency is never negative.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/FMRadiostation.h"
#include "internet/nodes/internet_radiostation.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool same(const InetStationInfo& a, const InetStationInfo& b)
{
  return a.title == b.title && a.desc == b.desc && a.url_hi == b.url_hi && a.url_med == b.url_med &&
         a.url_lo == b.url_lo && a.station_uid == b.station_uid && a.user_agent == b.user_agent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  InetStationInfo station;
  station.title = "untouched";
  const bool parsed = parseInternetRadiostationXml(text, station);
  if (!parsed) {
    InetStationInfo untouched;
    untouched.title = "untouched";
    fuzz_check(same(station, untouched));
  } else {
    InetStationInfo again;
    fuzz_check(parseInternetRadiostationXml(text, again));
    fuzz_check(same(station, again));
    for (const std::string* field : {&station.title, &station.desc, &station.url_hi, &station.url_med, &station.url_lo,
                                     &station.station_uid, &station.user_agent}) {
      fuzz_check(field->find('\0') == std::string::npos);
    }
  }
  fuzz_check(FMRadiostation::parseFrequency(text) >= 0);
  return 0;
}
