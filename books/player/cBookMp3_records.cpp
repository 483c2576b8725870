// Whole recordings of the player: deleting the current one or the whole record folder, and
// copying one or the folder into a new numbered folder on the external card.
#include "books/player/cBookMp3.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_io.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/cRecursiveCopy.h"
#include "storage/win32any/cRecursiveDelete.h"
#include "storage/win32any/cfinddir.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kExternalCard = "/External Card";
constexpr const char* kSoundsFolder = "/Internal Card/sounds";
constexpr size_t kRecordPathBuffer = 260;
// The wait sound of a copy speaks its first percentage after a second, not the usual five.
constexpr uint32_t kFirstReportMs = 1000;
constexpr uint64_t kLowWordMask = 0xFFFFFFFFu;

// Export folders are numbered apart for the device's own recordings and for other media.
const char* exportTemplate(const cMedia& medium)
{
  return medium.getType() == eMediaTypeIntCard ? "RECORDS%u" : "EXPORT%u";
}

bool externalCardPresent()
{
  if (is_directory_a(kExternalCard, eIoReportQuietMissing, true)) return true;
  SayMessageOrSignal("MSGID_NO_EXTERNAL_CARD", true);
  return false;
}

// The next free export folder on the card and its number; false when the card cannot be listed
// or the name does not fit.
bool nextExportFolder(const cMedia& medium, std::string& folder, unsigned& number)
{
  char buffer[kRecordPathBuffer];
  const char* pattern = exportTemplate(medium);
  if (!seek_next_filename(kExternalCard, pattern, pattern, true, buffer, sizeof buffer, &number)) return false;
  folder = buffer;
  return true;
}

// "Folder number N" after an export.
void sayExportFolder(unsigned number)
{
  SayMessageOrSignal("MSGID_FOLDER", true);
  SayMessageOrSignal("MSGID_NUMBER", true);
  AloudNumber(static_cast<int>(number), eGenderMasculine);
}

// Stops a running export on Stop or a player event, taking the key so that it does not reach
// the player afterwards; other keys let the copy go on.
int Mp3ExportCancelCallback(intptr_t)
{
  const int key = kbd_pending_key();
  if (key != eScanStop && key != eScanForceStop) return 0;
  sdlog_message("%s: cancelled by key '%s'", "Mp3ExportCancelCallback", kbd_key_name(key));
  kbd_get_key(0, false);
  return 1;
}

// Bytes copied against the total counted beforehand (split over the first two words, as a
// word may be 32 bits wide); the third word is the wait sound.
void exportProgress(uint64_t copied, intptr_t totalLow, intptr_t totalHigh, intptr_t waitSound)
{
  const uint64_t total = (static_cast<uint64_t>(totalHigh) << 32) | (static_cast<uint64_t>(totalLow) & kLowWordMask);
  reinterpret_cast<SoundLoopThread*>(waitSound)->setProgress64(copied, total);
}

}  // namespace

bool cBookMp3::deleteRecord()
{
  clearSelection();
  const std::string file = getFullPath();
  if (delete_file(file, eIoReportAll, true) != 1) {
    AloudError();
    return false;
  }
  book_removed_ = true;
  const std::string backup = backupPathOf(file);
  // A ".bak" of the user's own is not the recording's backup and stays.
  const bool ours = !is_regular_file(backup, eIoReportQuietMissing, true) || isEditorBackup(backup);
  if (!ours || delete_file(backup, eIoReportQuietMissing, true) == 1) {
    AloudDone();
    return true;
  }
  AloudError();
  return false;
}

bool cBookMp3::deleteAllRecords()
{
  clearSelection();
  cRecursiveDelete walker(true);
  const bool deleted = walker.Delete(getRootPath(), false, eIoReportQuietMissing);
  if (deleted)
    SayMessageOrSignal("MSGID_DONE", true);
  else
    AloudError();
  nofiles_ = true;
  book_removed_ = true;
  return deleted;
}

bool cBookMp3::exportOne()
{
  const std::string file = getFullPath();
  const cMedia& medium = currentLocation()->m_media;
  if (!externalCardPresent()) return false;
  std::string folder;
  unsigned number = 0;
  if (!nextExportFolder(medium, folder, number) || create_dir_tree(folder, false, eIoReportAll, true) != 1) {
    AloudError();
    return false;
  }
  const std::string copy = path_add_slash(folder) + path_file_name(file);
  if (copy_file(file, copy, true, eIoReportAll, true) != 1) {
    AloudError();
    return false;
  }
  AloudDone();
  sayExportFolder(number);
  sayRecordNumber(copy);
  return true;
}

bool cBookMp3::exportAll()
{
  const std::string source = getRootPath();
  const cMedia& medium = currentLocation()->m_media;
  if (!externalCardPresent()) return false;
  std::string folder;
  unsigned number = 0;
  if (!nextExportFolder(medium, folder, number)) {
    AloudError();
    return false;
  }

  SoundLoopThread waitSound([](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kSoundsFolder);
  waitSound.setMethod(std::clamp(cSettingsRuntime::getInstance(true)->getInt("long_oper_method", 2), 0, 2));
  waitSound.setFirstInterval(kFirstReportMs);
  waitSound.start();

  cRecursiveScan counter;
  const bool counted = counter.run(source, eIoReportQuietMissing, cFindDir::eFilesAndFolders);
  const uint64_t total = counter.getByteCount();
  cRecursiveCopy copier;
  if (counted && total != 0) {
    copier.setProgressCallback(exportProgress, static_cast<intptr_t>(total & kLowWordMask),
                               static_cast<intptr_t>(total >> 32), reinterpret_cast<intptr_t>(&waitSound));
  }
  copier.setCancelCallback(Mp3ExportCancelCallback, 0);
  const bool copied = copier.copyTree(source, folder, true);
  waitSound.stop();

  if (copier.getStatus() == cRecursiveScan::eStatusCancelled) {
    AloudCancelled();
    return false;
  }
  if (!copied) {
    AloudError();
    return false;
  }
  AloudDone();
  sayExportFolder(number);
  return true;
}
