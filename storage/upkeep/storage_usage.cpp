#include "storage/upkeep/storage_upkeep.h"

#include "app/win32any/file_io.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/win32any/cRecursiveScan.h"
#include "storage/win32any/cfinddir.h"

namespace {

constexpr const char* kRecordsFolder = "/Internal Card/RUNTIME/RECORDS";
constexpr const char* kCacheFolder = "/Internal Card/RUNTIME/CACHE3";
// The pause between two reported sizes.
constexpr uint32_t kPauseMs = 500;

// The bytes of every file below a folder, at all levels.
uint64_t treeBytes(const char* folder)
{
  cRecursiveScan walker;
  walker.run(folder, eIoReportQuietMissing, cFindDir::eFilesAndFolders);
  return walker.getByteCount();
}

// The message (unless its signal replaced it) and then the size in KiB in any case.
void sayBytes(const char* msgid, uint64_t bytes)
{
  SayMessageOrSignal(msgid, true);
  AloudSizeKb(bytes >> 10);
}

}  // namespace

void report_storage_usage()
{
  if (is_directory_a(kRecordsFolder, eIoReportQuietMissing, true)) {
    sayBytes("MSGID_OCCUPED_BY_REC", treeBytes(kRecordsFolder));
    Sleep(kPauseMs);
  }
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  sayBytes("MSGID_FULLY_DOWNLOADED", storage->_GetFullDownloadedSize(eInetBookLibrary));
  Sleep(kPauseMs);
  sayBytes("MSGID_PODCAST_DOWNLOADED", storage->_GetFullDownloadedSize(eInetBookPodcast));
  Sleep(kPauseMs);
  sayBytes("MSGID_OCCUPED_BY_CACHE", treeBytes(kCacheFolder));
  AloudFreeSpace();
}
