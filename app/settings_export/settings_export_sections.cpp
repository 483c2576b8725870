// The export's sections: the known settings, then each list kept beside them in books2.db,
// each written as one element with its rows, and the FM voice labels copied to the card.
#include "app/settings_export/settings_export.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings_export/settings_file.h"
#include "app/text/cu_convert.h"
#include "app/win32any/durable_files.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "radio/fm/fm_voice_label.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/dbInternetStations.h"
#include "storage/win32any/path_utils.h"


#include <iostream>

namespace {

// What every section does with an exception of the writer: log, standard error, speech.
bool sectionFailed(const char* function, const cXmlWriteError& e)
{
  // The result is false so that a section can return it straight to save(), which then speaks the
  // section's own message after this text.
  sdlog_error("%s: %s", function, e.what());
  std::cerr << e.what() << std::endl;
  SettingsExportSayText(e.what());
  return false;
}

}  // namespace

// The namespace and the qualified name are members, the same for start and end; the caller has to
// close elements by the same name and in reverse order.
void CSettingsExport::_startElement(const std::string& name, const std::vector<sXmlAttribute>& attributes)
{
  m_writer->startElement(m_namespaceUri, name, m_qualifiedName, attributes);
}

void CSettingsExport::_startElement(const std::string& name)
{
  m_writer->startElement(m_namespaceUri, name, m_qualifiedName, {});
}

void CSettingsExport::_endElement(const std::string& name)
{
  m_writer->endElement(m_namespaceUri, name, m_qualifiedName);
}

namespace {

// The text in a form the writer takes whole; the element's name, never the text, is logged,
// since the text may be a network key or a password.
std::string writableText(const std::string& name, const std::string& text)
{
  // Also turns true when Windows-1251 text was merely converted, with no byte lost.
  bool changed = false;
  std::string safe = settings_xml_text(text, &changed);
  if (changed)
    sdlog_warning("%s: text of %s (%zu bytes) written without bytes XML cannot hold", "CSettingsExport::_writeTextElement",
                  name.c_str(), text.size());
  return safe;
}

}  // namespace

void CSettingsExport::_writeTextElement(const std::string& name, const std::string& text)
{
  _startElement(name);
  m_writer->characters(writableText(name, text));
  _endElement(name);
}

void CSettingsExport::_writeTextElementWithAttributes(const std::string& name, const std::string& text,
                                                      const std::vector<sXmlAttribute>& attributes)
{
  _startElement(name, attributes);
  m_writer->characters(writableText(name, text));
  _endElement(name);
}

namespace {

// The attributes every list section starts with.
std::vector<sXmlAttribute> sectionAttributes(const std::string& namespaceUri, const std::string& qualifiedName,
                                            const char* table, size_t count)
{
  // The count is that of the rows read, taken before the first is written; a list with no rows
  // gives an element with count 0 and no children.
  std::vector<sXmlAttribute> attributes;
  attributes.push_back({namespaceUri, "dbname", qualifiedName, RUNTIME_DB_PATH});
  attributes.push_back({namespaceUri, "table", qualifiedName, table});
  attributes.push_back({namespaceUri, "count", qualifiedName, std::to_string(count)});
  return attributes;
}

}  // namespace

// The list of known settings decides what is exported, not the table: a stored key that is not in
// g_knownSettings is left out, and a known one that was never stored appears with its default. The
// param elements lie straight under settings, with no list element around them.
bool CSettingsExport::_exportSettings()
{
  static const char* const kFunction = "CSettingsExport::_exportSettings";
  try {
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    // The volume lives in the sound layer until shutdown stores it; the table must hold it now.
    settings->setInt("sound_volume", g_master_volume, false);
    // Must come before the loop, so that the rows are read with the current volume already handed
    // over.
    settings->flush();
    sdlog_message("%s: exporting settings table", kFunction);
    for (const KnownSetting& row : g_knownSettings) {
      const std::string defaultText = std::to_string(row.defaultValue);
      std::string value;
      // With a default of 5 and nothing stored, val gets default="5" and the text 5; with 8
      // stored, the text is 8 and the attribute stays 5.
      if (!settings->readParam(row.key, value)) value = defaultText;
      std::vector<sXmlAttribute> valAttributes;
      valAttributes.push_back({m_namespaceUri, "default", m_qualifiedName, defaultText});
      _startElement("param");
      _writeTextElement("db_key", row.key);
      _writeTextElementWithAttributes("val", value, valAttributes);
      // Converted here and not left to writableText, which would take Windows-1251 bytes that
      // happen to form valid UTF-8 as they are and would log a warning for the rest.
      _writeTextElement("description", cu_cp1251_to_utf8(row.description));
      _endElement("param");
    }
    return true;
  } catch (const cXmlWriteError& e) {
    return sectionFailed(kFunction, e);
  }
}

