/*
 * Finds a removable disk, builds the test file's path on it and plays the first three seconds. The
 * path builder answers with an empty string for a name it refuses, and the test then skips playing
 * and reports the file error.
 */
#include "connectivity/otk/otk_usb_test.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "storage/media/cMedia.h"

namespace {

constexpr int kPlayStopMs = 3000;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The name comes from the card's ini file: it must stay on the disk.
bool leavesRoot(const std::string& name)
{
  size_t start = 0;
  // The <= also admits an empty last component: for "a/" the second pass starts at 2, which equals
  // the size and is still a valid position.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    // Only a whole component counts: "a/../b" is refused, "a/..b" is accepted.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string otkUsbFilePath(const std::string& root, const std::string& name)
{
  const size_t first = name.find_first_not_of("/\\");
  if (first == std::string::npos || leavesRoot(name)) return {};
  // Root "/disk" and name "//music/a.mp3" give "/disk/music/a.mp3".
  return root + "/" + name.substr(first);
}

bool otkUsbTest(const std::string& fileName)
{
  cMedia* disk = cMedia::findFirstRemovable(false, true, true);
  // The disk is looked for again after each confirmation, so the operator can plug it in and
  // confirm.
  while (disk == nullptr) {
    SayMessage("MSGID_USB_MEDIA_OFF", true);
    SayMessage("MSGID_CONFIRM_PLEASE", true);
    if (WaitConfirm() == 0) return false;
    disk = cMedia::findFirstRemovable(false, true, true);
  }
  const std::string path = otkUsbFilePath(disk->getRoot(), fileName);
  // This starting value makes a refused name end in the same error branch as a missing file.
  int result = ePlayNoFilesFound;
  if (!path.empty()) {
    cPlayFile3 player;
    result = player.play(path.c_str(), 0, kPlayStopMs, false, false, 0, 0, 0, -1);
  }
  sdlog_message("otkUsbTest: %s, result %d", path.c_str(), result);
  // Any result but these three passes, so a new failure code must be added here.
  if (result != ePlayNoFilesFound && result != ePlayStop && result != ePlayBadFile) return true;
  SayMessage("MSGID_FILEERR_EXT", true);
  AloudError();
  return false;
}
