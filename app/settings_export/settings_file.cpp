/*
 * Parses a settings file into a libxml++ tree, turns its sections into plain records, and supplies
 * the filter that makes strings fit for XML when the file is written. cSettingsDocument::parse
 * comes first: it limits the size, checks the root element and only then sets m_root. The readers
 * search from a root by fixed paths and empty the caller's vector before filling it. Their element
 * names must stay in step with those the export writes. The text helpers at the end turn names and
 * numbers from the file into values and refuse what does not fit.
 */
#include "app/settings_export/settings_file.h"

#include "app/text/cu_convert.h"
#include "app/text/text_case.h"
#include "connectivity/wifi/wifi_names.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml++/libxml++.h>
#include <libxml/parser.h>

#include <charconv>
#include <climits>

namespace {

constexpr const char* kMetaPath = "/player/meta/*";
// The params lie directly under settings beside the lists, so this path names them. The other
// paths end in a star and take every child element, which the network, station and library readers
// then filter by name.
constexpr const char* kParamPath = "/player/settings/param";
constexpr const char* kWifiPath = "/player/settings/wifi_preffered/*";
constexpr const char* kStationsPath = "/player/settings/inet_stations/*";
constexpr const char* kLibrariesPath = "/player/settings/inet_libraries/*";
constexpr const char* kFoundPath = "/player/settings/found_stations/*";
constexpr const char* kFavPath = "/player/settings/fav_stations/*";

bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string nameOf(const xmlpp::Node* node)
{
  return node->get_name().raw();
}

// Calls `onChild` with the name and text of every element child, in document order.
template <typename OnChild>
void forEachChildElement(const xmlpp::Node* node, OnChild onChild)
{
  for (const xmlpp::Node* child : node->get_children()) {
    // Passes over comments and the text nodes that indentation leaves between elements.
    if (dynamic_cast<const xmlpp::Element*>(child) == nullptr) continue;
    onChild(nameOf(child), settings_node_text(child));
  }
}

// "%llu" as the file's writer meant it: leading blanks, then digits; anything else gives 0.
int64_t parseLastConnected(const std::string& text)
{
  size_t begin = 0;
  while (begin < text.size() && isBlank(text[begin])) ++begin;
  unsigned long long value = 0;
  // For an unsigned type from_chars takes no sign, so "-5" gives 0, as does a number too large for
  // the type. What follows the digits is ignored: " 12 x" gives 12.
  const auto result = std::from_chars(text.data() + begin, text.data() + text.size(), value);
  if (result.ec != std::errc()) return 0;
  // 18446744073709551615 still fits the unsigned type and is capped to 9223372036854775807 instead
  // of turning negative.
  return value > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

}  // namespace

cSettingsDocument::cSettingsDocument() = default;

cSettingsDocument::~cSettingsDocument() = default;

int cSettingsDocument::parse(const void* data, size_t size, std::string& error)
{
  // Cleared first, since replacing the parser frees the old tree: m_root stays null unless this
  // parse succeeds, and nodes taken from an earlier parse must not be used any more.
  m_root = nullptr;
  m_parser = std::make_unique<xmlpp::DomParser>();
  if (size > SETTINGS_FILE_MAX_BYTES) {
    error = "file too large";
    return eSettingsFileBadXml;
  }
  // A copied file must not reach the network, pull in a DTD or grow by its own entities;
  // without XML_PARSE_HUGE libxml2 keeps its limits on depth and text sizes.
  m_parser->set_parser_options(XML_PARSE_NONET, XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                                                    XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
  try {
    // Bytes before the found start are skipped: with a start of 3 and a size of 100, 97 bytes from
    // data + 3 are parsed.
    const size_t start = xmlDocumentStart(static_cast<const char*>(data), size);
    m_parser->parse_memory_raw(static_cast<const unsigned char*>(data) + start,
                               static_cast<xmlpp::Parser::size_type>(size - start));
  } catch (const std::exception& e) {
    error = e.what();
    return eSettingsFileBadXml;
  }
  xmlpp::Document* document = m_parser->get_document();
  xmlpp::Element* root = document ? document->get_root_node() : nullptr;
  if (root == nullptr || root->get_name().raw() != "player") {
    error = root ? "root element " + root->get_name().raw() : "no root element";
    return eSettingsFileBadRoot;
  }
  m_root = root;
  return eSettingsFileOk;
}

// Takes only text lying directly in the node: one that holds x, a child element with y, then z
// gives "xz". The parts are joined because a child splits the text into several nodes.
std::string settings_node_text(const xmlpp::Node* node)
{
  std::string text;
  for (const xmlpp::Node* child : node->get_children()) {
    if (const auto* textNode = dynamic_cast<const xmlpp::TextNode*>(child)) text += textNode->get_content().raw();
  }
  return text;
}

std::string settings_node_path(const xmlpp::Node* node)
{
  return node->get_path().raw();
}

void settings_read_meta(const xmlpp::Element* root, std::vector<SettingsSectionEntry>& entries)
{
  entries.clear();
  for (const xmlpp::Node* node : root->find(kMetaPath)) entries.push_back({nameOf(node), settings_node_text(node)});
}

void settings_read_params(const xmlpp::Element* root, std::vector<SettingsParamEntry>& params)
{
  params.clear();
  for (const xmlpp::Node* node : root->find(kParamPath)) {
    SettingsParamEntry param;
    // A repeated child overwrites the earlier one.
    forEachChildElement(node, [&param](const std::string& name, const std::string& text) {
      if (name == "db_key") param.key = text;
      else if (name == "val") param.value = text;
      else if (name == "description") param.description = text;
    });
    // Added even when children were missing; a field not found keeps its initial value, so the
    // caller has to check the key.
    params.push_back(std::move(param));
  }
}

void settings_read_networks(const xmlpp::Element* root, std::vector<PrefferedNet>& nets)
{
  nets.clear();
  for (const xmlpp::Node* node : root->find(kWifiPath)) {
    if (nameOf(node) != "wifi_point") continue;
    // Children with other names are passed over. An unknown security name gives -1, while a
    // missing element leaves the field as PrefferedNet initialises it.
    PrefferedNet net;
    forEachChildElement(node, [&net](const std::string& name, const std::string& text) {
      if (name == "ssid") net.ssid = text;
      else if (name == "key") net.key = text;
      else if (name == "security") net.security = settings_security_from_text(text);
      else if (name == "encryption") net.encrypt = settings_encryption_from_text(text);
      else if (name == "last_connected") net.last_connected = parseLastConnected(text);
    });
    nets.push_back(std::move(net));
  }
}

void settings_read_stations(const xmlpp::Element* root, std::vector<InetStationRecord>& stations)
{
  stations.clear();
  for (const xmlpp::Node* node : root->find(kStationsPath)) {
    if (nameOf(node) != "inet_station") continue;
    InetStationRecord station;
    forEachChildElement(node, [&station](const std::string& name, const std::string& text) {
      if (name == "station_id") station.station_id = text;
      else if (name == "title") station.title = text;
      else if (name == "description") station.descr = text;
      else if (name == "url_high_quality") station.high = text;
      else if (name == "url_medium_quality") station.medium = text;
      else if (name == "url_low_quality") station.low = text;
      else if (name == "user_agent") station.user_agent = text;
    });
    stations.push_back(std::move(station));
  }
}

void settings_read_libraries(const xmlpp::Element* root, std::vector<InetLibraryRecord>& libraries)
{
  libraries.clear();
  for (const xmlpp::Node* node : root->find(kLibrariesPath)) {
    if (nameOf(node) != "inet_library") continue;
    InetLibraryRecord library;
    forEachChildElement(node, [&library](const std::string& name, const std::string& text) {
      if (name == "server_address") library.server_address = text;
      else if (name == "service_type") library.service_type = text;
      else if (name == "issued_type") library.issued_type = text;
      else if (name == "server_name") library.server_name = text;
      else if (name == "user_name") library.user_name = text;
      else if (name == "password") library.password = text;
    });
    libraries.push_back(std::move(library));
  }
}

// Unlike the network, station and library readers, this one keeps children of any name, along with
// attributes it does not know, and leaves the number as text. The node pointer leads into the
// parsed tree, so it is valid only while the document is kept and not parsed again.
void settings_read_fm(const xmlpp::Element* root, bool favourite, std::vector<FmStationElement>& elements)
{
  elements.clear();
  for (const xmlpp::Node* node : root->find(favourite ? kFavPath : kFoundPath)) {
    FmStationElement element;
    element.node = node;
    element.name = nameOf(node);
    element.text = settings_node_text(node);
    if (const auto* tag = dynamic_cast<const xmlpp::Element*>(node)) {
      for (const xmlpp::Attribute* attribute : tag->get_attributes()) {
        const std::string name = attribute->get_name().raw();
        const std::string value = attribute->get_value().raw();
        if (name == "db_id") element.number = value;
        else if (name == "voicelabel") element.voicelabel = value;
        else element.otherAttributes.emplace_back(name, value);
      }
    }
    elements.push_back(std::move(element));
  }
}

// wifiSecurityFromString goes first, so its answer wins where a text would fit both. Otherwise the
// text is compared, ignoring case, with the names the export writes for 0 to 6; no match gives -1.
int settings_security_from_text(const std::string& text)
{
  const int fromIni = wifiSecurityFromString(text.c_str());
  if (fromIni != -1) return fromIni;
  for (int security = 0; security <= 6; ++security) {
    if (equals_nocase(text, wifi_security_name(security))) return security;
  }
  return -1;
}

int settings_encryption_from_text(const std::string& text)
{
  return wifiEncryptionFromString(text.c_str());
}

// " 12 " gives 12, while "12a", "+5", "-5" and a text of blanks fail. The end test is what refuses
// "12a", since from_chars stops at the a without an error. On failure value is left as it was.
bool settings_parse_station_number(const std::string& text, int& value)
{
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  if (begin == end) return false;
  // from_chars takes no sign but "-": only digits pass, and out-of-range numbers fail.
  if (text[begin] == '-') return false;
  int parsed = 0;
  const auto result = std::from_chars(text.data() + begin, text.data() + end, parsed);
  if (result.ec != std::errc() || result.ptr != text.data() + end) return false;
  value = parsed;
  return true;
}

// Accepts a bare file name: separators and the colon are refused along with the two dot names,
// while "a..b" passes.
bool settings_label_name_ok(const std::string& name)
{
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

namespace {

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF) with its code point, or 0.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t& codePoint)
{
  // As a signed char, 0xC3 would be negative and would pass the test for below 0x80.
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  // Each following byte adds six bits. For C3 A9 the lead leaves 3, and 3 * 64 + 0x29 gives 233,
  // which is U+00E9.
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
  }
  // The minimum refuses forms longer than needed: C0 80 decodes to 0, which is below 0x80.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

bool validUtf8(const std::string& text)
{
  uint32_t codePoint = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8Sequence(text, at, codePoint);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// Tab, line feed and carriage return are the only characters kept below 0x20. Surrogates need no
// test here, as utf8Sequence has already refused them.
bool xmlAllows(uint32_t codePoint)
{
  if (codePoint < 0x20) return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
  return codePoint != 0xFFFE && codePoint != 0xFFFF;
}

}  // namespace

// The encoding is decided for the whole text: one broken sequence makes all of it count as
// Windows-1251. A lone byte CF is not UTF-8, so it is converted to D0 9F, a Cyrillic letter.
// Windows-1251 text that happens to be valid UTF-8 is taken as UTF-8.
std::string settings_xml_text(const std::string& text, bool* changed)
{
  const bool utf8 = validUtf8(text);
  const std::string source = utf8 ? text : cu_cp1251_to_utf8(text);
  std::string out;
  out.reserve(source.size());
  uint32_t codePoint = 0;
  for (size_t at = 0; at < source.size();) {
    size_t length = utf8Sequence(source, at, codePoint);
    if (length == 0) {
      // Only a converter fault could leave a broken sequence here; drop the byte.
      ++at;
      continue;
    }
    if (xmlAllows(codePoint)) out.append(source, at, length);
    at += length;
  }
  // Comparing sizes is enough, as the loop copies or drops but never replaces. The bytes 61 01 62
  // come out as "ab" and count as changed; a converted text counts as changed even if nothing was
  // dropped.
  if (changed) *changed = !utf8 || out.size() != source.size();
  return out;
}
