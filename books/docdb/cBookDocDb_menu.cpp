// The text-document mode's context menu: bookmark deletion, the choice of a TXT file's
// encoding, deletion of the document or of every document of its folder, and the jumps to a
// page and to a bookmark by number. After the menu a changed encoding converts the document
// again at once.
#include "books/docdb/cBookDocDb.h"

#include "app/editors/stredit.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/modes/book_menu_items.h"
#include "app/utils/filename_speech.h"
#include "app/win32any/file_io.h"
#include "documents/front/GetDocConverter.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/db_stored.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/cfinddir.h"
#include "storage/win32any/path_utils.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kHelpId = "HLPID_TEXT_MODE";

// A menu action's result: true keeps the menu open.
constexpr int kKeepOpen = 1;
constexpr int kClose = 0;


const char* encodingMessage(int code)
{
  static const char* const kMessages[] = {"MSGID_ENC_CP1251", "MSGID_ENC_KIO8R", "MSGID_ENC_MAC",
                                          "MSGID_ENC_ISO",    "MSGID_CP866",     "MSGID_UTF8",
                                          "MSGID_UTF16BE",    "MSGID_UTF16LE"};
  if (code < cBookDocDb::kFirstTextEncoding || code > cBookDocDb::kLastTextEncoding) return nullptr;
  return kMessages[code - cBookDocDb::kFirstTextEncoding];
}

cBookDocDb* readerOf(void* object) { return dynamic_cast<cBookDocDb*>(static_cast<cBookReader*>(object)); }

template <int (cBookDocDb::*Action)()>
bool onPlay(int, void* object)
{
  cBookDocDb* reader = readerOf(object);
  return reader == nullptr || (reader->*Action)() != kClose;
}

template <int Step>
void onStepEncoding(int, void* object)
{
  if (cBookDocDb* reader = readerOf(object)) reader->stepEncoding(Step);
}

bool onSayEncoding(int, void* object)
{
  if (cBookDocDb* reader = readerOf(object)) reader->stepEncoding(0);
  return true;
}

MenuElement action(const char* msgid, MenuPlayFn play)
{
  return MenuElement(nullptr, eMenuAction, msgid, nullptr, 0, nullptr, nullptr, nullptr, nullptr, play, nullptr,
                     nullptr, kHelpId, 0);
}

// The reader's own items; the menus point at them, so they live until exit.
MenuElement g_deleteBookmark = action("MSGID_DELETE_BOOKMARK", onPlay<&cBookDocDb::menuDeleteBookmark>);
MenuElement g_deleteAllBookmarks = action("MSGID_DEL_ALL_BKMRKS", onPlay<&cBookDocDb::menuDeleteAllBookmarks>);
MenuElement g_encoding(nullptr, eMenuList, "MSGID_ENCODING_SEL", nullptr, 0, onStepEncoding<+1>,
                       onStepEncoding<-1>, nullptr, nullptr, onSayEncoding, nullptr, nullptr, kHelpId, 0);
MenuElement g_deleteFile = action("MSGID_DELETE_FILE", onPlay<&cBookDocDb::menuDeleteFile>);
MenuElement g_deleteAllFiles = action("MSGID_DELETE_ALL_REC", onPlay<&cBookDocDb::menuDeleteAllFiles>);
MenuElement g_jumpToPage = action("MSGID_JMP_PAGE_NUM", onPlay<&cBookDocDb::menuJumpToPage>);

// Says "done" for a deletion that removed everything, the error when nothing could be done,
// and nothing more when the file layer has already spoken the failure.
void sayDeletionOutcome(int outcome)
{
  if (outcome > 0)
    SayMessageOrSignal("MSGID_DONE", false);
  else if (outcome == 0)
    AloudError();
}

// Deletes a file whose absence is no error; false after a failure the file layer reported.
bool deleteIfPresent(const std::string& path)
{
  return delete_file(path, eIoReportQuietMissing, true) == 1;
}

}  // namespace

