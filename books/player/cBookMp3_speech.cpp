// What the player says about where it stands: the navigation level, the folder or record
// folder, the file with its position and length, and the medium.
#include "books/player/cBookMp3.h"

#include "app/keyboard/kbd.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/player/play_context.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/path_utils.h"

namespace {

const char* const kPassByMessages[] = {"MSGID_CHOOSE_CARD", "MSGID_PASS_BY_FOLDERS", "MSGID_PASS_BY_FILES",
                                       "MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKMARKS"};

}  // namespace

void cBookMp3::sayPassBy()
{
  if (pass_by_ < ePassByMedia || pass_by_ > ePassByBookmarks) return;
  SayMessageOrSignal(kPassByMessages[pass_by_], true);
}

void cBookMp3::sayNoBooks()
{
  if (!IsReplacedBySignal(noBooksMessage())) say_plain(noBooksMessage(), 0);
}

int cBookMp3::sayCurrentItem(int)
{
  const cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  const cStackElementMp3Doc& location = *currentLocation();
  if (pass_by_ == ePassByFolders) {
    if (location.m_media.getType() == eMediaTypeIntCard)
      return AloudRecFolderName(location.m_media.getRecFolderType());
    const std::string folder = path_parent(location.path_);
    if (folder.empty()) return AloudMessage("MSGID_ROOT_FOLDER");
    if (AloudMessage("MSGID_FOLDER") == 0) return 0;
    return AloudFileName(spokenPath(location, folder), 1);
  }
  if (pass_by_ == ePassByFiles) return AloudFileName(spokenFileName(location), 1);
  return 1;
}

int cBookMp3::sayPositionInfo(int level)
{
  // A held rewind key is a step in progress; its own sounds say where it went.
  if (kbd_get_rewind_ms() != 0) return 1;
  const cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  const cStackElementMp3Doc& location = *currentLocation();
  if (level < 2) {
    int result = AloudFileName(spokenFileName(location), 1);
    if (level == 1)
      result = SayPositionAndTotalTime(static_cast<unsigned>(location.offset_), static_cast<unsigned>(duration_ms_));
    return result;
  }
  int result = AloudMediaName(location.m_media.getType());
  if (path_parent(location.path_).empty()) result = AloudMessage("MSGID_ROOT_FOLDER");
  if (result != 0) result = AloudFileName(spokenPath(location, location.path_), 1);
  return result;
}
