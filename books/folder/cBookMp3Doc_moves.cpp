// Moves of a folder reader by file and by folder, with their announcements.
#include "books/folder/cBookMp3Doc.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "sound/messages/playmsg.h"
#include "storage/media/cMedia.h"

namespace {


enum eFolderAnnouncement : int {
  eAnnFirstFolder = 3,
  eAnnFirstFile = 5,
  eAnnPrevFolder = 15,
  eAnnPrevFile = 17,
  eAnnNextFolder = 27,
  eAnnNextFile = 29,
  eAnnLastFolder = 39,
  eAnnLastFile = 41,
  eAnnFolder = 57,
  eAnnFolderName = 58,
  eAnnFileWord = 59,
  eAnnFileName = 60,
  eAnnFirstFileOfFolder = 73,
};

// Start offset that asks the reader to begin near the end of the file.
constexpr int kOffsetNearEnd = -3;

}  // namespace

// Says the folder part just when the step leaves the folder, and the file part after it. The
// caller must work out `sameFolder` before current_file_ changes.
void cBookMp3Doc::announceFileStep(bool forward, bool sameFolder, bool held, bool quietAtEnd)
{
  if (held || nav_mode_) {
    // A held rewind and navigation mode always say where the reader arrived, in full.
    if (!sameFolder) {
      announce(eAnnFolder, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
      announce(eAnnFileWord, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
    }
    announce(eAnnFileName, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
    return;
  }
  // Held rewinds and navigation mode have returned above, so this silences ordinary steps alone.
  if (quietAtEnd) return;
  if (!sameFolder) {
    // The four actions of a call are alternatives, and these calls complement each other. For a
    // step forward into another folder the first column says folder, file word and file name, the
    // second says "next folder" and "next file", the third gives one signal for the file, and the
    // last gives nothing.
    announce(eAnnFolder, eAnnounceSpeak, 0, 0, 0);
    announce(forward ? eAnnNextFolder : eAnnPrevFolder, 0, eAnnounceSpeak, 0, 0);
    announce(eAnnFileWord, eAnnounceSpeak, 0, 0, 0);
  }
  announce(eAnnFileName, eAnnounceSpeak, 0, 0, 0);
  if (forward)
    announce(eAnnNextFile, 0, eAnnounceSpeak, eAnnounceSignalNext, 0);
  else
    announce(eAnnPrevFile, 0, eAnnounceSpeak, eAnnounceSignalPrevious, 0);
}

// Returns 3, the same as a completed step, although neither the location nor the current file has
// changed. Just the quiet end gives 0.
int cBookMp3Doc::announceNoFileStep(bool forward, bool held, bool quietAtEnd)
{
  const int kind = forward ? eAnnLastFile : eAnnFirstFile;
  if (held) {
    // The rewind must not start again at the edge until every key is up.
    kbd_block_rewinding();
    announce(kind, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
  } else if (nav_mode_) {
    announce(kind, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
  } else if (quietAtEnd) {
    return 0;  // the run loop ends the book
  } else {
    announce(kind, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSignalError, eAnnounceSignalError);
  }
  return 3;
}

// Kind 0 steps to the previous book file, 1 to the next, 2 opens the medium's first book file, and
// 4 starts the current file again. The result is 3 after a step or an announced edge, 2 after kind
// 2 has opened a file, and 0 otherwise.
int cBookMp3Doc::goNextFragment(int kind, bool push, bool quietAtEnd, bool dropCurrent, bool rewinding)
{
  if (!current_file_) return 0;
  // Either the keyboard's rewind time or the caller's `rewinding` counts as held, but navigation
  // mode overrides both.
  const bool held = (kbd_get_rewind_ms() != 0 || rewinding) && !nav_mode_;
  cSfFile* target = nullptr;
  int offset = 0;
  switch (kind) {
    case 0:
    case 1: {
      const bool forward = kind == 1;
      if (forward)
        sdlog_message("%s: current file %s", "cBookMp3Doc::goNextFragment", current_file_->getFullPath().c_str());
      target = forward ? current_file_->GoForward(false, treeFileFilter, treeFolderFilter, this)
                       : current_file_->GoBackward(false, treeFileFilter, treeFolderFilter, this);
      if (!target) {
        sdlog_message(forward ? "%s: _file->GoForward returned NULL" : "%s: _file->GoBackward returned NULL",
                      "cBookMp3Doc::goNextFragment");
        return announceNoFileStep(forward, held, quietAtEnd);
      }
      // Compared while current_file_ still exists, since `dropCurrent` may remove it next.
      const bool sameFolder = isSameFolder(target);
      // The removal has to follow the walk, which starts from the current file. At the edge of the
      // tree the method has already returned, so the file then stays in the tree.
      if (dropCurrent) {
        // The current file has been deleted from the medium.
        current_file_->getParent()->removeFile(current_file_);
        current_file_ = nullptr;
      }
      announceFileStep(forward, sameFolder, held, quietAtEnd);
      // A held rewind backwards enters the previous file near its end and goes on from there;
      // other steps start at 0.
      if (!forward && held) offset = kOffsetNearEnd;
      break;
    }
    case 2: {
      // A copy, because currentMedia() returns a reference and loadBook records a location of its
      // own.
      cMedia media = currentMedia();
      return loadBook(media, std::string(), 0, push) >= 1 ? 2 : 0;
    }
    case 4:
      target = current_file_;
      break;
    default:
      SDLOG_ASSERT(kind == 0 || kind == 1 || kind == 2 || kind == 4);
      return 0;
  }
  // updateNames comes last because it builds the names for the file that is current by then.
  const std::string path = target->getRelativePath();
  setLocation(nullptr, &path, offset, push);
  current_file_ = target;
  updateNames();
  return 3;
}

// `direction` 0 is accepted just without a current file, and -1 or +1 just with one; other
// combinations assert and return 0. `seek` is passed on as the start offset in the file that is
// opened.
int cBookMp3Doc::go_next_folder(int direction, int seek)
{
  cSfFile* target = nullptr;
  if (!current_file_) {
    if (direction != 0) {
      SDLOG_ASSERT(direction == 0);
      return 0;
    }
    if (!root_) {
      sdlog_error("%s: ERROR: _root = NULL", "cBookMp3Doc::go_next_folder");
      return 0;
    }
    target = root_->getFirstFile(treeFileFilter, treeFolderFilter, this);
    if (!target) return 0;
  } else if (direction == -1 || direction == 1) {
    const bool forward = direction == 1;
    // The first argument is true here, where goNextFragment passes false: the walk looks for a
    // file in another folder instead of the neighbouring file.
    target = forward ? current_file_->GoForward(true, treeFileFilter, treeFolderFilter, this)
                     : current_file_->GoBackward(true, treeFileFilter, treeFolderFilter, this);
    const int edgeAction = nav_mode_ ? eAnnounceSpeak : eAnnounceSignalError;
    if (!target) {
      sdlog_message(forward ? "%s: _file->GoForward returned NULL" : "%s: _file->GoBackward returned NULL",
                    "cBookMp3Doc::go_next_folder");
      announce(forward ? eAnnLastFolder : eAnnFirstFolder, eAnnounceSpeak, eAnnounceSpeak, edgeAction, edgeAction);
      return 0;
    }
    // Navigation mode and scheme 0 hear the name of the folder; the other schemes hear just the
    // direction of the move.
    if (nav_mode_ || g_aloud_scheme.load() == 0)
      announce(eAnnFolderName, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
    else if (forward)
      announce(eAnnNextFolder, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSignalNext, 0);
    else
      announce(eAnnPrevFolder, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSignalPrevious, 0);
  } else {
    SDLOG_ASSERT(direction == -1 || direction == 1);
    return 0;
  }
  // Copied out before loading: a successful load takes over a reader with a tree of its own, so
  // `target` must not be used after it.
  const std::string path = target->getRelativePath();
  cMedia media = currentMedia();
  // Navigation mode turns off both push flags, so browsing through folders asks for no new entries
  // in the jump history.
  loadInCopy(media, path, seek, !nav_mode_, !nav_mode_);
  updateNames();
  return 1;
}

// The beginning is the first file of the current file's folder, not of the whole tree. Without a
// current file nothing moves.
void cBookMp3Doc::goBeginBook(int push, bool announceIt)
{
  cSfFile* first = current_file_ ? current_file_->getParent()->firstFile() : nullptr;
  if (!first) {
    SDLOG_ASSERT(first != nullptr);
    return;
  }
  const std::string path = first->getRelativePath();
  setLocation(nullptr, &path, 0, push != 0);
  current_file_ = first;
  updateNames();
  if (!announceIt) return;
  if (nav_mode_)
    announce(eAnnFirstFileOfFolder, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSpeak);
  else
    announce(eAnnFirstFileOfFolder, eAnnounceSpeak, eAnnounceSpeak, eAnnounceSignalPrevious, 0);
}

int cBookMp3Doc::rewindIntoNeighbourBook(bool)
{
  return -1;  // a rewind never crosses into another book
}

// `rewinding` is set, so the step counts as held even when the keyboard reports no rewind time,
// and the previous file opens near its end. Nothing is pushed, which keeps a long rewind from
// filling the history.
int cBookMp3Doc::continueRewindBackward()
{
  return goNextFragment(0, false, false, false, true);
}

// The next file opens at its start. At the last file rewinding is blocked until the keys are up.
int cBookMp3Doc::continueRewindForward()
{
  return goNextFragment(1, false, false, false, true);
}

int cBookMp3Doc::goBookNumber(int, int, bool)
{
  return -1;  // the folder readers have no numbered books
}

// There are no numbered fragments to go to, so the location stays and the answer is no.
bool cBookMp3Doc::goFragmentNumber(int, bool)
{
  return false;
}
