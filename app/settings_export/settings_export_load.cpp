// The import: the file is read and parsed first, and the device is changed only once it is
// known to be a settings file; then the label folders are emptied and each section replaces
// its part of the settings and of books2.db.
#include "app/settings_export/settings_export.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings_export/settings_file.h"
#include "app/settings_export/settings_progress.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <libxml++/libxml++.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLoad = "CSettingsExport::load";

// "Не удалось открыть ЭКС ЭМ ЭЛЬ файл"
constexpr const char* kCannotOpenFile =
    "\xcd\xe5 \xf3\xe4\xe0\xeb\xee\xf1\xfc \xee\xf2\xea\xf0\xfb\xf2\xfc \xdd\xca\xd1 \xdd\xcc \xdd\xcb\xdc \xf4\xe0\xe9\xeb";
// "Не удалось удалить папку меток найденных радиостанций"
constexpr const char* kCannotEmptyFound =
    "\xcd\xe5 \xf3\xe4\xe0\xeb\xee\xf1\xfc \xf3\xe4\xe0\xeb\xe8\xf2\xfc \xef\xe0\xef\xea\xf3 \xec\xe5\xf2\xee\xea "
    "\xed\xe0\xe9\xe4\xe5\xed\xed\xfb\xf5 \xf0\xe0\xe4\xe8\xee\xf1\xf2\xe0\xed\xf6\xe8\xe9";
// "Не удалось удалить папку меток меток любимых радиостанций"
constexpr const char* kCannotEmptyFav =
    "\xcd\xe5 \xf3\xe4\xe0\xeb\xee\xf1\xfc \xf3\xe4\xe0\xeb\xe8\xf2\xfc \xef\xe0\xef\xea\xf3 \xec\xe5\xf2\xee\xea "
    "\xec\xe5\xf2\xee\xea \xeb\xfe\xe1\xe8\xec\xfb\xf5 \xf0\xe0\xe4\xe8\xee\xf1\xf2\xe0\xed\xf6\xe8\xe9";

constexpr const char* kFoundLabels = "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND";
constexpr const char* kFavLabels = "/Internal Card/RUNTIME/FMRADIO/LABELS/FAV";

// The settings file's bytes, at most one byte more than the parser takes; false when it
// cannot be opened or read as a plain file.
bool readSettingsFile(std::string& bytes)
{
  std::string hostPath;
  if (!io_host_path(SETTINGS_EXPORT_FILE, hostPath)) return false;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    sdlog_error("%s: cannot open %s: errno %d", kLoad, SETTINGS_EXPORT_FILE, errno);
    return false;
  }
  struct stat status {};
  bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  bytes.clear();
  char buffer[65536];
  while (read && bytes.size() <= SETTINGS_FILE_MAX_BYTES) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read = false;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!read) sdlog_error("%s: cannot read %s", kLoad, SETTINGS_EXPORT_FILE);
  return read;
}

bool emptyFolder(const char* folder)
{
  cRecursiveDelete walker(true);
  return walker.Delete(folder, false, eIoReportQuietMissing);
}

// Puts the settings that the running program holds in memory into effect at once.
void applyImportedSettings()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  SetSoundVolume(static_cast<unsigned>(std::clamp(settings->getInt("sound_volume", 15), 0, 24)), true);
  settings->readControlMode();
  g_aloud_scheme = std::clamp(settings->getInt("aloud_scheme", 0), 0, 3);
  phrase_set_narrator_select(std::clamp(settings->getInt("narrator_select", 1), 0, 1));
  g_key_clicks_on = settings->getInt("kb_clicks", 1);
}

}  // namespace

void CSettingsExport::sayImportFailure(const char* msgid)
{
  SayMessageOrSignal(msgid, false);
}

