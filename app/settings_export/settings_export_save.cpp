// The export: the XML text built in memory, the labels copied while the FM sections are
// written, the file written under a temporary name and renamed over the old one, and only
// then what the previous export left and this one did not write removed. Until the rename the
// user's previous export stays whole.
#include "app/settings_export/settings_export.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/settings_export/settings_file.h"
#include "app/settings_export/settings_progress.h"
#include "app/text/text_case.h"
#include "app/win32any/durable_files.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/voice/voice_install.h"
#include "storage/win32any/cRecursiveDelete.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSave = "CSettingsExport::save";
constexpr const char* kInternalVersion = "301.1.4901";

// Says a section's failure in a phrase no key breaks, unless its signal replaces it.
void sayExportFailure(const char* msgid)
{
  if (IsReplacedBySignal(msgid)) return;
  cComplexPhrase phrase(ePhraseKeyUnbreakable);
  phrase.appendMessage(msgid);
  phrase.flush(eSoundProfileNarrator);
}

// The spelling must match the paths _exportVoiceLabel records (folder, "/LABELS/FAV", "/", name),
// since _dropStaleContent compares the two as text.
std::string childPath(const std::string& folder, const char* name)
{
  return folder + "/" + name;
}

// The entries of a folder (no "." or ".."); empty when it cannot be listed.
std::vector<FileStatInfo> listFolder(const std::string& folder)
{
  // The list is complete and its handle closed before the caller sees an entry, so the sweep can
  // delete without disturbing a search in progress.
  std::vector<FileStatInfo> entries;
  FindHandle* handle = nullptr;
  if (find_first_a(&handle, folder.c_str(), eIoReportQuietMissing, true) != 1) return entries;
  FileStatInfo info{};
  while (find_next_a(handle, &info, eIoReportQuietMissing) == 1) {
    // Without this skip the sweep would hand ".." to the recursive delete and take the parent
    // folder with it.
    if (std::strcmp(info.name, ".") == 0 || std::strcmp(info.name, "..") == 0) continue;
    entries.push_back(info);
  }
  find_close(handle);
  return entries;
}

bool isFolder(const FileStatInfo& info)
{
  // A link to a folder counts as no folder, so the sweep neither lists what it points to nor gives
  // it to the recursive delete.
  return (info.mode & IO_MODE_FOLDER) == IO_MODE_FOLDER && (info.mode & IO_MODE_LINK) != IO_MODE_LINK;
}

void deleteEntry(const std::string& path, const FileStatInfo& info)
{
  sdlog_message("%s: delete %s", "CSettingsExport::_dropStaleContent", path.c_str());
  if (isFolder(info)) {
    cRecursiveDelete walker(true);
    if (!walker.Delete(path, true, eIoReportQuietMissing))
      sdlog_error("%s: cannot delete %s", "CSettingsExport::_dropStaleContent", path.c_str());
    return;
  }
  delete_file_a(path.c_str(), eIoReportQuietMissing, true);
}

