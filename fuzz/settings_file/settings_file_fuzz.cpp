// Any bytes as a settings file: the import's parsing and section readers must neither crash
// nor read out of bounds, whatever the card holds; the checks that guard the database and the
// label folders run on every FM element. The export's text filter must give text that passes
// through it unchanged.
#include "app/settings_export/settings_file.h"

#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

void quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  // libxml2 reports some errors outside the parser's context straight to standard error.
  xmlSetGenericErrorFunc(nullptr, quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool changed = false;
  const std::string text = settings_xml_text(bytes);
  if (settings_xml_text(text, &changed) != text || changed) std::abort();

  cSettingsDocument document;
  std::string error;
  if (document.parse(data, size, error) != eSettingsFileOk) return 0;
  try {
    std::vector<SettingsSectionEntry> meta;
    std::vector<SettingsParamEntry> params;
    std::vector<PrefferedNet> nets;
    std::vector<InetStationRecord> stations;
    std::vector<InetLibraryRecord> libraries;
    settings_read_meta(document.root(), meta);
    settings_read_params(document.root(), params);
    settings_read_networks(document.root(), nets);
    settings_read_stations(document.root(), stations);
    settings_read_libraries(document.root(), libraries);
    for (const bool favourite : {false, true}) {
      std::vector<FmStationElement> elements;
      settings_read_fm(document.root(), favourite, elements);
      for (const FmStationElement& element : elements) {
        if (element.name != "freq") {
          // The import names such elements by their path; a few suffice to try it.
          if (elements.size() < 64) settings_node_path(element.node);
          continue;
        }
        int number = 0;
        int freq = 0;
        if (settings_parse_station_number(element.number, number) && number < 0) std::abort();
        if (settings_parse_station_number(element.text, freq) && freq < 0) std::abort();
        if (settings_label_name_ok(element.voicelabel) &&
            element.voicelabel.find_first_of("/\\:") != std::string::npos)
          std::abort();
      }
    }
  } catch (const std::exception&) {
    // The import's sections turn these into a failed section.
  }
  return 0;
}
