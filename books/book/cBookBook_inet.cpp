// The internet side of the talking-book reader: the three lists of internet books, the spoken
// author, title and download state of a book, the media the reader lists, the request to keep
// an internet book offline and the removal of an internet book from the shelf.
#include "books/book/cBookBook.h"
#include "books/book/inet_book_offline.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/manual/cHelpPlayer.h"
#include "app/menus/confirm.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/file_io.h"
#include "app/win32any/host_error.h"
#include "app/utils/lgk_info.h"
#include "books/bookfiles/book_file.h"
#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud.h"
#include "sound/messages/message_file.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/cWaitSound.h"
#include "storage/media/cMedia.h"
#include "storage/upkeep/cache_hooks.h"

#include <cerrno>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// Indexed by list kind, so the order must follow the kinds from eInetListAll to
// eInetListDownloaded.
constexpr const char* kListNames[] = {"MSGID_ALL_INET_BOOKS", "MSGID_MARKED_BOOKS", "MSGID_DOWNLOADED_BOOKS"};
constexpr const char* kNoAuthor = "\xcd\xe5\xf2 \xe0\xe2\xf2\xee\xf0\xe0";        // Нет автора
constexpr const char* kNoTitle = "\xcd\xe5\xf2 \xed\xe0\xe7\xe2\xe0\xed\xe8\xff";  // Нет названия

dbInternetBookStorage* storage() { return dbInternetBookStorage::getInstance(); }

uint32_t locationId() { return static_cast<uint32_t>(cBookBook::location()->id_); }

bool isPlainFile(const std::string& path)
{
  const DWORD attributes = win_get_file_attributes_a(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool hasM3uExtension(const std::string& path)
{
  // The dot must belong to the last path component: "/books.m3u/track" has no extension of its
  // own. Letter case does not matter.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot, ".m3u") == 0;
}

// What the reader says of a book: author and title in Windows-1251, or the title recording of
// an internet book, which stands for both.
struct sSpokenTitle {
  std::string author;
  std::string title;
  std::string recording;
};

// Internet books are described by the storage under the location's id, playlists by the ".m3u"
// file itself, and other book files by their own header information. False means the description
// could not be read, and then nothing has been filled in.
bool readSpokenTitle(cBookBook& book, sSpokenTitle& out, const char* function)
{
  if (book.isInternetBook()) {
    InetBookInfo info;
    if (!storage()->iBook_GetInfo(locationId(), info)) {
      sdlog_error("%s: get_lgk_info failed for %s", function, book.bookfile().c_str());
      return false;
    }
    const std::string recording = inet_book_title_path(info.guid);
    if (!recording.empty() && isPlainFile(recording))
      out.recording = recording;
    else
      out.author = speakable_name_cp1251(info.author);
    return true;
  }
  if (hasM3uExtension(book.bookfile())) {
    // No author is read for a playlist, so a fixed phrase is spoken in its place; the same is done
    // for a title that comes back empty.
    out.author = kNoAuthor;
    out.title = readM3uBookTitle(book.bookfile());
    if (out.title.empty()) out.title = kNoTitle;
    return true;
  }
  BookInfo info;
  if (!get_lgk_info(book.bookfile(), info)) {
    sdlog_error("%s: get_lgk_info failed for %s", function, book.bookfile().c_str());
    return false;
  }
  out.author = info.author;
  out.title = info.title;
  return true;
}

// Texts of two bytes or less are initials or noise, not worth saying.
bool worthSaying(const std::string& text) { return text.size() > 2; }

// Deletes a cache file of a removed book when it is there; only a failure other than a
// missing file is worth a report.
void deleteCacheFile(const std::string& path, const char* logFormat)
{
  if (!win_path_exists(path)) return;
  sdlog_message(logFormat, path.c_str());
  // A file that vanished between the check and the deletion counts as deleted.
  if (win_delete_file_a(path.c_str()) || io_error_is_missing(GetLastError())) return;
  io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "DeleteFileA", true);
}

}  // namespace

