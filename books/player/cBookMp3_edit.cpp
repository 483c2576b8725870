// The recording editor of the player: the selection in the current recording, its deletion and
// replacement, a new piece inserted at the position or recorded at the end, the selection
// extracted into a recording of its own, and undo. Every edit writes the new recording from F
// under an unfinished name (".new") while F stays as it was; once the new one is whole and on
// the medium, F becomes its backup and the new one takes F's name, its folder synced. So F is
// the old recording or the edited one, never a half-written file, also after a power cut, and
// what the user hears is done is there.
#include "books/player/cBookMp3.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/file_io.h"
#include "radio/mp3edit/mp3_edit.h"
#include "radio/recorder/recorder.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "storage/media/cMedia.h"
#include "storage/media/record_folders.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kBackupExtension = ".bak";
// The output of an edit or an extraction until it is whole and synced; a continuation's joined
// file too.
constexpr const char* kUnfinishedExtension = ".new";
// "Запись %u": reads the number back from a recording's name.
constexpr const char* kRecordNumberTemplate = "\xc7\xe0\xef\xe8\xf1\xfc %u";
// The end of a selection as the editing functions take it: an unset end reaches any file's end.
constexpr float kMaxSelectionSeconds = 86400.0f;
constexpr float kSecondsPerMs = 0.001f;
constexpr size_t kPathBuffer = 260;

// The MP3 editing functions open files by host path; an empty path (the file layer refused the
// device path) makes them fail as for a missing file.
std::string hostPath(const std::string& devicePath)
{
  std::string host;
  return io_host_path(devicePath, host) ? host : std::string();
}

// Deletes a file whose absence is fine; other failures are reported quietly (mode 2).
bool deleteIfPresent(const std::string& path) { return delete_file(path, eIoReportQuietMissing, true) == 1; }

// Renames; a failure is reported (mode 0) and counts as done only when the file layer classes
// the system error as success.
bool renameReported(const std::string& from, const std::string& to)
{
  if (win_move_file_a(from.c_str(), to.c_str())) return true;
  return io_report_win32_error(from.c_str(), eIoReportAll, nullptr, "MoveFileA", true) == 1;
}

std::string unfinishedPathOf(const std::string& path) { return path_change_extension(path, kUnfinishedExtension); }

// Gives a finished file its name: its bytes, then the name, on the medium before it is said done.
bool putInPlace(const std::string& finished, const std::string& target)
{
  return move_file_durable(finished, target, false, eIoReportAll) == 1;
}

// A ".bak" beside the recording that the editor did not make (a user's file) is never replaced
// or restored.
bool foreignBackupInTheWay(const std::string& backup, const char* function)
{
  if (!is_regular_file(backup, eIoReportQuietMissing, true) || cBookMp3::isEditorBackup(backup)) return false;
  sdlog_warning("%s: '%s' is not a backup of the editor, left alone", function, backup.c_str());
  return true;
}

}  // namespace

std::string cBookMp3::backupPathOf(const std::string& path) { return path_change_extension(path, kBackupExtension); }

bool cBookMp3::isEditorBackup(const std::string& path) { return IsDeviceRecording(path); }

unsigned cBookMp3::currentOffsetMs()
{
  // An offset still asking for "near the end" (negative) is not a place in the file yet.
  return static_cast<unsigned>(std::max(currentLocation()->offset_, 0));
}

float cBookMp3::selectionBeginSeconds() const { return static_cast<float>(sel_begin_ms_) * kSecondsPerMs; }

float cBookMp3::selectionEndSeconds() const
{
  return std::min(static_cast<float>(sel_end_ms_) * kSecondsPerMs, kMaxSelectionSeconds);
}

bool cBookMp3::hasSelection()
{
  if (sel_begin_ms_ != kNoSelectionBegin || sel_end_ms_ != kNoSelectionEnd) return true;
  SayMessageOrSignal("MSGID_NO_SELECTION", true);
  return false;
}

void cBookMp3::clearSelection()
{
  sel_begin_ms_ = kNoSelectionBegin;
  sel_end_ms_ = kNoSelectionEnd;
}

bool cBookMp3::setSelectionBegin()
{
  const unsigned position = currentOffsetMs();
  if (position > sel_end_ms_) {
    SayMessageOrSignal("MSGID_REC_ERR_AFTER", true);
    return false;
  }
  sel_begin_ms_ = position;
  sayTimeLabel("MSGID_REC_SEL_BEGIN_SET", position);
  return true;
}