// write may take only part of the text: if it takes 4096 of 10000 bytes, the next turn starts at
// 4096 with 5904 left. A call broken by a signal is tried again; a result of 0 counts as failure,
// or the loop could spin for ever.
bool writeAll(int fd, const std::string& text)
{
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

CSettingsExport::CSettingsExport() = default;

CSettingsExport::~CSettingsExport() = default;

// Returns 1 only when every section succeeded and the file is in place. A 0 does not mean that the
// card is unchanged: after a failed section the new file has still replaced the old one.
int CSettingsExport::save()
{
  sdlog_message("%s: enter", kSave);
  // Labels recorded by an earlier save on the same object would otherwise shield files that this
  // export did not write.
  m_writtenLabels.clear();
  cSettingsProgress progress;

  progress.setPercent(10);
  sdlog_message("%s: create dir %s", kSave, SETTINGS_EXPORT_FOLDER);
  if (!win_create_directory_a(SETTINGS_EXPORT_FOLDER) && GetLastError() != ERROR_ALREADY_EXISTS &&
      io_report_win32_error(SETTINGS_EXPORT_FOLDER, eIoReportAll, nullptr, "CreateDirectoryA", true) != 1) {
    return 0;
  }
  // _exportVoiceLabel copies into these two folders without creating them, so they have to exist
  // before the FM sections run.
  for (const char* labels : {"/LABELS/FOUND", "/LABELS/FAV"}) {
    const std::string folder = std::string(SETTINGS_EXPORT_FOLDER) + labels;
    sdlog_message("%s: create dir %s", kSave, folder.c_str());
    if (create_dir_tree_a(folder.c_str(), false, eIoReportAll, true) < 1) return 0;
  }

  sdlog_message("%s: export started", kSave);
  progress.start();
  // The writer is a member but writes into this local stream, so the exits of the try block and
  // its handlers reset it while the stream still exists. The stream is declared outside the block
  // because its state and text are read after it.
  std::ostringstream stream;
  bool sectionFailed = false;
  try {
    const sPocoApi* poco = poco_api();
    if (poco == nullptr) throw cXmlWriteError("the XML writer cannot be loaded");
    m_writer.reset(poco->newXmlWriter(stream));
    m_namespaceUri.clear();
    m_qualifiedName.clear();
    m_writer->startDocument();
    std::vector<sXmlAttribute> versions;
    attrAppendVersions(versions);
    _startElement("player", versions);
    _startElement("meta");

    char serial[14] = {};
    if (cBoardCtl::GetFullSerialNumber(serial) != 1) {
      // Nothing on the card has changed yet: the previous export stays as it was.
      m_writer.reset();
      progress.stop();
      SayMessageOrSignal("MSGID_SERIAL_NOTSET", true);
      return 0;
    }
    // Five characters from index 7, so indexes 7 to 11 of the 14-byte buffer: a serial of
    // "ABCDEFGHIJKLM" gives "HIJKL".
    _writeTextElement("serial", std::string(serial + 7, 5));
    _writeTextElement("sapvox_ver", babile_installed_ver());
    _writeTextElement("internal_ver", kInternalVersion);
    _endElement("meta");
    _startElement("settings");

    // The order of the rows is the order of the elements in the file. Each percentage is set
    // before its section runs, so 20 stands while the settings are written.
    const struct {
      int percent;
      std::function<bool()> run;
      const char* msgid;
    } sections[] = {
        {20, [this] { return _exportSettings(); }, "MSGID_ERROR_EXPORT_BASIC_SETTINGS"},
        {60, [this] { return _exportWiFiPreffered(); }, "MSGID_ERROR_EXPORT_WIFI_SETTINGS"},
        {65, [this] { return _exportInetStations(); }, "MSGID_ERROR_EXPORT_INET_STATION_SETTINGS"},
        {70, [this] { return _exportInetLibraries(); }, "MSGID_ERROR_EXPORT_INET_LIBS_SETTINGS"},
        {80, [this] { return _exportFmStations(false); }, "MSGID_ERROR_EXPORT_FM_FOUND_SETTINGS"},
        {90, [this] { return _exportFmStations(true); }, "MSGID_ERROR_EXPORT_FM_FAV_SETTINGS"},
    };
    for (const auto& section : sections) {
      progress.setPercent(section.percent);
      // A failed section does not end the export: if the Wi-Fi list cannot be read at 60, the rows
      // from 65 to 90 still run. The progress is stopped while the failure is spoken.
      if (section.run()) continue;
      progress.stop();
      sayExportFailure(section.msgid);
      progress.start();
      sectionFailed = true;
    }

    progress.stop();
    _endElement("settings");
    _endElement("player");
    m_writer->endDocument();
    m_writer.reset();
  } catch (const cXmlWriteError& e) {
    m_writer.reset();
    progress.stop();
    sdlog_error("%s: %s", kSave, e.what());
    std::cerr << e.what() << std::endl;
    SettingsExportSayText(e.what());
    return 0;
  } catch (const std::exception& e) {
    // Memory ran out for the writer or its text: nothing reaches the card.
    m_writer.reset();
    progress.stop();
    sdlog_error("%s: exception %s", kSave, e.what());
    AloudError();
    return 0;
  }

  // The writer stops writing without a word when its stream fails: such a text is not a file.
  if (!stream.good()) {
    sdlog_error("%s: the XML text could not be built", kSave);
    SayMessageOrSignal("MSGID_FILEERR_EXT", true);
    return 0;
  }
  // The text holds network keys and library passwords: it goes to the card and nowhere else.
  if (!_writeSettingsFile(stream.str())) {
    SayMessageOrSignal("MSGID_FILEERR_EXT", true);
    return 0;
  }
  // Runs after a failed section too: the old file is already replaced, so labels that only it
  // named are removed.
  _dropStaleContent();
  if (sectionFailed) {
    SayMessageOrSignal("MSGID_FILEERR_EXT", true);
    sdlog_message("%s: error, exit", kSave);
    return 0;
  }
  sdlog_message("%s: success, exit", kSave);
  AloudSuccessfully();
  return 1;
}

// A version that cannot be read leaves its attribute out and the export goes on, so a reader must
// expect player elements without it. The board and firmware numbers come from one call and are
// added both or not at all.
void CSettingsExport::attrAppendVersions(std::vector<sXmlAttribute>& attributes)
{
  static const char* const kFunction = "CSettingsExport::attrAppendVersions";
  // The player's attributes pass their own names as qualified names.
  char version[128] = {};
  if (cBoardCtl::getInstance(true).userGetver(version, sizeof version)) {
    version[sizeof version - 1] = '\0';
    attributes.push_back({m_namespaceUri, "userGetver", "userGetver", settings_xml_text(version)});
  } else {
    sdlog_error("%s: userGetver failed", kFunction);
  }
  uint16_t board = 0;
  uint16_t firmware = 0;
  if (cBoardCtl::getCachedHardware(&board, &firmware)) {
    attributes.push_back({m_namespaceUri, "shBoard", "shBoard", std::to_string(board)});
    attributes.push_back({m_namespaceUri, "shSTM", "shSTM", std::to_string(firmware)});
  } else {
    sdlog_error("%s: userGetHardware failed", kFunction);
  }
}

// The data is synced and the file closed before the rename, so that the final name does not point
// to text still on its way to the card.
bool CSettingsExport::_writeSettingsFile(const std::string& text)
{
  static const char* const kFunction = "CSettingsExport::_writeSettingsFile";
  std::string folder;
  std::string target;
  if (!io_host_path(SETTINGS_EXPORT_FOLDER, folder) || !io_host_path(SETTINGS_EXPORT_FILE, target)) {
    sdlog_error("%s: no host path for %s", kFunction, SETTINGS_EXPORT_FILE);
    return false;
  }
  // Beside the target, so that the rename stays on the card and replaces the file at once.
  std::string temporary = folder + "/kvra_settings.xml.~XXXXXX";
  // mkostemp writes the chosen letters over XXXXXX in this string, so from here on it holds the
  // real name that rename and unlink need.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    sdlog_error("%s: cannot create a file in %s: %s", kFunction, SETTINGS_EXPORT_FOLDER, std::strerror(errno));
    return false;
  }
  // The chain stops at the first failure. mkostemp creates the file for its owner alone; 0644 lets
  // others read it.
  bool written = writeAll(fd, text) && ::fchmod(fd, 0644) == 0 && io_sync_host_fd(fd, temporary);
  // Taken before close, which can set errno itself.
  const int writeError = errno;
  if (::close(fd) != 0 && written) written = false;
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    // The new name must reach the card too before the export is said to be done.
    if (!io_sync_host_folder(folder)) sdlog_error("%s: cannot sync %s", kFunction, SETTINGS_EXPORT_FOLDER);
    return true;
  }
  // If written is still true here, the rename failed and errno is its own; otherwise the value
  // kept before close is logged.
  sdlog_error("%s: cannot write %s: %s", kFunction, SETTINGS_EXPORT_FILE, std::strerror(written ? errno : writeError));
  ::unlink(temporary.c_str());
  return false;
}

