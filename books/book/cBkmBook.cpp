/*
 * Finds, sets and deletes the bookmarks of the book its owner has open, and manages the voice
 * label files that belong to them. The book's guid and the medium are asked of the owner on each
 * use, so the store follows when the owner opens another book. Its one piece of state is current_,
 * which setAtPos and moveTo replace and the label and delete methods act on. Those methods go by
 * the place in current_, so they need one of these two calls first, with no setCurrentPlace in
 * between.
 */
#include "books/book/cBkmBook.h"

#include "app/log/sdlog.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "books/book/cBookBook.h"
#include "platform/wince/lasterror.h"
#include "sound/numbers/cardinal.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/kvradb/db_params.h"
#include "storage/media/cMedia.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "storage/win32any/path_utils.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr const char* kSource = "cBkmBook";
// Must equal the default id of sBookBookmark, since a new store is recognised as empty by it.
constexpr int64_t kNoBookmark = -1;
constexpr size_t kGuidLength = 32;
constexpr const char* kRuntimeLabels = "/Internal Card/RUNTIME/VOICELABELS/";

// A guid names files, so only one of 32 hexadecimal digits may do so.
bool isHexGuid(const std::string& guid)
{
  if (guid.size() != kGuidLength) return false;
  for (const char c : guid) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // above 127 can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The folder of the voice labels of books on a medium; empty where none can be kept.
std::string labelFolder(const cMedia& media)
{
  // Labels for a USB disk are kept on that disk and travel with it. Both kinds of card and the
  // offline books share one folder on the internal card, and every other type, a CD included, gets
  // none.
  switch (media.getType()) {
    case eMediaTypeUsb: return path_add_slash(media.getRoot()) + "VOICELABELS/";
    case eMediaTypeExtCard:
    case eMediaTypeIntCard:
    case eMediaTypeOfflineBooks: return kRuntimeLabels;
    default: return {};
  }
}

// Runs one statement of setAtPos with its values bound, raising on every failure (a refused
// constraint too); column 0 of its first row (a NULL reads as 0), 0 when it gives none.
int64_t runBound(Kompex::SQLiteStatement& statement, const char* sql, const DbParams& params)
{
  db_prepare_bound(statement, sql, params);
  // An INSERT gives no row and so returns 0. Finalizing afterwards frees the statement object for
  // the next SQL text.
  const int64_t value = statement.Step() ? statement.GetColumnInt64(0) : 0;
  statement.Finalize();
  return value;
}

}  // namespace

// Only the reference is stored. cBookBook passes itself here while it is still being constructed,
// so nothing may be called on it yet.
cBkmBook::cBkmBook(cBookBook& owner) : owner_(owner) {}

cBkmBook& cBkmBook::operator=(const cBkmBook& other)
{
  current_ = other.current_;
  return *this;
}

bool cBkmBook::queryBookmark(const char* condition, sBookBookmark& out, const int64_t* number)
{
  // The values are bound in this order, so a condition must have the placeholder of the guid
  // before that of the number.
  DbParams params{owner_.bookGuid()};
  if (number) params.emplace_back(*number);
  const std::string sql = std::string("SELECT [id], [fragment], [offset] FROM [book_bookmarks] WHERE ") + condition;
  bool found = false;
  db_read_rows(cCompexDbWrapper::getInstance(), "cBkmBook::queryBookmark", kSource, sql, params,
               [&](Kompex::SQLiteStatement& statement) {
                 out.id = statement.GetColumnInt64(0);
                 out.fragment = statement.GetColumnInt(1);
                 out.offset = statement.GetColumnInt(2);
                 found = true;
                 // Stops after the first row, so the ORDER BY in the condition decides which
                 // bookmark is taken.
                 return false;
               });
  return found;
}

// From fragment 3, offset 5000, with bookmarks at (3, 2000), (3, 5000) and (4, 0), mode 0 finds
// (3, 2000) and mode 1 finds (4, 0). Both comparisons are strict, so a bookmark exactly at the
// current place is passed over and repeated steps move on.
bool cBkmBook::moveTo(int mode, int64_t id)
{
  const int f = current_.fragment;
  const int o = current_.offset;
  char condition[256];
  const int64_t* number = nullptr;
  switch (mode) {
    case 0:
      std::snprintf(condition, sizeof condition,
                    " (guid = ?) AND ((fragment < %d) OR ((fragment = %d) AND (offset < %d)))"
                    " ORDER BY fragment DESC, offset DESC LIMIT 1",
                    f, f, o);
      break;
    case 1:
      std::snprintf(condition, sizeof condition,
                    " (guid = ?) AND ((fragment > %d) OR ((fragment = %d) AND (offset > %d)))"
                    " ORDER BY fragment ASC, offset ASC LIMIT 1",
                    f, f, o);
      break;
    case 2: std::snprintf(condition, sizeof condition, "guid = ? ORDER BY fragment ASC, offset ASC LIMIT 1"); break;
    case 3: std::snprintf(condition, sizeof condition, "guid = ? ORDER BY fragment DESC, offset DESC LIMIT 1"); break;
    case 7:
      std::snprintf(condition, sizeof condition, "(guid = ?) AND (id = ?)");
      // Points at the parameter, which outlives the query below.
      number = &id;
      break;
    default: return false;
  }
  sBookBookmark found;
  if (!queryBookmark(condition, found, number)) return false;
  current_ = found;
  return true;
}