int cBookBook::sayInternetListName(int listKind)
{
  // A kind outside the table is spoken as the list of all books, which keeps the index within the
  // array.
  const bool known = listKind >= eInetListAll && listKind <= eInetListDownloaded;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage(kListNames[known ? listKind : eInetListAll]);
  return phrase.flush(eSoundProfileNarrator);
}

// Direction 0 steps back and 1 forward, both wrapping round; 2 takes the first list and 3 the
// last, and other values keep the list. From the downloaded list, for example, 1 leads to the list
// of all books. The list is named before its book is opened, so the user hears it even when the
// list turns out empty.
int cBookBook::onNavByLists(int direction)
{
  cStackElementBook* here = location();
  const int kind = here->list_kind_;
  int next = kind;
  switch (direction) {
  case 0: next = kind <= eInetListAll ? eInetListDownloaded : kind - 1; break;
  case 1: next = kind >= eInetListDownloaded ? eInetListAll : kind + 1; break;
  case 2: next = eInetListAll; break;
  case 3: next = eInetListDownloaded; break;
  default: break;
  }
  here->list_kind_ = next;
  sdlog_message("%s: dir=%u, head->filter %u new_filter %u", "cBookBook::onNavByLists", unsigned(direction),
                unsigned(kind), unsigned(next));
  sayInternetListName(next);

  uint32_t lastId = 0;
  // The number is that of the entry last played in the list, or 0 when there is none, for which
  // openInternetBook takes the first entry. That is why the location's book number is written
  // below only for a number above 0.
  const int n = loadInternetList(next, &lastId);
  // The list is changed in place: the location before it belonged to another list.
  const int opened = openInternetBook(n, next, false);
  if (opened == 1) {
    if (n > 0) location()->book_ = n;
  } else if (opened == 0) {
    // The id and fragments still belong to the book of the list just left; they are cleared so
    // that an empty list does not go on showing that book.
    location()->id_ = 0;
    httpfragments_.clear();
    sayNoBooks();
    nav_mode_ = true;
  }
  return 1;
}

void cBookBook::appendAuthorAndName(cComplexPhrase& phrase)
{
  sSpokenTitle spoken;
  if (!readSpokenTitle(*this, spoken, "cBookBook::appendAuthorAndName")) return;
  for (const std::string* text : {&spoken.author, &spoken.title}) {
    // Windows-1251 has one byte for each letter, so a text of two letters is skipped and one of
    // three is spoken.
    if (!worthSaying(*text)) continue;
    phrase.appendText1251(text->c_str());
    phrase.appendPause();
  }
}

// Returns 1 when everything was spoken to the end, and 0 when the book's description could not be
// read or the speech was cut short. A key already waiting skips the title recording, and one
// pressed during it ends the whole announcement.
int cBookBook::sayTitleAndAuthor()
{
  sSpokenTitle spoken;
  if (!readSpokenTitle(*this, spoken, "cBookBook::sayTitleAndAuthor")) return 0;
  if (!spoken.recording.empty() && kbd_peek_key(0, false) == 0) {
    sdlog_message("%s(%s)", "SayMessageFileOrUrl", spoken.recording.c_str());
    PlayMessageFile(spoken.recording.c_str(), true);
    if (kbd_peek_key(0, false) != 0) return 0;
  }
  if (worthSaying(spoken.author)) {
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendText1251(spoken.author.c_str());
    if (phrase.flush(eSoundProfileNarrator) == 0) return 0;
  }
  // Half a second of silence separates the author from the title.
  Sleep(500);
  if (worthSaying(spoken.title) && SayTextCp1251(spoken.title.c_str()) == 0) return 0;
  return 1;
}