bool cBookDocDb::bookMenu(bool recent)
{
  cStackElementMp3Doc* location = currentLocation();
  // A location not yet read has no encoding; the item must start from the one the document
  // would be read with, not from "none", which would turn into UTF-16 at the first look.
  if (location->encoding_ < kFirstTextEncoding && !location->path_.empty()) {
    std::string source;
    location->fullPath(source);
    std::string identity = location->guid_;
    if (!identity.empty() || documentIdentity(source, identity)) {
      int encoding = 0;
      unsigned convertedSize = 0;
      if (cDbStorageRtm::getInstance()->loadDocParams(identity, encoding, convertedSize) && encoding > 0) {
        location->encoding_ = encoding;
      } else {
        const int format = GetDocConverter(location->path_);
        const int detected = format == eDocFormatTxt ? detectTextEncoding() : 0;
        if (detected > 0)
          location->encoding_ = detected;
        else if (format != eDocFormatNone && format != eDocFormatTxt)
          location->encoding_ = format + kFormatEncodingBase;
      }
    }
  }
  const int encodingBefore = location->encoding_;
  const unsigned deletionsBefore = deletions_;

  std::vector<MenuElement*> items;
  if (recent) {
    items = {&g_deleteBookmark, &g_deleteAllBookmarks, &g_encoding, &g_deleteFile, &g_deleteAllFiles, &g_jumpToPage,
             book_menu_item("MSGID_JMP_BKM_NUM")};
  } else {
    items = {book_menu_item("MSGID_DEL_ALL_BKMRKS"), &g_encoding, book_menu_item("MSGID_EQ_SETTINGS"), &g_deleteFile,
             &g_deleteAllFiles, &g_jumpToPage, book_menu_item("MSGID_JMP_BKM_NUM")};
  }
  const int result = book_menu_run(items, static_cast<cBookReader*>(this), kHelpId);

  // A deleted document has nothing left to prepare, and the location now is another one.
  if (deletions_ != deletionsBefore) return result != 0;
  location = currentLocation();
  if (result == 0 && location->encoding_ == encodingBefore) return false;
  if (location->path_.empty()) return result != 0;  // no document to prepare

  std::string identity = location->guid_;
  if (identity.empty()) {
    std::string source;
    if (!documentIdentity(location->fullPath(source), identity)) {
      sdlog_error("%s: no identity for '%s'", "cBookDocDb::bookMenu", source.c_str());
      AloudError();
      return false;
    }
    location->guid_ = identity;
  }
  sdlog_message("%s: prepare '%s' again with encoding %d", "cBookDocDb::bookMenu", identity.c_str(),
                location->encoding_);
  // An encoding still unknown is not stored: the preparation finds it as for a first reading.
  if (location->encoding_ > 0) cDbStorageRtm::getInstance()->saveDocParams(identity, location->encoding_, 0);
  location->converted_size_ = 0;
  prepareDocument(true);
  return result != 0;
}

int cBookDocDb::menuDeleteBookmark()
{
  int64_t number = 0;
  if (!recentBookmarkId(&number)) {
    SayMessageOrSignal("MSGID_BOOKMARK_NOT_SET", true);
    return kKeepOpen;
  }
  AloudWillBe("MSGID_DELETE_BOOKMARK");
  AloudNumber(static_cast<int>(number), eGenderMasculine);
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (WaitConfirm() != 1) return kKeepOpen;
  syncBookmarkPosition();
  if (bookmarks_->deleteCurrent() != 1) {
    BeepSignal(eSignalError);
    return kKeepOpen;
  }
  // The deleted bookmark is no longer one to act on: a second deletion must not claim success.
  bookmark_recent_ = false;
  db_wait_stored_on_card("cBookDocDb::menuDeleteBookmark");
  AloudDone();
  return kKeepOpen;
}

int cBookDocDb::menuDeleteAllBookmarks()
{
  if (AskConfirmWillBe("MSGID_DEL_ALL_BKMRKS") != 1) return kClose;
  resetRepeatTimers();
  syncBookmarkPosition();
  if (bookmarks_->deleteAllBookmarks(false) == 1) {
    db_wait_stored_on_card("cBookDocDb::menuDeleteAllBookmarks");
    SayMessageOrSignal("MSGID_DONE", false);
  } else
    AloudError();
  return kClose;
}

int cBookDocDb::stepEncoding(int step)
{
  cStackElementMp3Doc* location = currentLocation();
  int code = location->encoding_ + step;
  // A format code (129 and up) wraps to the first text encoding.
  if (code < kFirstTextEncoding) code = kLastTextEncoding;
  if (code > kLastTextEncoding) code = kFirstTextEncoding;
  location->encoding_ = code;
  SayMessageOrSignal(encodingMessage(code), true);
  return 1;
}