int cBkmBook::count()
{
  int result = 0;
  const bool ok = db_read_rows(cCompexDbWrapper::getInstance(), "cBkmBook::count", kSource,
                               "SELECT COUNT([id]) FROM [book_bookmarks] WHERE guid=?", {owner_.bookGuid()},
                               [&](Kompex::SQLiteStatement& statement) {
                                 result = statement.GetColumnInt(0);
                                 return false;
                               });
  // COUNT gives a row even for a book without bookmarks, so 0 means none and only a failed read
  // becomes -1.
  return ok ? result : -1;
}

bool cBkmBook::setAtPos(int fragment, int offset)
{
  const std::string& guid = owner_.bookGuid();
  sdlog_message("%s: Set label book guid=%s at fragment %u offset %u", "cBkmBook::setAtPos", guid.c_str(),
                static_cast<unsigned>(fragment), static_cast<unsigned>(offset));
  int64_t id = 0;
  try {
    // One statement object runs all four steps in turn. A failure in any of them throws past the
    // assignment to current_, so the old bookmark stays current.
    Kompex::SQLiteStatement statement(cCompexDbWrapper::getInstance()->getDatabase());
    // A bookmark refers to its book's row; a book never stopped has none yet. Its position
    // starts where a missing row would have put it, and a stored one stays.
    runBound(statement, "INSERT OR IGNORE INTO [books] ([guid], [fragment], [offset]) VALUES (?, 1, 0)", {guid});
    // MAX over no rows is NULL and reads as 0, so the first bookmark gets number 1. With 1, 2 and
    // 5 stored, the next is 6: gaps are not filled.
    const int64_t last = runBound(statement, "SELECT MAX([id]) FROM [book_bookmarks] WHERE [guid]=?", {guid});
    runBound(statement,
             "INSERT OR IGNORE INTO [book_bookmarks] (guid, id, fragment, offset) VALUES (?, ?, ?, ?)",
             {guid, last + 1, int64_t{fragment}, int64_t{offset}});
    // The number is read back because last + 1 is right only if the row was inserted. If bookmark
    // 2 is already at this place and 5 is the highest, the insert of 6 is ignored and this gives
    // 2.
    id = runBound(statement, "SELECT [id] FROM [book_bookmarks] WHERE [guid]=? AND fragment=? AND offset=?",
                  {guid, int64_t{fragment}, int64_t{offset}});
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cBkmBook::setAtPos", kSource, __LINE__, e.GetReport());
    return false;
  }
  current_ = {id, fragment, offset};
  return true;
}

int cBkmBook::deleteLastBookmark()
{
  if (current_.id == kNoBookmark) return 0;
  // The label goes first. If its file cannot be deleted the row stays, so no recording is left
  // behind without its bookmark.
  if (!deleteVoiceLabel()) return 0;
  // current_ keeps its values after the deletion, so a previous or next search still measures from
  // the deleted place.
  const bool deleted = cCompexDbWrapper::getInstance()->execute(
      "DELETE FROM [book_bookmarks] WHERE guid=? AND fragment=? AND offset=?", "cBkmBook::deleteLastBookmark",
      {owner_.bookGuid(), int64_t{current_.fragment}, int64_t{current_.offset}});
  return deleted ? 1 : 0;
}

bool cBkmBook::deleteVoiceLabel()
{
  const std::string path = currentVoiceLabelPath();
  if (path.empty()) return true;
  // A file that is not there counts as deleted, because a bookmark need not have a recording.
  // GetLastError() must be read directly after the failed call.
  if (win_delete_file_a(path.c_str()) || io_error_is_missing(GetLastError())) return true;
  io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "DeleteFileA", true);
  return false;
}

std::string cBkmBook::voiceLabelPath(const sBookBookmark& bookmark)
{
  const std::string& guid = owner_.bookGuid();
  SDLOG_ASSERT(guid.size() == kGuidLength);
  // The assertion above only reports, so this check is what keeps an unfit guid out of a file
  // name.
  if (!isHexGuid(guid)) return {};
  const std::string folder = labelFolder(owner_.currentMedia());
  if (folder.empty()) return {};
  char name[96];
  // Fragment 3 at offset 5000 gives the guid followed by ".3.5000.mp3". The offset passes through
  // unsigned so that a negative one prints as a 32-bit value even where long has 64 bits.
  std::snprintf(name, sizeof name, "%s.%lu.%lu.mp3", guid.c_str(), static_cast<unsigned long>(bookmark.fragment),
                static_cast<unsigned long>(static_cast<unsigned>(bookmark.offset)));
  return folder + name;
}

std::string cBkmBook::currentVoiceLabelPath()
{
  if (current_.id == kNoBookmark) return {};
  return voiceLabelPath(current_);
}

cComplexPhrase& cBkmBook::appendLabelOrNumber(cComplexPhrase& phrase, bool withWord)
{
  const std::string path = currentVoiceLabelPath();
  bool labelled = false;
  if (!path.empty()) {
    // Only an existing file counts as a label, not a folder of that name. On any failure the
    // number is spoken instead, and a failure other than a missing file is also reported.
    const DWORD attributes = win_get_file_attributes_a(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      labelled = !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    else if (!io_error_is_missing(GetLastError()))
      io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "GetFileAttributesA", true);
  }
  if (labelled) {
    phrase.appendFile(path.c_str());
    return phrase;
  }
  if (withWord) phrase.appendMessage("MSGID_NUMBER");
  // Without a current bookmark the id is -1, which as an unsigned value would be read out as a
  // huge number, so negative ids take the signed path.
  if (current_.id >= 0)
    append_cardinal(phrase, static_cast<uint64_t>(current_.id), 0);
  else
    phrase.appendNumber(static_cast<int>(current_.id), 0);
  return phrase;
}