bool CSettingsExport::_exportWiFiPreffered()
{
  static const char* const kFunction = "CSettingsExport::_exportWiFiPreffered";
  try {
    sdlog_message("%s: exporting wifi_preffered table from %s", kFunction, RUNTIME_DB_PATH);
    std::vector<PrefferedNet> nets;
    // Read before the element is opened: on failure the section returns with nothing written, and
    // the XML stays balanced for the sections after it. The station, library and FM sections do
    // the same.
    if (!cSettingsRuntime::getInstance(true)->readPrefferedNets(nets)) return false;
    _startElement("wifi_preffered", sectionAttributes(m_namespaceUri, m_qualifiedName, "wifi_preffered", nets.size()));
    for (const PrefferedNet& net : nets) {
      _startElement("wifi_point");
      _writeTextElement("ssid", net.ssid);
      _writeTextElement("key", net.key);
      // A net without bssid_needed gets no mac element at all, not an empty one.
      if (net.bssid_needed) _writeTextElement("mac", net.mac_address);
      std::vector<sXmlAttribute> security;
      security.push_back({m_namespaceUri, "raw", m_qualifiedName, std::to_string(net.security)});
      // settings_read_networks takes the text of this element and not raw, so the names written
      // here must stay ones that settings_security_from_text knows.
      _writeTextElementWithAttributes("security", wifi_security_name(net.security), security);
      std::vector<sXmlAttribute> encryption;
      encryption.push_back({m_namespaceUri, "raw", m_qualifiedName, std::to_string(net.encrypt)});
      _writeTextElementWithAttributes("encryption", wifi_encrypt_name(net.encrypt), encryption);
      _writeTextElement("last_connected", std::to_string(static_cast<unsigned long long>(net.last_connected)));
      _endElement("wifi_point");
    }
    _endElement("wifi_preffered");
    return true;
  } catch (const cXmlWriteError& e) {
    return sectionFailed(kFunction, e);
  }
}

bool CSettingsExport::_exportInetStations()
{
  static const char* const kFunction = "CSettingsExport::_exportInetStations";
  try {
    std::vector<InetStationRecord> stations;
    // Only a negative result is a failure; 0 goes on and writes the element.
    if (dbInternetStations::getInstance()->getFullList(stations) < 0) return false;
    // The element and its table differ in name: inet_stations holds rows of inet_stations6.
    // settings_read_stations goes by the element, so a new table name would not disturb it, but a
    // new element name would.
    _startElement("inet_stations", sectionAttributes(m_namespaceUri, m_qualifiedName, "inet_stations6", stations.size()));
    for (const InetStationRecord& station : stations) {
      _startElement("inet_station");
      _writeTextElement("station_id", station.station_id);
      _writeTextElement("title", station.title);
      _writeTextElement("description", station.descr);
      _writeTextElement("url_high_quality", station.high);
      _writeTextElement("url_medium_quality", station.medium);
      _writeTextElement("url_low_quality", station.low);
      _writeTextElement("user_agent", station.user_agent);
      _endElement("inet_station");
    }
    _endElement("inet_stations");
    return true;
  } catch (const cXmlWriteError& e) {
    return sectionFailed(kFunction, e);
  }
}

bool CSettingsExport::_exportInetLibraries()
{
  static const char* const kFunction = "CSettingsExport::_exportInetLibraries";
  try {
    std::vector<InetLibraryRecord> libraries;
    if (cDbStorageRtm::getInstance()->getLibraryList(libraries) < 0) return false;
    _startElement("inet_libraries",
                  sectionAttributes(m_namespaceUri, m_qualifiedName, "inet_libraries", libraries.size()));
    // These rows carry a user name and a password as readable text, so nothing of them may go to
    // the log.
    for (const InetLibraryRecord& library : libraries) {
      _startElement("inet_library");
      _writeTextElement("server_address", library.server_address);
      _writeTextElement("service_type", library.service_type);
      _writeTextElement("issued_type", library.issued_type);
      _writeTextElement("server_name", library.server_name);
      _writeTextElement("user_name", library.user_name);
      _writeTextElement("password", library.password);
      _endElement("inet_library");
    }
    _endElement("inet_libraries");
    return true;
  } catch (const cXmlWriteError& e) {
    return sectionFailed(kFunction, e);
  }
}