int cBookDocDb::menuDeleteFile()
{
  {
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_WILLBE");
    phrase.appendMessage("MSGID_DELETE_FILE");
    phrase.appendText1251(filename_to_speech_str(spokenFileName(*currentLocation())).c_str());
    phrase.flush(eSoundProfileNarrator);
  }
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (WaitConfirm() != 1) return kClose;
  sayDeletionOutcome(deleteDocumentFiles(false));
  return kClose;
}

int cBookDocDb::menuDeleteAllFiles()
{
  if (AskConfirmWillBe("MSGID_DELETE_ALL_REC") != 1) return kClose;
  sayDeletionOutcome(deleteDocumentFiles(true));
  return kClose;
}

int cBookDocDb::menuJumpToPage()
{
  // The number editor of a 20-byte buffer: its decimal digits, other characters skipped.
  const unsigned page = stredit_number();
  if (page == 0) {
    SayMessageOrSignal("MSGID_EMPTY_INPUT", true);
    return kKeepOpen;
  }
  AloudWillBe("MSGID_JMP_PAGE_NUM");
  AloudNumber(static_cast<int>(page), eGenderMasculine);
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (WaitConfirm() != 1) return kKeepOpen;
  if (goToPage(static_cast<int>(page)) > 0) return kClose;
  SayMessageOrSignal("MSGID_NOT_FOUND_FEMALE", true);
  return kKeepOpen;
}

int cBookDocDb::deleteDocumentFiles(bool allFiles)
{
  cStackElementMp3Doc* location = currentLocation();
  std::string document;
  location->fullPath(document);
  const std::string folder = path_parent(document);
  if (folder.empty() || !is_directory(folder)) {
    sdlog_warning("%s: no folder for '%s'", "cBookDocDb::deleteDocumentFiles", document.c_str());
    return 0;
  }

  syncBookmarkPosition();
  bool removed = bookmarks_->deleteAllBookmarks(allFiles) == 1;
  bool reported = false;
  const auto remove = [&](const std::string& path) {
    sdlog_message("%s: delete '%s'", "cBookDocDb::deleteDocumentFiles", path.c_str());
    if (deleteIfPresent(path)) return;
    removed = false;
    reported = true;
  };

  if (allFiles) {
    // Only the documents this mode lists go: audio, DAISY books and other files stay.
    std::vector<std::string> names;
    cFindDir listing;
    int found = listing.findFirst(folder, cFindDir::eFilesOnly, eIoReportQuietMissing);
    for (; found > 0; found = listing.findNext()) {
      const std::string name = listing.getName();
      if (acceptsFile(name.c_str(), path_add_slash(folder).append(name).c_str())) names.push_back(name);
    }
    listing.close();
    if (found < 0) {
      // The file layer has spoken the failure; what was listed before it still goes.
      removed = false;
      reported = true;
    }
    for (const std::string& name : names) {
      const std::string file = path_add_slash(folder) + name;
      std::string identity;
      if (documentIdentity(file, identity)) {
        remove(convertedDbPath(identity));
        cDbStorageRtm::getInstance()->removeDocParams(identity);
      }
      remove(file);
    }
  } else {
    std::string identity = location->guid_;
    if (identity.empty() && !documentIdentity(document, identity)) {
      sdlog_warning("%s: no identity for '%s'", "cBookDocDb::deleteDocumentFiles", document.c_str());
      return 0;
    }
    const std::string converted = convertedDbPath(identity);
    if (is_regular_file(converted, eIoReportQuietMissing, true)) remove(converted);
    remove(document);
  }

  cMedia media = location->m_media;
  cStackMp3Doc::instance().pop();
  standOnRemainingDocument(media);
  ++deletions_;
  return removed ? 1 : (reported ? -1 : 0);
}

void cBookDocDb::standOnRemainingDocument(cMedia& media)
{
  // The tree still lists what was deleted, and the history may lead back to it (every sentence
  // step pushed a copy of the document's location).
  createTree(media, true);
  cStackMp3Doc& stack = cStackMp3Doc::instance();
  while (stack.size() > 1 && !findInTree(currentLocation()->path_)) stack.pop();
  current_file_ = findInTree(currentLocation()->path_);
  if (current_file_) {
    updateNames();
    syncBookmarkPosition();
    return;
  }
  if (loadBook(media, std::string(), 0, false) == 0) nofiles_ = true;
}