cComplexPhrase& cBookBook::appendBookState(cComplexPhrase& out)
{
  if (!isInternetBook()) return out;
  const int kind = location()->list_kind_;
  // The download state is told in these two lists only, and below only for a book marked to be
  // kept offline; otherwise the phrase is returned unchanged.
  if (kind != eInetListAll && kind != eInetListOffline) return out;
  InetBookInfo info;
  if (!storage()->iBook_GetInfo(locationId(), info) || !info.markedOffline) return out;

  uint64_t downloaded = 0;
  uint64_t sizes = 0;
  for (const InetBookFragment& fragment : httpfragments_) {
    downloaded += fragment.downloaded;
    sizes += fragment.size;
  }
  // A playlist without sizes gives no percentage; only a finished download is worth telling.
  if (sizes == 0) {
    if (storage()->iBook_isCompletelyDownloaded(locationId())) out.appendMessage("MSGID_BOOK_FULLY_OFFL");
    return out;
  }
  // Multiplied before dividing, in 64 bits, to keep the precision: 50 of 200 bytes gives 5000 /
  // 200 = 25. The division rounds down, so 999 of 1000 bytes is told as 99 percent and not yet as
  // a full download.
  const uint64_t percent = downloaded * 100 / sizes;
  if (percent < 100) {
    out.appendMessage("MSGID_BOOK_DOWNP");
    out.appendPercent(percent, 100);
  } else {
    out.appendMessage("MSGID_BOOK_FULLY_OFFL");
  }
  return out;
}

bool cBookBook::isMediaTypeSupported(int mediaType)
{
  switch (mediaType) {
  case eMediaTypeExtCard:
  case eMediaTypeUsb:
  case eMediaTypeCd: return true;
  // The internet medium is offered only while the storage holds at least one book, unlike the
  // card, USB and CD types, which are supported whether or not a medium is present.
  case eMediaTypeOfflineBooks: return storage()->iBook_count() > 0;
  default: return false;
  }
}

void cBookBook::sayModeHelp() { PlayLoudHelp("HLPID_TALKING_BOOK_MODE"); }

// The leading :: selects the free function; without it the method would call itself without end.
int cBookBook::MakeInternetBookOffline(uint32_t id) { return ::MakeInternetBookOffline(id); }

int cBookBook::RemoveThisInternetBook()
{
  AloudWillBe("MSGID_BOOK_REMOVING");
  SayMessageOrSignal("MSGID_BOOK", true);
  cComplexPhrase number(ePhraseKeyStandard);
  number.appendNumber(location()->book_, 0);
  number.flush(eSoundProfileNarrator);
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  // A refusal returns 1 with nothing changed. A completed removal returns 0 and sets
  // book_removed_, which is how a caller tells the two apart.
  if (WaitConfirm() != 1) return 1;

  // Older history elements carry book numbers that count entries of lists about to change, so the
  // history is reset before the removal starts.
  cStackBook::instance().resetToCurrent();
  const uint32_t id = locationId();
  storage()->iBook_MarkForDelete(id);
  {
    cWaitSound wait(1, true);
    std::string downloadInfo;
    // The playlist is the only source of the cache file names. When it is empty the fragment list
    // stays empty too, and the book is just marked for deletion.
    const std::string content = storage()->GetLgkContent2(id, downloadInfo);
    std::vector<InetBookFragment> fragments;
    std::string guid;
    if (!content.empty()) dbInternetBookStorage::parseBookContentHttp(id, content, fragments, guid);
    for (const InetBookFragment& fragment : fragments) {
      const std::string path = inet_book_cache_path(fragment.link);
      deleteCacheFile(path, "cBookBook::RemoveThisInternetBook(3675)\xd3\xe4\xe0\xeb\xff\xfe \xf4\xe0\xe9\xeb %s");
      // The fragment's companion ".info" file is looked for separately, so it goes even when the
      // audio file itself is not there.
      deleteCacheFile(path + ".info",
                      "cBookBook::RemoveThisInternetBook(3681)\xd3\xe4\xe0\xeb\xff\xfe \xf4\xe0\xe9\xeb %s");
    }
    // The waiting sound is stopped before the result is spoken.
    wait.stop(true);
  }
  // Entry numbers shift with a removal: without the second of three books, the third becomes
  // number 2. Clearing the flags makes loadInternetList read each list again at its next use.
  for (sInetBookList& list : inet_lists_) list.loaded = false;
  SayMessageOrSignal("MSGID_BOOK_REMOVED", true);
  book_removed_ = true;
  return 0;
}