bool cBookMp3::setSelectionEnd()
{
  const unsigned position = currentOffsetMs();
  if (position < sel_begin_ms_) {
    SayMessageOrSignal("MSGID_REC_ERR_BEFORE", true);
    return false;
  }
  sel_end_ms_ = position;
  sayTimeLabel("MSGID_REC_SEL_END_SET", position);
  return true;
}

void cBookMp3::sayTimeLabel(const char* msgid, unsigned ms)
{
  SayMessageOrSignal(msgid, true);
  const unsigned hours = ms / 3600000;
  const unsigned minutes = ms / 60000 % 60;
  const unsigned seconds = ms / 1000 % 60;
  if (hours != 0) AloudHours(static_cast<int>(hours));
  if (minutes != 0) AloudMinutes(static_cast<int>(minutes));
  if (seconds != 0 || (hours == 0 && minutes == 0)) AloudSeconds(static_cast<int>(seconds));
}

void cBookMp3::sayRecordNumber(const std::string& path)
{
  unsigned number = 0;
  if (std::sscanf(path_file_name(path).c_str(), kRecordNumberTemplate, &number) != 1) return;
  SayMessageOrSignal("MSGID_FILENUMBER", true);
  AloudNumber(static_cast<int>(number), eGenderMasculine);
}

bool cBookMp3::prepareTempRecording(std::string& path)
{
  path = kTempRecording;
  return deleteIfPresent(path);
}

bool cBookMp3::hasEditBackup()
{
  const std::string backup = backupPathOf(getFullPath());
  return is_regular_file(backup, eIoReportQuietMissing, true) && isEditorBackup(backup);
}

bool cBookMp3::makeBackup(std::string& backup, std::string& file)
{
  file = getFullPath();
  backup = backupPathOf(file);
  if (foreignBackupInTheWay(backup, "cBookMp3::makeBackup")) {
    AloudError();
    return false;
  }
  if (!deleteIfPresent(backup)) return false;
  return renameReported(file, backup);
}

bool cBookMp3::restoreBackup()
{
  const std::string file = getFullPath();
  const std::string backup = backupPathOf(file);
  // A temporary recording that cannot be removed must not keep the old recording from coming
  // back; it is reported and left.
  std::string temp;
  prepareTempRecording(temp);
  // Without the backup, deleting F would lose the only copy there is.
  if (!is_regular_file(backup, eIoReportQuietMissing, true)) {
    sdlog_error("%s: no backup '%s' to restore", "cBookMp3::restoreBackup", backup.c_str());
    return false;
  }
  if (!deleteIfPresent(file)) return false;
  return renameReported(backup, file);
}

bool cBookMp3::deleteSelection()
{
  if (!hasSelection()) return false;
  const std::string file = getFullPath();
  if (foreignBackupInTheWay(backupPathOf(file), "cBookMp3::deleteSelection")) {
    AloudError();
    return false;
  }
  const std::string edited = unfinishedPathOf(file);
  if (replaceMP3Range(hostPath(file).c_str(), nullptr, hostPath(edited).c_str(), selectionBeginSeconds(),
                      selectionEndSeconds()) &&
      replaceWithEdited(edited)) {
    clearSelection();
    return true;
  }
  deleteIfPresent(edited);
  return false;
}

bool cBookMp3::replaceWithEdited(const std::string& edited)
{
  // The slow sync comes while F is still there; only two renames lie between F and its successor.
  if (!io_sync_file(edited)) {
    io_report_win32_error(edited.c_str(), eIoReportSilent, nullptr, "FlushFileBuffers", true);
    return false;
  }
  std::string backup;
  std::string file;
  if (!makeBackup(backup, file)) return false;
  if (putInPlace(edited, file)) return true;
  restoreBackup();
  return false;
}

bool cBookMp3::replaceSelection()
{
  if (!hasSelection()) return false;
  return recordIntoRange(selectionBeginSeconds(), selectionEndSeconds(), true);
}

bool cBookMp3::insertRecording()
{
  const float position = static_cast<float>(currentOffsetMs()) * kSecondsPerMs;
  return recordIntoRange(position, position, false);
}

