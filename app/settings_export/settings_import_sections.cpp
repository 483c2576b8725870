// The import's sections: known settings into the settings store, and each list of books2.db
// replaced by the file's, FM voice labels copied from the card.
#include "app/settings_export/settings_export.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings_export/settings_file.h"
#include "app/settings_export/settings_progress.h"
#include "app/text/cu_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_format.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "radio/fm/fm_voice_label.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/dbInternetStations.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// "%s: неизвестная настройка %s"
constexpr const char* kUnknownSettingLog = "%s: \xed\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xe0\xff \xed\xe0\xf1\xf2\xf0\xee\xe9\xea\xe0 %s";
// "Не удалось импортировать радиостанции"
constexpr const char* kCannotImportStations =
    "\xcd\xe5 \xf3\xe4\xe0\xeb\xee\xf1\xfc \xe8\xec\xef\xee\xf0\xf2\xe8\xf0\xee\xe2\xe0\xf2\xfc "
    "\xf0\xe0\xe4\xe8\xee\xf1\xf2\xe0\xed\xf6\xe8\xe8";

// How many of a kind of failure (unknown settings, refused stations, labels not copied) are
// named after their count.
constexpr size_t kNamedFailures = 3;

// Appends the count of `names` (when more than one) and the first few of them, each after a
// pause: a file from another program version or device may hold hundreds, and each said in
// turn kept the device talking for half an hour.
void appendCountAndFewNames(cComplexPhrase& phrase, const std::vector<std::string>& names, int gender)
{
  if (names.size() > 1) {
    phrase.appendNumber(static_cast<int>(std::min<size_t>(names.size(), INT32_MAX)), gender);
    phrase.appendPause();
  }
  const size_t named = std::min(names.size(), kNamedFailures);
  for (size_t i = 0; i < named; ++i) {
    phrase.appendText1251(names[i].c_str());
    phrase.appendPause();
  }
}

// The lists that older exports also wrote as params: they have sections of their own.
constexpr const char* kSectionKeys[] = {"inet_stations", "inet_libraries", "found_stations", "fav_stations",
                                        "wifi_preffered"};

bool isSectionKey(const std::string& key)
{
  for (const char* section : kSectionKeys) {
    if (key == section) return true;
  }
  return false;
}

// What every import section does with an exception: log, speech, failure.
bool sectionException(const char* function, const std::exception& e, int line)
{
  sdlog_error("%s: exception %s", function, e.what());
  SettingsExportSayText(e.what());
  sdlog_message("%s(%d)-", function, line);
  return false;
}

}  // namespace

const KnownSetting* CSettingsExport::_findKnownSetting(const std::string& key)
{
  for (const KnownSetting& row : g_knownSettings) {
    if (key.size() == std::strlen(row.key) && key.compare(row.key) == 0) return &row;
  }
  return nullptr;
}

int CSettingsExport::_reportUnknownSettings(cSettingsProgress& progress)
{
  static const char* const kFunction = "CSettingsExport::_importSettings";
  std::vector<std::string> unknown;
  try {
    std::vector<SettingsParamEntry> params;
    settings_read_params(m_root, params);
    for (const SettingsParamEntry& param : params) {
      if (param.key.empty() || isSectionKey(param.key) || _findKnownSetting(param.key) != nullptr) continue;
      unknown.push_back(speakable_text_cp1251(param.description));
      sdlog_error(kUnknownSettingLog, kFunction, unknown.back().c_str());
    }
  } catch (const std::exception& e) {
    // The settings section reads the same elements and reports the failure.
    sdlog_error("%s: exception %s", kFunction, e.what());
    return 0;
  }
  if (unknown.empty()) return 0;
  progress.stop();
  // One phrase that Stop breaks, however many there are.
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (!IsReplacedBySignal("MSGID_UNKNOWN_SETTINGS")) phrase.appendMessage("MSGID_UNKNOWN_SETTINGS");
  appendCountAndFewNames(phrase, unknown, eGenderFeminine);
  phrase.flush(eSoundProfileNarrator);
  progress.start();
  return static_cast<int>(std::min<size_t>(unknown.size(), INT32_MAX));
}

