// Jump Repeat and Jump Cancel: a walk through the shared folder location history.
#include "books/folder/cBookMp3Doc.h"

#include "app/log/sdlog.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

bool cBookMp3Doc::jumpRepeatOrCancel(bool repeat)
{
  cStackMp3Doc& stack = cStackMp3Doc::instance();
  const cStackElementMp3Doc left = *currentLocation();
  const int step = repeat ? 1 : -1;
  if (!stack.moveCursor(step)) {
    BeepSignal(eSignalError);
    return true;
  }
  const cStackElementMp3Doc target = *currentLocation();
  // The readers compare with the location at the cursor, so the book that is open is asked
  // about while its own location is still there.
  stack.moveCursor(-step);
  cMedia targetMedia = target.m_media;
  const bool sameBook = isSameBook(targetMedia, target.path_);
  stack.moveCursor(step);

  const char* msgid = repeat ? "MSGID_JUMP_REPEAT" : "MSGID_JUMP_CANCEL";
  if (!IsReplacedBySignal(msgid)) say_plain(msgid, ePhraseKeyStandard);

  if (sameBook) {
    // Another file of the same book: the tree follows, playing resumes at the location.
    if (!current_file_ || current_file_->getRelativePath() != target.path_) {
      current_file_ = findInTree(target.path_);
      updateNames();
    }
    return true;
  }
  saveBookAndVolumePosition(&left);
  if (loadInCopy(targetMedia, target.path_, target.offset_, false, false) < 1) {
    sdlog_error("%s: location '%s' no longer loads", "cBookMp3Doc::jumpRepeatOrCancel", target.path_.c_str());
    return false;
  }
  updateNames();
  return true;
}