bool cBookMp3::recordIntoRange(float beginSeconds, float endSeconds, bool clearsSelection)
{
  std::string temp;
  if (!prepareTempRecording(temp)) return false;
  const std::string file = getFullPath();
  // Checked before the user records, so that nothing is recorded for an edit that cannot end.
  if (foreignBackupInTheWay(backupPathOf(file), "cBookMp3::recordIntoRange")) {
    AloudError();
    return false;
  }
  Mp3FormatInfo format;
  if (!getMP3FormatInfo(hostPath(file).c_str(), format)) {
    SayMessageOrSignal("MSGID_FILE_FORMAT_UNKN", true);
    return false;
  }
  if (!RecordForMp3Edit(temp, format.channels, static_cast<int>(format.bitRate / 1000),
                        static_cast<int>(format.sampleRate))) {
    prepareTempRecording(temp);
    return false;
  }
  const std::string edited = unfinishedPathOf(file);
  if (replaceMP3Range(hostPath(file).c_str(), hostPath(temp).c_str(), hostPath(edited).c_str(), beginSeconds,
                      endSeconds) &&
      replaceWithEdited(edited)) {
    AloudDone();
    sayRecordNumber(file);
    if (clearsSelection) clearSelection();
    prepareTempRecording(temp);
    return true;
  }
  AloudError();
  prepareTempRecording(temp);
  deleteIfPresent(edited);
  return false;
}

bool cBookMp3::selectionRecordAtEnd()
{
  constexpr const char* kFunction = "cBookMp3::selectionRecordAtEnd";
  const std::string file = getFullPath();
  const std::string joined = unfinishedPathOf(file);
  const std::string backup = backupPathOf(file);

  std::string temp;
  if (!prepareTempRecording(temp)) return false;
  deleteIfPresent(joined);
  Mp3FormatInfo format;
  if (!getMP3FormatInfo(hostPath(file).c_str(), format)) {
    SayMessageOrSignal("MSGID_FILE_FORMAT_UNKN", true);
    return false;
  }
  // Checked before the user records, so that nothing is recorded for an edit that cannot end.
  if (foreignBackupInTheWay(backup, kFunction)) {
    AloudError();
    return false;
  }

  sdlog_message("%s: record tail temp=%s target=%s new=%s", kFunction, temp.c_str(), file.c_str(), joined.c_str());
  if (!RecordForMp3Edit(temp, format.channels, static_cast<int>(format.bitRate / 1000),
                        static_cast<int>(format.sampleRate))) {
    deleteIfPresent(temp);
    deleteIfPresent(joined);
    return false;
  }
  // The key that ended the recording must not act on the player afterwards.
  if (kbd_pending_key() != 0) kbd_get_key(0, false);

  sdlog_message("%s: append tail source=%s temp=%s new=%s backup=%s", kFunction, file.c_str(), temp.c_str(),
                joined.c_str(), backup.c_str());
  if (!appendMP3File(hostPath(file).c_str(), hostPath(temp).c_str(), hostPath(joined).c_str())) {
    AloudError();
    deleteIfPresent(temp);
    deleteIfPresent(joined);
    return false;
  }
  // F is replaced only now that the joined file is complete.
  if (replaceWithEdited(joined)) {
    AloudDone();
    sayRecordNumber(file);
    deleteIfPresent(temp);
    return true;
  }
  AloudError();
  deleteIfPresent(temp);
  deleteIfPresent(joined);
  return false;
}

bool cBookMp3::exportRange()
{
  constexpr const char* kFunction = "cBookMp3::exportRange";
  if (!hasSelection()) return false;
  const cMedia& medium = currentLocation()->m_media;
  std::string folder = medium.getRoot();
  if (medium.getRecFolderType() == eRecFolderNone) {
    folder = path_add_slash(folder) + kRecordFolderNames[eRecFolderVoice];
    // The dictaphone folder may not be there yet; without it the extraction could not be written.
    create_dir_tree(folder, false, eIoReportAll, true);
  }
  char target[kPathBuffer];
  if (!seek_next_filename(folder.c_str(), kRecordScanTemplate, kRecordNameTemplate, false, target, sizeof target,
                          nullptr)) {
    sdlog_error("%s: seek_free_entry_by_template failed", kFunction);
    SayMessageOrSignal("MSGID_CARD_ERROR", true);
    return false;
  }
  const std::string extracted = unfinishedPathOf(target);
  if (extractMP3Range(hostPath(getFullPath()).c_str(), hostPath(extracted).c_str(), selectionBeginSeconds(),
                      selectionEndSeconds()) &&
      putInPlace(extracted, target)) {
    AloudDone();
    sayRecordNumber(target);
    clearSelection();
    return true;
  }
  AloudError();
  deleteIfPresent(extracted);
  return false;
}

bool cBookMp3::undoEdit()
{
  const std::string file = getFullPath();
  const std::string backup = backupPathOf(file);
  if (!hasEditBackup()) return false;
  clearSelection();
  // The backup replaces F in one step: F is never missing, also after a power cut.
  if (move_file_durable(backup, file, true, eIoReportAll) != 1) return false;
  AloudDone();
  sayRecordNumber(file);
  currentLocation()->offset_ = 0;
  return true;
}
