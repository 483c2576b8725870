// Opening a talking book: by number on a card medium, as the last book of a medium at its
// saved position, and from the internet lists of the offline-books medium; and the spoken
// author and title of the open book.
#include "books/book/cBookBook.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_case.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/io_errors.h"
#include "books/bookfiles/book_file.h"
#include "app/utils/lgk_info.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>

namespace {

constexpr const char* kBooksTable = "books";
constexpr const char* kLastBookTable = "last_played_book";
constexpr int kInetListCount = 3;

// Whether books2.db holds a reading position of the book. loadPlaypos answers fragment 1,
// offset 0 for a book without one, which must not replace a fragment the caller asked for.
bool hasSavedPosition(const std::string& bookGuid)
{
  bool found = false;
  db_read_rows(cCompexDbWrapper::getInstance(), "cBookBook::loadBook", __FILE__,
               "SELECT 1 FROM [books] WHERE [guid]=?", {bookGuid}, [&](Kompex::SQLiteStatement&) {
                 found = true;
                 return false;
               });
  return found;
}

// The place (from 1) of the book with this guid in the medium's list; 0 when it is not there.
int bookNumberOf(const std::vector<MediaBookEntry>& books, const std::string& guid)
{
  const auto it = std::find_if(books.begin(), books.end(), [&](const MediaBookEntry& e) { return e.guid == guid; });
  return it == books.end() ? 0 : static_cast<int>(it - books.begin()) + 1;
}

}  // namespace

int cBookBook::parseBookfile() { return readBookFile(bookfile_, fragments_); }

int cBookBook::loadBook(cMedia& media, int n, int fragment, int offset, bool push)
{
  constexpr const char* kFunction = "cBookBook::loadBook";
  if (isInternetBook()) return openInternetBook(n, location()->list_kind_, push);

  const int ready = setReady(true);
  if (ready < 1) {
    sdlog_error("%s:%u: initInstance failed", kFunction, static_cast<unsigned>(__LINE__));
    return ready;
  }
  const int found = media.getBook(n, book_guid_, bookfile_);
  if (found < 0) {
    sdlog_error("%s:%u: bookLookupGuid failed", kFunction, static_cast<unsigned>(__LINE__));
    return -1;
  }
  if (found == 0) {
    sdlog_error("%s:%u: no file", kFunction, static_cast<unsigned>(__LINE__));
    return 0;
  }
  const int parsed = parseBookfile();
  if (parsed < 0) {
    sdlog_error("%s:%u: parseBookfile failed: %s", kFunction, static_cast<unsigned>(__LINE__), bookfile_.c_str());
    return parsed;
  }
  if (fragment != 0 && fragment != -1 && hasSavedPosition(book_guid_)) {
    unsigned savedFragment = 1;
    unsigned savedOffset = 0;
    cDbStorageRtm::getInstance()->loadPlaypos(book_guid_, kBooksTable, savedFragment, savedOffset);
    fragment = static_cast<int>(savedFragment);
    offset = static_cast<int>(savedOffset);
  }
  if (parsed == 0) {
    AloudBadBookFormat(n, 0);
    return -2;
  }
  if (fragment == 0) fragment = 1;
  // The last fragment of a book without fragments is its first place, not "keep the old one".
  if (fragment == -1) fragment = std::max(1, static_cast<int>(fragments_.size()));
  setLocation(media, n, fragment, offset, push);
  return 1;
}

int cBookBook::loadBookForMedia(cMedia& media)
{
  if (media.getType() == eMediaTypeOfflineBooks) {
    constexpr const char* kFunction = "cBookBook::loadBookForMedia";
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    int listKind = std::clamp(settings->getInt("inet_list_number", 0), 0, kInetListCount - 1);
    uint32_t lastId = 0;
    loadInternetList(listKind, &lastId);
    int n = settings->getInt("inet_book_number", 0);
    if (inet_lists_[static_cast<size_t>(listKind)].books.empty() && listKind != 0) {
      listKind = 0;
      loadInternetList(listKind, &lastId);
      n = 1;
    }
    if (inet_lists_[static_cast<size_t>(listKind)].books.empty()) return 0;

    location()->m_media = media;
    int tried = n < 1 ? 1 : n;
    int opened = openInternetBook(tried, listKind, false);
    if (opened == 0 && tried != 1) {
      tried = 1;
      opened = openInternetBook(tried, listKind, false);
    }
    if (opened < 1) {
      // No fragment of another book may play under this book's place.
      httpfragments_.clear();
      sdlog_warning("%s: internet book %d of list %d could not be opened (%d)", kFunction, tried, listKind, opened);
    }
    if (opened == -1) {
      AloudBadBookFormat(tried, 0);
      nav_mode_ = true;
    }
    return 1;
  }

  cBookBook copy(*this);
  std::string savedGuid;
  unsigned savedFragment = 0;
  unsigned savedOffset = 0;
  int number = 1;
  if (cDbStorageRtm::getInstance()->readLastBookForCard(media.getGuid(), kBooksTable, kLastBookTable, savedGuid,
                                                        savedFragment, savedOffset)) {
    std::vector<MediaBookEntry> books;
    const int count = media.scanBooks(&books, false);
    if (count < 0) return -1;
    // A medium whose books have all gone is a medium without books, not a failure.
    if (count == 0) return 0;
    number = bookNumberOf(books, savedGuid);
    // A saved book that has gone opens book 1, at book 1's own saved position.
    if (number == 0) {
      number = 1;
      savedFragment = 1;
      savedOffset = 0;
    }
    const int result =
        copy.loadBook(media, number, static_cast<int>(savedFragment), static_cast<int>(savedOffset), false);
    if (result > 0) {
      assign(copy);
      cStackElementBook* at = location();
      if (savedFragment == 0 || at->fragment_ < 1 || static_cast<size_t>(at->fragment_) > fragments_.size()) {
        sdlog_warning("%s: saved fragment number (%u) is outside the fragment count", "cBookBook::loadBookForMedia",
                      savedFragment == 0 ? 0u : static_cast<unsigned>(at->fragment_));
        at->fragment_ = 1;
        at->offset_ = 0;
      }
      at->m_media = media;
      return result;
    }
    // A saved book that has become unreadable was already spoken as such; the next one opens.
    if (result == -2) ++number;
    else if (result < 0) return result;
  }

  for (;;) {
    const int result = copy.loadBook(media, number, 0, 0, false);
    if (result > 0) {
      assign(copy);
      location()->m_media = media;
      return result;
    }
    if (result != -2) return result;
    ++number;
  }
}