namespace {

// Whether a station's label file is there; a failure other than a missing file is spoken as
// report mode 2 allows and counts as present only when the file layer classes it a success.
bool labelPresent(const std::string& path)
{
  const DWORD attributes = win_get_file_attributes_a(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const DWORD error = GetLastError();
  if (io_error_is_missing(error)) return false;
  int code = eIoUnknown;
  // A class below 1 goes to the spoken report and gives false; 1 is silent and gives true; a class
  // above 1 is silent and gives false.
  const int resultClass = win32_error_lookup(error, &code, nullptr, nullptr);
  if (resultClass < 1) io_say_error(code, eIoReportQuietMissing);
  return resultClass == 1;
}

}  // namespace

// One flag picks what differs between the two lists: the rows asked for, the element name, the
// label number 2 or 1, and the target folder. save() runs this once for each value.
bool CSettingsExport::_exportFmStations(bool favourite)
{
  static const char* const kFunction = "CSettingsExport::_exportFmStations";
  try {
    std::vector<FmStationEntry> stations;
    if (cDbStorageRtm::getInstance()->getFmStationsList(stations, favourite) < 0) return false;
    const char* section = favourite ? "fav_stations" : "found_stations";
    _startElement(section, sectionAttributes(m_namespaceUri, m_qualifiedName, section, stations.size()));
    for (const FmStationEntry& station : stations) {
      std::vector<sXmlAttribute> attributes;
      attributes.push_back({m_namespaceUri, "db_id", m_qualifiedName, std::to_string(station.number)});
      std::string labelPath;
      FmVoiceLabelPath(labelPath, favourite ? 2 : 1, station.number);
      if (labelPresent(labelPath)) {
        // Just the file name is written, without a folder: the section it stands in tells whether
        // the copy lies in FOUND or FAV.
        attributes.push_back({m_namespaceUri, "voicelabel", m_qualifiedName, path_file_name(labelPath)});
        // A label that cannot be copied is still named: the station keeps its place in the list.
        _exportVoiceLabel(labelPath, favourite);
      }
      // Station 3 with the value 1017 and no label becomes freq with db_id="3" and the text 1017;
      // a label adds voicelabel to the attributes.
      _writeTextElementWithAttributes("freq", std::to_string(station.freq), attributes);
    }
    _endElement(section);
    return true;
  } catch (const cXmlWriteError& e) {
    return sectionFailed(kFunction, e);
  }
}

// False means that the copy failed and the label's name was passed on to be spoken.
// _exportFmStations ignores the result, so a failed label does not make its section fail.
bool CSettingsExport::_exportVoiceLabel(const std::string& internalPath, bool favourite)
{
  const std::string name = path_file_name(internalPath);
  const std::string target = std::string(SETTINGS_EXPORT_FOLDER) + (favourite ? "/LABELS/FAV" : "/LABELS/FOUND") + "/" + name;
  // FALSE lets the copy replace a label of the same name from the previous export.
  if (win_copy_file_a(internalPath.c_str(), target.c_str(), FALSE)) {
    // Recorded before the sync is tried: the copy is there even if syncing fails, and without the
    // entry _dropStaleContent would delete it.
    m_writtenLabels.push_back(target);
    // On the card, with its name, before the export is said to be done.
    if (!io_sync_file(target) || !io_sync_folder(path_parent(target)))
      sdlog_error("%s: cannot sync %s", "CSettingsExport::_exportVoiceLabel", target.c_str());
    return true;
  }
  // No error code is passed, so the report has to follow the failed copy directly, before another
  // call changes the last error.
  const int resultClass = io_report_win32_error(internalPath.c_str(), eIoReportAll, nullptr, "CopyFileA", true);
  if (resultClass == 1) return true;
  if (resultClass == 0 && !IsReplacedBySignal("MSGID_VOICELBL_NOT_FOUND")) {
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_VOICELBL_NOT_FOUND");
    phrase.flush(eSoundProfileNarrator);
  }
  AloudFileName(name, 0);
  return false;
}
