// The settings export and import: every known setting, the preferred Wi-Fi networks, internet
// stations and libraries, and both FM station lists with their voice labels, saved to
// "/External Card/KVRA settings/kvra_settings.xml" and loaded back. Both are menu actions that
// run on the main thread, report progress through a wait-sound loop and the outcome by speech.
#pragma once

#include "app/settings_export/known_settings.h"
#include "platform/poco/poco_api.h"

#include <memory>
#include <string>
#include <vector>

namespace xmlpp {
class Element;
}  // namespace xmlpp

struct SettingsSectionEntry;
class cSettingsProgress;

// The export folder on the card and the settings file in it.
inline constexpr const char* SETTINGS_EXPORT_FOLDER = "/External Card/KVRA settings";
inline constexpr const char* SETTINGS_EXPORT_FILE = "/External Card/KVRA settings/kvra_settings.xml";

// Speaks a Windows-1251 text that keys do not break, with the narrator profile: how the export
// and the import say every error that has no message id.
void SettingsExportSayText(const char* text1251);

class CSettingsExport {
public:
  CSettingsExport();
  ~CSettingsExport();
  CSettingsExport(const CSettingsExport&) = delete;
  CSettingsExport& operator=(const CSettingsExport&) = delete;

  // Asked before save: true when an export exists on the card and the user did not confirm
  // overwriting it, so the export must not run.
  bool confirmSettingsOverwrite();

  // Writes the settings file: 1 when it was written and every section succeeded, else 0.
  // Everything the user needs to know has been spoken when it returns.
  int save();

  // Reads the settings file back into the device: 1 when every section was imported, else 0.
  int load();

  // The row of the known-settings table whose key has the same bytes, or null.
  static const KnownSetting* _findKnownSetting(const std::string& key);

private:
  // Export: the player attributes, each section, one label copy, and the element writers.
  void attrAppendVersions(std::vector<sXmlAttribute>& attributes);
  bool _exportSettings();
  bool _exportWiFiPreffered();
  bool _exportInetStations();
  bool _exportInetLibraries();
  bool _exportFmStations(bool favourite);
  bool _exportVoiceLabel(const std::string& internalPath, bool favourite);
  void _writeTextElement(const std::string& name, const std::string& text);
  void _writeTextElementWithAttributes(const std::string& name, const std::string& text,
                                       const std::vector<sXmlAttribute>& attributes);
  void _startElement(const std::string& name, const std::vector<sXmlAttribute>& attributes);
  void _startElement(const std::string& name);
  void _endElement(const std::string& name);
  // Writes the XML text beside the settings file and renames it over the old one; false after
  // the failure was logged.
  bool _writeSettingsFile(const std::string& text);
  // Deletes whatever the export folder holds that this export did not write.
  void _dropStaleContent();

  // Import: each section reads its elements from the document's root.
  bool _loadSection(std::vector<SettingsSectionEntry>& entries);
  bool _importMetadata();
  // Logs every unknown setting key and says their count with the first few descriptions, in
  // one phrase that keys break, with the wait-sound loop stopped meanwhile; returns the count.
  int _reportUnknownSettings(cSettingsProgress& progress);
  bool _importSettings();
  bool _importWiFiPreffered();
  bool _importInetStations();
  bool _importInetLibraries();
  bool _importFmStations(bool favourite);
  // Copies one label from the card; a failure is logged and kept for _reportFmFailures.
  bool _importVoiceLabel(int number, const std::string& labelName, bool favourite);
  // Says the stations that could not be imported and the labels that could not be copied
  // since the last call: each kind's count with the first few named, in one phrase that Stop
  // ends (and with it the later reports of this import). The wait-sound loop is stopped first
  // and stays so, as after a section's failure: started again it would begin at 0 percent.
  void _reportFmFailures(cSettingsProgress& progress);
  // Says a section's failure as the import does (say-or-signal, not breakable).
  static void sayImportFailure(const char* msgid);

  std::string m_namespaceUri;
  std::string m_qualifiedName;
  std::unique_ptr<cXmlWriter> m_writer;  // only inside save
  xmlpp::Element* m_root = nullptr;                // only inside load; the document owns it
  std::vector<std::string> m_writtenLabels;        // card label paths this save wrote
  std::vector<std::string> m_refusedStations;      // import: element paths, Windows-1251
  std::vector<std::string> m_missingLabels;        // import: label names not copied
  int m_labelError = 0;                            // import: the first label copy's file-layer code other than a missing file
  bool m_fmReportStopped = false;                  // import: Stop ended a report of FM failures
};
