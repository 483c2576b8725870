// Where the player stands and how it moves: opening a medium at the stored position, the
// navigation levels, and on the internal card the cycle through the four record folders.
#include "books/player/cBookMp3.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/signals/signals.h"
#include "storage/media/cMedia.h"

// Opens a medium at its stored place and then moves through it by the level in pass_by_.
// loadBookForMedia drops the old tree and lets openMediaInCopy do the opening in a copy, with a
// null path when no place is stored. changePassBy picks the level, and stepByPassBy turns it into
// a step by medium, folder, file, rewind or bookmark. On the internal card a folder step first has
// next_rec_folder build the other folder's tree, then enters it with go_next_folder. nofiles_
// records an empty result and holds changePassBy at the media level.
int cBookMp3::loadBookForMedia(cMedia& media)
{
  root_.reset();
  current_file_ = nullptr;
  cBookMp3 copy(*this);
  if (!media.initMedia(true)) return -1;
  sdlog_message("%s: invoke new_book.loadVolumePos(media %s)", "cBookMp3::loadBookForMedia",
                media.describe().c_str());
  std::string storedPath;
  int storedOffset = 0;
  const bool stored = loadLastPosition(media, storedPath, storedOffset) && !storedPath.empty();
  return openMediaInCopy(copy, media, stored ? &storedPath : nullptr, storedOffset,
                         {"cBookMp3::loadBookForMedia", "", "cBookDoc::loadBookForMedia"});
}

void cBookMp3::changePassBy(int direction)
{
  if (nofiles_) {
    pass_by_ = ePassByMedia;
  } else if (direction < 0) {
    if (pass_by_ > ePassByMedia) --pass_by_;
  } else if (pass_by_ < ePassByBookmarks) {
    // The level stops at both ends instead of wrapping. In nav mode the skip below goes on in the
    // same direction, 2 to 4 or 4 to 2, so it cannot leave the range.
    ++pass_by_;
  }
  // Without playback there is nothing to rewind loudly.
  if (nav_mode_ && pass_by_ == ePassByLoudRewind) pass_by_ += direction < 0 ? -1 : 1;
  sayPassBy();
}

bool cBookMp3::stepByPassBy(bool forward)
{
  if (pass_by_ != ePassByBookmarks) bookmark_recent_ = false;
  const bool internal = currentLocation()->m_media.getType() == eMediaTypeIntCard;
  switch (pass_by_) {
    case ePassByMedia: return changeMedia(forward ? 1 : 0);
    case ePassByFolders:
      if (!internal) return go_next_folder(forward ? 1 : -1, 0) >= 0;
      {
        if (!next_rec_folder(forward ? eRecFolderNext : eRecFolderPrevious)) return false;
        if (nav_mode_)
          sayCurrentItem(1);
        else
          AloudRecFolderName(currentLocation()->m_media.getRecFolderType());
        // Needs the tree next_rec_folder has just built. Below 0 is a failure; 0 means an empty
        // folder, which is announced but still counts as a completed step.
        const int opened = go_next_folder(0, 0);
        if (opened < 0) return false;
        nofiles_ = opened == 0;
        if (nofiles_)
          sayNoBooks();
        else if (!nav_mode_)
          sayPositionInfo(1);
        return true;
      }
    case ePassByFiles:
      if (goNextFragment(forward ? 1 : 0, true, false, false, false) == 0 && nofiles_) sayNoBooks();
      return true;
    case ePassByLoudRewind: startLoudRewind(forward); return true;
    case ePassByBookmarks:
      // Recordings keep no bookmarks.
      if (internal) {
        BeepSignal(eSignalError);
        return true;
      }
      if (goBookmark(forward ? 1 : 0, 0, true) != 0) openBookmarkWindow();
      return true;
    default:
      BeepSignal(eSignalError);
      SDLOG_ASSERT(0);
      return false;
  }
}

int cBookMp3::stepByFragment(bool forward)
{
  if (pass_by_ != ePassByBookmarks) bookmark_recent_ = false;
  if (goNextFragment(forward ? 1 : 0, true, false, false, false) == 0 && nofiles_) sayNoBooks();
  return 1;
}

bool cBookMp3::next_rec_folder(int direction)
{
  cMedia& media = currentLocation()->m_media;
  const int type = media.getRecFolderType();
  int next = type;
  switch (direction) {
    // The cycle wraps: back from memo leads to line-in, and forward from line-in to memo.
    case eRecFolderPrevious: next = type <= eRecFolderMemo ? eRecFolderLineIn : type - 1; break;
    case eRecFolderNext: next = type >= eRecFolderLineIn ? eRecFolderMemo : type + 1; break;
    case eRecFolderFirst: next = eRecFolderMemo; break;
    case eRecFolderLast: next = eRecFolderLineIn; break;
    default: break;
  }
  // Must come before the type, path and offset change below, while the location still describes
  // the old folder.
  if (!nav_mode_ && !nofiles_) saveBookAndVolumePosition(nullptr);
  root_.reset();
  current_file_ = nullptr;
  cSettingsRuntime::getInstance(true)->setInt("rec_folder_type", next, false);
  media.setRecFolderType(next);
  // The old folder's file is no place in the new one.
  currentLocation()->path_.clear();
  currentLocation()->offset_ = 0;
  // Built last, from the medium's new type; when it fails, the new type and the cleared place stay
  // set.
  if (createTree(media, false)) return true;
  sdlog_error("%s: ERROR, cannot create tree on internal card!", "cBookMp3::next_rec_folder");
  return false;
}