bool CSettingsExport::_importSettings()
{
  static const char* const kFunction = "CSettingsExport::_importSettings";
  sdlog_message("%s+", kFunction);
  try {
    std::vector<SettingsParamEntry> params;
    settings_read_params(m_root, params);
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    for (const SettingsParamEntry& param : params) {
      if (param.key.empty() || isSectionKey(param.key)) continue;
      // Unknown keys were logged and said before anything was changed; they are never stored.
      if (_findKnownSetting(param.key) == nullptr) continue;
      unsigned volume = 0;
      if (param.key == "sound_volume" && std::sscanf(param.value.c_str(), "%u", &volume) == 1)
        SetSoundVolume(volume & 0xFF, true);
      sdlog_message("%s: settings %s=%s", kFunction, param.key.c_str(), param.value.c_str());
      std::cout << "settings: " << param.key << "=" << param.value << std::endl;
      // Stored as read: the readers of each setting bring it into their own range.
      settings->setValue(param.key.c_str(), param.value.c_str());
    }
  } catch (const std::exception& e) {
    return sectionException(kFunction, e, __LINE__);
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return true;
}

bool CSettingsExport::_importWiFiPreffered()
{
  static const char* const kFunction = "CSettingsExport::_importWiFiPreffered";
  sdlog_message("%s+", kFunction);
  bool stored = true;
  try {
    std::vector<PrefferedNet> nets;
    settings_read_networks(m_root, nets);
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    // The file's last-connected times are kept, so the networks keep their order.
    stored = settings->cleanPrefferedNets();
    for (const PrefferedNet& net : nets) {
      if (!settings->addPrefferedNet(net, false)) stored = false;
    }
  } catch (const std::exception& e) {
    return sectionException(kFunction, e, __LINE__);
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return stored;
}

bool CSettingsExport::_importInetStations()
{
  static const char* const kFunction = "CSettingsExport::_importInetStations";
  sdlog_message("%s+", kFunction);
  bool stored = true;
  try {
    std::vector<InetStationRecord> records;
    settings_read_stations(m_root, records);
    dbInternetStations* stations = dbInternetStations::getInstance();
    if (!stations->remove_All()) {
      sdlog_message("%s(%d)-", kFunction, __LINE__);
      return false;
    }
    for (const InetStationRecord& record : records) {
      if (!stations->append_InternetStation(record.station_id, record.high, record.medium, record.low,
                                            record.user_agent, record.title, record.descr, false, true))
        stored = false;
    }
  } catch (const std::exception& e) {
    return sectionException(kFunction, e, __LINE__);
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return stored;
}

bool CSettingsExport::_importInetLibraries()
{
  static const char* const kFunction = "CSettingsExport::_importInetLibraries";
  sdlog_message("%s+", kFunction);
  bool stored = false;
  try {
    std::vector<InetLibraryRecord> records;
    settings_read_libraries(m_root, records);
    stored = cDbStorageRtm::getInstance()->setLibraryList(records);
  } catch (const std::exception& e) {
    return sectionException(kFunction, e, __LINE__);
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return stored;
}

bool CSettingsExport::_importFmStations(bool favourite)
{
  static const char* const kFunction = "CSettingsExport::_importFmStations";
  sdlog_message("%s+", kFunction);
  const char* table = favourite ? "fav_stations" : "found_stations";
  bool result = true;
  try {
    cCompexDbWrapper* wrapper = cCompexDbWrapper::getInstance();
    if (!wrapper->execute(favourite ? "DELETE FROM [fav_stations]" : "DELETE FROM  [found_stations]",
                          "cDbStorageRtm::deleteAllFmStations"))
      result = false;
    std::vector<FmStationElement> elements;
    settings_read_fm(m_root, favourite, elements);
    for (const FmStationElement& element : elements) {
      if (element.name != "freq") {
        sdlog_warning("%s: unknown node %s in %s", kFunction, element.name.c_str(),
                      settings_node_path(element.node).c_str());
        continue;
      }
      for (const auto& [name, value] : element.otherAttributes) {
        sdlog_warning("%s: unknown attribute %s='%s' in %s", kFunction, name.c_str(), value.c_str(),
                      settings_node_path(element.node).c_str());
      }
      int number = 0;
      int freq = 0;
      const std::string label = cu_utf8_to_cp1251(element.voicelabel);
      bool imported = settings_parse_station_number(element.number, number) &&
                      settings_parse_station_number(element.text, freq);
      // A label name that leaves its folder would copy any file of the card into the device.
      if (imported && !element.voicelabel.empty() && !settings_label_name_ok(label)) {
        sdlog_error("%s: voice label refused in %s", kFunction, settings_node_path(element.node).c_str());
        imported = false;
      }
      if (imported) {
        // Only checked numbers and a constant table name reach the statement.
        imported = wrapper->execute(
            string_printf("INSERT OR REPLACE INTO %s ([number], [freq]) values (%u, %u)", table,
                          static_cast<unsigned>(number), static_cast<unsigned>(freq)),
            "cDbStorageRtm::appendFmStation");
        if (imported && !label.empty() && !_importVoiceLabel(number, label, favourite)) result = false;
      }
      if (!imported) {
        const std::string path = settings_node_path(element.node);
        sdlog_error("%s: cannot import %s db_id='%s' freq='%s'", kFunction, path.c_str(), element.number.c_str(),
                    element.text.c_str());
        // Said with the others once the lists are imported.
        m_refusedStations.push_back(speakable_text_cp1251(path));
        result = false;
      }
    }
  } catch (const std::exception& e) {
    return sectionException(kFunction, e, __LINE__);
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return result;
}

bool CSettingsExport::_importVoiceLabel(int number, const std::string& labelName, bool favourite)
{
  const std::string source =
      std::string(SETTINGS_EXPORT_FOLDER) + (favourite ? "/LABELS/FAV" : "/LABELS/FOUND") + "/" + labelName;
  std::string target;
  FmVoiceLabelPath(target, favourite ? 2 : 1, number);
  if (win_copy_file_a(source.c_str(), target.c_str(), FALSE)) return true;
  int code = eIoSuccess;
  const int resultClass = io_report_win32_error(source.c_str(), eIoReportSilent, &code, "CopyFileA", true);
  if (resultClass == 1) return true;
  // Said with the others once the lists are imported: a missing label by its name, any other
  // failure by the file layer's words as well.
  m_missingLabels.push_back(labelName);
  if (resultClass != 0 && m_labelError == eIoSuccess) m_labelError = code;
  return false;
}

void CSettingsExport::_reportFmFailures(cSettingsProgress& progress)
{
  if (m_refusedStations.empty() && m_missingLabels.empty()) return;
  // After a Stop the user has heard enough: the other list's failures are only logged.
  if (!m_fmReportStopped) {
    progress.stop();
    if (m_labelError != eIoSuccess) io_say_error(m_labelError, eIoReportAll);
    cComplexPhrase phrase(ePhraseKeyStandard);
    if (!m_refusedStations.empty()) {
      phrase.appendText1251(kCannotImportStations);
      appendCountAndFewNames(phrase, m_refusedStations, eGenderFeminine);
    }
    if (!m_missingLabels.empty()) {
      if (!IsReplacedBySignal("MSGID_VOICELBL_NOT_FOUND")) phrase.appendMessage("MSGID_VOICELBL_NOT_FOUND");
      appendCountAndFewNames(phrase, m_missingLabels, eGenderFeminine);
    }
    phrase.flush(eSoundProfileNarrator);
    // Stop ends the speech only: the lists are in place by now, and the key must not leave
    // the menu.
    if (kbd_take_stop_key()) {
      sdlog_message("%s: ended by Stop", "CSettingsExport::_reportFmFailures");
      m_fmReportStopped = true;
    }
  }
  m_refusedStations.clear();
  m_missingLabels.clear();
  m_labelError = eIoSuccess;
}