int CSettingsExport::load()
{
  sdlog_message("%s: enter", kLoad);
  cSettingsProgress progress;
  progress.start();

  std::string bytes;
  if (!readSettingsFile(bytes)) {
    progress.stop();
    SettingsExportSayText(kCannotOpenFile);
    sdlog_message("%s(%d)-", kLoad, __LINE__);
    return 0;
  }
  cSettingsDocument document;
  std::string parseError;
  if (document.parse(bytes.data(), bytes.size(), parseError) != eSettingsFileOk) {
    sdlog_error("%s: not a settings file: %s", kLoad, parseError.c_str());
    progress.stop();
    SayMessageOrSignal("MSGID_BAD_XML_FILE", false);
    sdlog_message("%s(%d)-", kLoad, __LINE__);
    return 0;
  }
  bytes.clear();
  bytes.shrink_to_fit();
  m_root = document.root();
  // The root lives with the document, which ends with this call.
  const std::unique_ptr<xmlpp::Element*, void (*)(xmlpp::Element**)> forgetRoot(&m_root,
                                                                               [](xmlpp::Element** root) { *root = nullptr; });

  // Stop is heard until the device is first changed; from there the import runs to its end
  // in a few moments, so that it never leaves part of the file applied.
  _reportUnknownSettings(progress);
  if (kbd_take_stop_key()) {
    progress.stop();
    sdlog_message("%s: stopped by the user, nothing imported", kLoad);
    SayMessageOrSignal("MSGID_CANCELLED_1", false);
    sdlog_message("%s(%d)-", kLoad, __LINE__);
    return 0;
  }

  // Only a file known to hold settings may cost the labels the device has now.
  progress.setPercent(10);
  if (!emptyFolder(kFoundLabels)) {
    progress.stop();
    SettingsExportSayText(kCannotEmptyFound);
    AloudError();
    return 0;
  }
  progress.setPercent(20);
  if (!emptyFolder(kFavLabels)) {
    progress.stop();
    SettingsExportSayText(kCannotEmptyFav);
    AloudError();
    return 0;
  }
  progress.setPercent(30);

  bool result = true;
  if (!_importMetadata()) {
    progress.stop();
    sayImportFailure("MSGID_COULD_NOT_IMPORT_METADATA");
    progress.start();
    result = false;
  }
  progress.setPercent(40);
  if (_importSettings()) {
    applyImportedSettings();
  } else {
    progress.stop();
    sayImportFailure("MSGID_ERROR_IMPORT_BASIC_SETTINGS");
    result = false;
  }

  const struct {
    int percent;
    std::function<bool()> run;
    const char* msgid;
  } sections[] = {
      {50, [this] { return _importWiFiPreffered(); }, "MSGID_ERROR_IMPORT_WIFI_SETTINGS"},
      {60, [this] { return _importInetStations(); }, "MSGID_ERROR_IMPORT_INET_STATION_SETTINGS"},
      {70, [this] { return _importInetLibraries(); }, "MSGID_ERROR_IMPORT_INET_LIBS_SETTINGS"},
      {80, [this] { return _importFmStations(false); }, "MSGID_ERROR_IMPORT_FM_FOUND_SETTINGS"},
      {90, [this] { return _importFmStations(true); }, "MSGID_ERROR_IMPORT_FM_FAV_SETTINGS"},
  };
  for (const auto& section : sections) {
    progress.setPercent(section.percent);
    const bool imported = section.run();
    _reportFmFailures(progress);
    if (imported) continue;
    progress.stop();
    sayImportFailure(section.msgid);
    result = false;
  }

  progress.setPercent(100);
  cCompexDbWrapper::getInstance()->execute("VACUUM", "cSettingsBase::vacuum");
  progress.stop();
  if (result)
    AloudSuccessfully();
  else
    AloudError();
  sdlog_message("%s(%d)-", kLoad, __LINE__);
  return result ? 1 : 0;
}

bool CSettingsExport::_loadSection(std::vector<SettingsSectionEntry>& entries)
{
  static const char* const kFunction = "CSettingsExport::_loadSection";
  entries.clear();
  try {
    settings_read_meta(m_root, entries);
    return true;
  } catch (const std::exception& e) {
    sdlog_error("%s: exception %s", kFunction, e.what());
    SettingsExportSayText(e.what());
    return false;
  }
}

bool CSettingsExport::_importMetadata()
{
  static const char* const kFunction = "CSettingsExport::_importMetadata";
  sdlog_message("%s+", kFunction);
  std::vector<SettingsSectionEntry> entries;
  const bool loaded = _loadSection(entries);
  // Another device's or version's metadata is only noted: it imports all the same.
  for (const SettingsSectionEntry& entry : entries) {
    sdlog_message("%s: metadata: %s %s", kFunction, entry.name.c_str(), entry.text.c_str());
    std::cout << "Meta: " << entry.name << ": " << entry.text << std::endl;
  }
  sdlog_message("%s(%d)-", kFunction, __LINE__);
  return loaded;
}
