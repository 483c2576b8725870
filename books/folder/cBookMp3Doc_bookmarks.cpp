// The folder reader's bookmarks: the folder bookmark store, kept looking at the reader's
// current file and location, and the spoken reactions to its results.
#include "books/folder/cBookMp3Doc.h"

#include "app/hooks/voice_label.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/cardinal.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/db_stored.h"

#include <algorithm>

namespace {

constexpr int kSpeak = eAnnounceSpeak;
// The value bookmarkId() has when the store stands on no bookmark; recentBookmarkId compares
// against it.
constexpr int64_t kNoBookmark = -1;

enum eBookmarkAnnouncement : int {
  eAnnFirstBookmark = 14,
  eAnnLastBookmark = 50,
  eAnnBookmark = 63,
};

// append_cardinal takes an unsigned number, so a negative id such as kNoBookmark would turn into a
// huge one there. Such ids go through the phrase's own signed appendNumber instead.
void appendNumber(cComplexPhrase& phrase, int64_t id)
{
  if (id >= 0)
    append_cardinal(phrase, static_cast<uint64_t>(id), 0);
  else
    phrase.appendNumber(static_cast<int>(id), 0);
}

}  // namespace

// Rebuilds bookmark_position_ from the location at the stack's cursor and from the current file.
// Steps and jumps don't refresh it, so the operations below call this before they ask the store
// for anything that depends on where the reader stands.
void cBookMp3Doc::syncBookmarkPosition()
{
  const cStackElementMp3Doc* location = currentLocation();
  cBkmPosition& position = bookmark_position_;
  position.hasFile = current_file_ != nullptr;
  position.mediumRoot = location->m_media.getRoot();
  position.mediumId = location->m_media.getGuid();
  position.relativePath = location->path_;
  // The store's fields are unsigned: a negative fragment would wrap to a huge number, so it is
  // raised to 0.
  position.fragment = static_cast<uint32_t>(std::max(location->fragment_, 0));
  // The near-end request (-3) is no place in the file yet.
  position.offset = static_cast<uint32_t>(std::max(location->offset_, 0));
  // Emptied before the early return, so that without a current file no details of an earlier one
  // stay behind.
  position.folderFiles.clear();
  position.file = cBkmFileInfo();
  if (!current_file_) return;
  position.file = {current_file_->getName(), current_file_->getSize(), current_file_->getPosition()};
  const cSfDir* folder = current_file_->getParent();
  for (const cSfFile* file = folder->firstFile(); file; file = folder->nextFile(file))
    position.folderFiles.push_back({file->getName(), file->getSize(), file->getPosition()});
}

// A bookmark counts as recent just while the bookmark window is open, even if the store still
// stands on it afterwards. `id` may be null when the caller wants a yes or no, as goBookmark does.
bool cBookMp3Doc::recentBookmarkId(int64_t* id)
{
  const int64_t current = bookmarks_->bookmarkId();
  if (current == kNoBookmark || !isBookmarkWindowOpen()) return false;
  if (id) *id = current;
  return true;
}

bool cBookMp3Doc::recentBookmarkHasLabel() const { return bookmarks_->hasVoiceLabel(); }

int cBookMp3Doc::bkmInsert()
{
  // The recordings of the internal card take no bookmarks.
  if (currentMedia().getType() == eMediaTypeIntCard) {
    BeepSignal(eSignalError);
    return 0;
  }
  syncBookmarkPosition();
  if (bookmarks_->setAtPos() != 1) {
    SayMessageOrSignal("MSGID_BOOKMARK_NOT_SET", true);
    return 0;
  }
  // Placed ahead of the announcement, so the listener hears that the bookmark is set after this
  // wait has returned.
  db_wait_stored_on_card("cBookMp3Doc::bkmInsert");
  SayMessageOrSignal("MSGID_BOOKMARK_SET", true);
  cComplexPhrase number(ePhraseKeyStandard);
  appendNumber(number, bookmarks_->bookmarkId());
  number.flush(eSoundProfileNarrator);
  openBookmarkWindow();
  return 1;
}

// Success stays silent; a result other than 1 gives the error signal and is handed on unchanged.
int cBookMp3Doc::deleteLastBookmark()
{
  syncBookmarkPosition();
  const int result = bookmarks_->deleteLastBookmark();
  if (result != 1) BeepSignal(eSignalError);
  return result;
}

int cBookMp3Doc::deleteAllBookmarks()
{
  // Closes the bookmark window, so the menu stops offering actions on a bookmark that is about to
  // go.
  resetRepeatTimers();
  syncBookmarkPosition();
  return bookmarks_->deleteAllBookmarks(false);
}

bool cBookMp3Doc::recordBookmarkVoiceLabel()
{
  syncBookmarkPosition();
  const std::string label = bookmarks_->voiceLabelPath();
  if (label.empty()) return false;
  const int result = record_voice_label(label);
  if (result == -1) BeepSignal(eSignalError);  // no recorder in this build
  return result == 1;
}

bool cBookMp3Doc::deleteBookmarkVoiceLabel()
{
  syncBookmarkPosition();
  return bookmarks_->deleteVoiceLabel() == 1;
}

// Mode 0 looks backwards and other modes forwards; `number` is handed to the store's seek as it
// is. Returns 1 after a move and 0 when seek finds nothing, in which case the location stays as it
// was.
int cBookMp3Doc::goBookmark(int mode, int64_t number, bool push)
{
  const bool recent = recentBookmarkId(nullptr);
  syncBookmarkPosition();
  const bool forward = mode != 0;
  if (bookmarks_->seek(mode, recent, number) != 1) {
    const int edgeAction = nav_mode_ ? kSpeak : eAnnounceSignalError;
    announce(forward ? eAnnLastBookmark : eAnnFirstBookmark, kSpeak, kSpeak, edgeAction, edgeAction);
    return 0;
  }
  if (nav_mode_)
    announce(eAnnBookmark, kSpeak, kSpeak, kSpeak, kSpeak);
  else
    announce(eAnnBookmark, kSpeak, kSpeak, forward ? eAnnounceSignalNext : eAnnounceSignalPrevious, 0);
  const std::string path = bookmarks_->bookmarkPath();
  setLocation(nullptr, &path, static_cast<int>(bookmarks_->bookmarkPos()), push);
  updateNames();
  openBookmarkWindow();
  return 1;
}

// The recorded label has priority; the number is spoken when playing the label doesn't return 1.
// Either way the window opens, which makes this the recent bookmark.
void cBookMp3Doc::sayCurrentBookmark(bool)
{
  syncBookmarkPosition();
  if (bookmarks_->playVoiceLabel() != 1) {
    cComplexPhrase phrase(ePhraseKeyStandard);
    appendNumber(phrase, bookmarks_->bookmarkId());
    phrase.flush(eSoundProfileNarrator);
  }
  openBookmarkWindow();
}

// With a label or with `numberWord` the store builds the text; otherwise the bare number is
// appended here.
cComplexPhrase& cBookMp3Doc::appendBookmarkText(cComplexPhrase& out, bool numberWord)
{
  syncBookmarkPosition();
  if (recentBookmarkHasLabel() || numberWord) return bookmarks_->appendBookmarkName(out, numberWord);
  appendNumber(out, bookmarks_->bookmarkId());
  return out;
}

int cBookMp3Doc::bkmGetIdList(std::vector<int64_t>& out)
{
  syncBookmarkPosition();
  return bookmarks_->bkmGetIdList(out);
}
