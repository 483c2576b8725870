// Reading the settings file: the bytes parsed into a document (no network, no entities, no DTD
// loading, libxml2's limits on), the root checked, and each section's elements turned into
// records. Nothing here touches the device, so a fuzzer can run it on any bytes; the readers
// raise the XML library's exceptions, which the import's sections catch.
#pragma once

#include "app/settings/PrefferedNet.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/dbInternetStations.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xmlpp {
class DomParser;
class Element;
class Node;
}  // namespace xmlpp

// The largest settings file read: far above any real export (about 0.5 MiB for a thousand
// stations), low enough that a damaged card cannot exhaust the device's memory.
inline constexpr size_t SETTINGS_FILE_MAX_BYTES = 64u << 20;

// One element of the metadata section: its name and text.
struct SettingsSectionEntry {
  std::string name;
  std::string text;
};

// One `param` element: the texts of its `db_key`, `val` and `description` children (UTF-8).
struct SettingsParamEntry {
  std::string key;
  std::string value;
  std::string description;
};

// One element of an FM section, whatever its name, with its attributes as found.
struct FmStationElement {
  const xmlpp::Node* node = nullptr;  // the document's; valid while it lives
  std::string name;
  std::string text;
  std::string number;      // `db_id`
  std::string voicelabel;  // empty when absent
  std::vector<std::pair<std::string, std::string>> otherAttributes;
};

// Outcomes of cSettingsDocument::parse.
enum eSettingsFileParse {
  eSettingsFileOk = 0,
  eSettingsFileBadXml = 1,   // not well-formed, or too large
  eSettingsFileBadRoot = 2,  // no root, or a root not named "player" exactly
};

// A parsed settings file; the root stays valid while the object lives.
class cSettingsDocument {
public:
  cSettingsDocument();
  ~cSettingsDocument();
  cSettingsDocument(const cSettingsDocument&) = delete;
  cSettingsDocument& operator=(const cSettingsDocument&) = delete;

  // Parses the bytes (eSettingsFileParse); `error` gets the parser's text on failure.
  int parse(const void* data, size_t size, std::string& error);

  // The "player" root after a successful parse, else null.
  xmlpp::Element* root() const { return m_root; }

private:
  std::unique_ptr<xmlpp::DomParser> m_parser;
  xmlpp::Element* m_root = nullptr;
};

// The texts of the node's text children joined in document order (CDATA and nested elements
// left out), as UTF-8 without trimming.
std::string settings_node_text(const xmlpp::Node* node);

// The XPath of a node, for reports. It costs a walk over the node's siblings, so it is asked
// for only when something is reported.
std::string settings_node_path(const xmlpp::Node* node);

// Each reader empties its list and fills it in document order from the root's section.
void settings_read_meta(const xmlpp::Element* root, std::vector<SettingsSectionEntry>& entries);
void settings_read_params(const xmlpp::Element* root, std::vector<SettingsParamEntry>& params);
// Networks without MAC and BSSID flag: a network restored on another device must not be tied
// to an access point that the file names.
void settings_read_networks(const xmlpp::Element* root, std::vector<PrefferedNet>& nets);
void settings_read_stations(const xmlpp::Element* root, std::vector<InetStationRecord>& stations);
void settings_read_libraries(const xmlpp::Element* root, std::vector<InetLibraryRecord>& libraries);
void settings_read_fm(const xmlpp::Element* root, bool favourite, std::vector<FmStationElement>& elements);

// The security number of a `security` text: the ini names first ("wpa2-psk"), then the
// export's own ("WPA2_PSK"), without regard to case; -1 for anything else.
int settings_security_from_text(const std::string& text);

// The encryption number of an `encryption` text ("aes" 3 ...), without regard to case; -1 else.
int settings_encryption_from_text(const std::string& text);

// A station number or frequency: the whole text (blanks around it allowed) a decimal number
// 0..2147483647; false for anything else, negative numbers included.
bool settings_parse_station_number(const std::string& text, int& value);

// Whether a voice label name is a plain file name that stays inside the label folder: not
// empty, not "." or "..", without "/", "\" or ":".
bool settings_label_name_ok(const std::string& name);

// A text as the file can hold it: valid UTF-8 stays, other bytes are read as Windows-1251 (the
// program's 8-bit text), and characters XML 1.0 does not allow (control characters but tab,
// line feed and carriage return; U+FFFE, U+FFFF) are left out. `changed` tells whether the
// text had to change. The XML writer would otherwise raise, or silently cut the file short.
std::string settings_xml_text(const std::string& text, bool* changed = nullptr);