// The sweep covers the export folder, LABELS and its two label folders. A temporary file left by a
// broken-off export goes as well, as its name is not exactly kvra_settings.xml.
void CSettingsExport::_dropStaleContent()
{
  // Case is ignored, so a card that lists a name in other letters does not lose a label just
  // written.
  const auto written = [this](const std::string& path) {
    for (const std::string& label : m_writtenLabels) {
      if (equals_nocase(label, path.c_str())) return true;
    }
    return false;
  };
  const std::string exportFolder = SETTINGS_EXPORT_FOLDER;
  for (const FileStatInfo& entry : listFolder(exportFolder)) {
    const std::string path = childPath(exportFolder, entry.name);
    if (!isFolder(entry) && compare_nocase(entry.name, "kvra_settings.xml") == 0) continue;
    if (!isFolder(entry) || compare_nocase(entry.name, "LABELS") != 0) {
      deleteEntry(path, entry);
      continue;
    }
    for (const FileStatInfo& list : listFolder(path)) {
      const std::string listPath = childPath(path, list.name);
      const bool labelFolder =
          isFolder(list) && (compare_nocase(list.name, "FOUND") == 0 || compare_nocase(list.name, "FAV") == 0);
      if (!labelFolder) {
        deleteEntry(listPath, list);
        continue;
      }
      for (const FileStatInfo& label : listFolder(listPath)) {
        const std::string labelPath = childPath(listPath, label.name);
        // If FAV held labels A and B and only A was copied this time, B goes. A folder in here
        // goes whatever its name.
        if (isFolder(label) || !written(labelPath)) deleteEntry(labelPath, label);
      }
    }
  }
}