int cBookBook::loadInternetList(int listKind, uint32_t* lastId)
{
  if (listKind < 0 || listKind >= kInetListCount) {
    sdlog_error("%s: no internet list %d", "cBookBook::loadInternetList", listKind);
    if (lastId) *lastId = 0;
    return 0;
  }
  sInetBookList& list = inet_lists_[static_cast<size_t>(listKind)];
  if (!list.loaded) {
    uint32_t last = 0;
    list.books = dbInternetBookStorage::getInstance()->iBook_GetIds(listKind, last);
    list.lastId = last;
    list.loaded = true;
  }
  if (lastId) *lastId = list.lastId;
  const auto it = std::find_if(list.books.begin(), list.books.end(),
                               [&](const InetBookPosition& book) { return book.id == list.lastId; });
  return it == list.books.end() ? 0 : static_cast<int>(it - list.books.begin()) + 1;
}

int cBookBook::openInternetBook(int n, int listKind, bool push)
{
  uint32_t lastId = 0;
  loadInternetList(listKind, &lastId);
  if (listKind < 0 || listKind >= kInetListCount || n < 0) return 0;
  const std::vector<InetBookPosition>& books = inet_lists_[static_cast<size_t>(listKind)].books;
  if (n == 0) n = 1;
  if (books.empty() || books.size() < static_cast<size_t>(n)) return 0;
  const InetBookPosition entry = books[static_cast<size_t>(n) - 1];

  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::string downloadInfo;
  const std::string content = storage->GetLgkContent2(entry.id, downloadInfo);
  if (content.empty()) return -1;
  if (dbInternetBookStorage::parseBookContentHttp2(entry.id, content, downloadInfo, httpfragments_, book_guid_) < 1)
    return 0;
  setLocation(location()->m_media, n, static_cast<int>(entry.fragment), static_cast<int>(entry.offset), push);
  cStackElementBook* at = location();
  at->id_ = static_cast<int>(entry.id);
  at->list_kind_ = listKind;
  return 1;
}

cComplexPhrase& cBookBook::appendTitleAndAuthor(cComplexPhrase& out)
{
  if (isInternetBook()) {
    InetBookInfo info;
    if (dbInternetBookStorage::getInstance()->iBook_GetInfo(static_cast<uint32_t>(location()->id_), info) != 1)
      return out;
    out.appendText1251(speakable_name_cp1251(info.author).c_str());
    out.appendText1251(speakable_name_cp1251(info.name).c_str());
    const std::string recording = inet_book_title_path(info.guid);
    FileStatInfo stat{};
    if (!recording.empty() && file_stat(recording.c_str(), &stat, eIoReportSilent, false) == 1)
      out.appendFile(recording.c_str());
    return out;
  }

  if (equals_nocase(path_extension(bookfile_), "m3u")) {
    // A list has no author; the title is there when the list names itself.
    out.appendMessage("MSGID_NO_AUTHOR");
    out.appendPause();
    const std::string title = readM3uBookTitle(bookfile_);
    if (title.empty())
      out.appendMessage("MSGID_NO_TITLE");
    else
      out.appendText1251(title.c_str());
    out.appendPause();
    return out;
  }
  BookInfo info;
  if (!get_lgk_info(bookfile_, info)) return out;
  out.appendText1251(info.author.c_str());
  out.appendPause();
  out.appendText1251(info.title.c_str());
  out.appendPause();
  return out;
}
