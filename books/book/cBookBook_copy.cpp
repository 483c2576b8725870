// What the talking-book reader changes on the cards: a downloaded internet book copied to the
// external card as an ordinary book (a Bookvane book file beside a folder of its fragments),
// and a card book removed from its medium.
#include "books/book/cBookBook.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/IconvConverter.h"
#include "app/text/cu_convert.h"
#include "app/text/debug_output.h"
#include "app/text/url_redact.h"
#include "app/win32any/file_io.h"
#include "app/win32any/host_error.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/media/cMedia.h"
#include "storage/upkeep/cache_hooks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kCopyFunction = "cBookBook::CopyToExternalCard";
constexpr const char* kRemoveFunction = "cBookBook::RemoveFromExternalCard";
constexpr const char* kCardRoot = "/External Card";
constexpr const char* kOemMarker = "#Bookvane OEM";
constexpr const char* kUtf8Marker = "#Bookvane UTF-8";
constexpr uint64_t kCacheUnit = 32768;
// Book numbers are printed with three digits; beyond them a name no longer sorts as a book.
constexpr unsigned kLastBookNumber = 999;

uint64_t roundUpToUnit(uint64_t bytes) { return (bytes + kCacheUnit - 1) / kCacheUnit * kCacheUnit; }

std::string bookFolder(unsigned number)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%sBOOK_%3.3u", "/External Card/", number);
  return buffer;
}

// The book file's line prefix: the folder's name and a backslash.
std::string linePrefix(unsigned number)
{
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "BOOK_%3.3u\\", number);
  return buffer;
}

std::string fragmentName(size_t index, const std::string& extension)
{
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%4.4u%s", static_cast<unsigned>(index + 1), extension.c_str());
  return buffer;
}

// The extension of the link's path (no query, no fragment) in lower case when it is a plain
// one of 1 to 4 letters or digits; ".mp3", what the cache mostly holds, otherwise.
std::string fragmentExtension(const std::string& link)
{
  const std::string url = link.substr(0, link.find_first_of("?#"));
  const size_t scheme = url.find("://");
  const size_t pathStart = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (pathStart == std::string::npos) return ".mp3";
  const std::string path = url.substr(pathStart);
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".mp3";
  std::string extension = path.substr(dot + 1);
  const bool plain = std::all_of(extension.begin(), extension.end(),
                                 [](unsigned char c) { return c < 0x80 && std::isalnum(c); });
  if (extension.empty() || extension.size() > 4 || !plain) return ".mp3";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "." + extension;
}

// The key lines of the playlist for the book file, in CP866 under the OEM marker, each ended
// by "\n"; the links stay out. The card's reader finds the marker on any line, so one is put
// first when the playlist carries none, lest the CP866 lines be read as Windows-1251.
std::string bookFileHeader(const std::string& playlist)
{
  std::string text;
  bool marked = false;
  size_t start = 0;
  while (start < playlist.size()) {
    size_t end = playlist.find('\n', start);
    if (end == std::string::npos) end = playlist.size();
    std::string line = playlist.substr(start, end - start);
    start = end + 1;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    const bool keyLine = !line.empty() && line[0] == '#';
    debug_output_printf(CP_UTF8, true, "%s", keyLine ? line.c_str() : redact_url(line).c_str());
    if (!keyLine) continue;
    if (line == kUtf8Marker || line == kOemMarker) {
      line = kOemMarker;
      marked = true;
    } else {
      line = iconv_utf8_to_cp866(line);
    }
    text += line + "\n";
  }
  return marked ? text : std::string(kOemMarker) + "\n" + text;
}

// Deletes a file the copy wrote; a missing one is no failure.
void deleteWritten(const std::string& path)
{
  if (win_delete_file_a(path.c_str()) || io_error_is_missing(GetLastError())) return;
  io_report_win32_error(path.c_str(), eIoReportSilent, nullptr, "DeleteFileA", true);
}

// Writes the book file, which must not exist yet; false after any failure, with `created`
// telling whether a file of ours is left to remove.
bool writeBookFile(const std::string& path, const std::string& text, bool& created)
{
  created = false;
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), CREATE_NEW | IO_OPEN_WRITE, eIoReportAll) != 1) return false;
  created = true;
  int written = f_write(file, text.data(), static_cast<DWORD>(text.size()), nullptr);
  if (written == 1) written = f_flush(file);
  return f_close_status(file, written) == 1;
}

// The fragments and their folder's entries on the card before the book file names them.
bool syncFragments(const std::vector<std::string>& paths, const std::string& folder)
{
  for (const std::string& path : paths) {
    if (!io_sync_file(path)) return false;
  }
  return io_sync_folder(folder);
}

// Whether a fragment's path lies below the book file's folder, so that a removal stays there.
bool isBelowFolder(const std::string& path, const std::string& folder)
{
  std::string p = path;
  std::string f = folder;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::replace(f.begin(), f.end(), '\\', '/');
  while (!f.empty() && f.back() == '/') f.pop_back();
  if (f.empty() || p.size() <= f.size() + 1 || p[f.size()] != '/') return false;
  if (strncasecmp(p.c_str(), f.c_str(), f.size()) != 0) return false;
  const std::string rest = "/" + p.substr(f.size() + 1) + "/";
  return rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos;
}

std::string folderOf(const std::string& path)
{
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int cBookBook::CopyToExternalCard()
{
  AloudWillBe("MSGID_BOOK_COPYING");
  SayMessageOrSignal("MSGID_BOOK", true);
  cComplexPhrase number(ePhraseKeyStandard);
  number.appendNumber(location()->book_, 0);
  number.flush(eSoundProfileNarrator);
  sayTitleAndAuthor();
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (WaitConfirm() != 1) return 1;

  bool reportAnswer = false;
  const unsigned attributes = io_query_attributes(kCardRoot, eIoReportQuietMissing, true, &reportAnswer);
  const bool cardMissing = attributes == INVALID_FILE_ATTRIBUTES ? !reportAnswer
                                                                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (cardMissing) {
    AloudNoExternalCard();
    return 0;
  }

  cStackBook::instance().resetToCurrent();

  char firstFree[IO_MAX_PATH_CHARS + 1];
  unsigned bookNumber = 0;
  if (!seek_next_filename(kCardRoot, "BOOK_%3u.", "BOOK_%3.3u.lgk", false, firstFree, sizeof firstFree,
                          &bookNumber)) {
    sdlog_error("%s: seek_free_entry_by_template failed", kCopyFunction);
    AloudRecError();
    return 0;
  }
  // A folder of that name may hold someone's files: the copy never writes into it.
  while (bookNumber <= kLastBookNumber &&
         (win_path_exists(bookFolder(bookNumber)) || win_path_exists(bookFolder(bookNumber) + ".lgk")))
    ++bookNumber;
  if (bookNumber > kLastBookNumber) {
    sdlog_error("%s: no free book number on the card", kCopyFunction);
    AloudRecError();
    return 0;
  }

  const uint32_t id = static_cast<uint32_t>(location()->id_);
  std::string downloadInfo;
  const std::string playlist = dbInternetBookStorage::getInstance()->GetLgkContent2(id, downloadInfo);
  std::vector<InetBookFragment> fragments;
  std::string guid;
  if (playlist.empty() || dbInternetBookStorage::parseBookContentHttp(id, playlist, fragments, guid) < 1) {
    AloudRecError();
    return 0;
  }
  std::string text = bookFileHeader(playlist);

  uint64_t need = roundUpToUnit(playlist.size());
  for (const InetBookFragment& fragment : fragments) need += roundUpToUnit(fragment.size);
  if (need >= external_card_free_bytes()) {
    SayMessageOrSignal("MSGID_LOW_MEDIA_SPACE", true);
    return 0;
  }

  const std::string folder = bookFolder(bookNumber);
  const std::string prefix = linePrefix(bookNumber);
  if (create_dir_tree_a(folder.c_str(), false, eIoReportAll, true) != 1) {
    sdlog_error("%s: ForceDirectories(%s) failed", kCopyFunction, folder.c_str());
    AloudRecError();
    return 0;
  }

  std::vector<std::string> written;
  bool copied = true;
  {
    SoundLoopThread progress([](unsigned percent, unsigned total) { AloudPercent(percent, total); },
                             "/Internal Card/sounds");
    progress.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
    progress.start();
    for (size_t i = 0; i < fragments.size(); ++i) {
      const std::string cacheFile = inet_book_cache_path(fragments[i].link);
      debug_output_printf(1251, true, "%s", cacheFile.c_str());
      const std::string name = fragmentName(i, fragmentExtension(fragments[i].link));
      text += prefix + name + "\n";
      written.push_back(folder + "/" + name);
      if (!download_cache_copy_to_file(cacheFile, written.back())) {
        io_set_errno_error(errno, written.back());
        io_report_win32_error(written.back().c_str(), eIoReportSilent, nullptr, "FileCacheCopyToFile", true);
        copied = false;
        break;
      }
      progress.setProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(fragments.size()));
    }
    progress.stop();
  }
  debug_output_printf(866, true, "%s", text.c_str());

  const std::string bookPath = folder + ".lgk";
  bool created = false;
  if (copied) copied = syncFragments(written, folder);
  if (copied) {
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The book file and the book's folder are named on the card before the copy is said done.
    copied = writeBookFile(bookPath, crlf, created) && io_sync_folder(kCardRoot);
  }
  if (!copied) {
    if (created) deleteWritten(bookPath);
    for (const std::string& path : written) deleteWritten(path);
    win_remove_directory_a(folder.c_str());
    sdlog_error("%s: the copy to %s failed and was removed", kCopyFunction, folder.c_str());
    AloudRecError();
    return 0;
  }
  SayMessageOrSignal("MSGID_BOOK_COPIED", true);
  return 1;
}

int cBookBook::RemoveFromExternalCard()
{
  AloudWillBe("MSGID_BOOK_REMOVING");
  SayMessageOrSignal("MSGID_BOOK", true);
  cMedia& medium = currentMedia();
  if (medium.getType() != eMediaTypeExtCard && medium.getType() != eMediaTypeUsb) {
    BeepSignal(eSignalError);
    return 0;
  }
  AloudNumber(location()->book_, 0);
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (WaitConfirm() != 1) return 1;

  // The neighbours are counted as the list stood with this book in it.
  medium.scanBooks(nullptr, false);
  const std::string removed = bookfile_;
  if (!win_delete_file_a(removed.c_str())) {
    sdlog_error("%s: DeleteFileW(%s) FAILED! GetLastError %d", kRemoveFunction, removed.c_str(),
                static_cast<int>(GetLastError()));
    AloudError();
    return 0;
  }
  const std::string bookFolderPath = folderOf(removed);
  std::vector<std::string> folders;
  for (const BookFragment& fragment : fragments_) {
    if (!isBelowFolder(fragment.path, bookFolderPath)) {
      sdlog_warning("%s: %s lies outside %s and stays", kRemoveFunction, fragment.path.c_str(), bookFolderPath.c_str());
      continue;
    }
    folders.push_back(folderOf(fragment.path));
    if (!win_delete_file_a(fragment.path.c_str())) {
      sdlog_error("%s: DeleteFileW(%s) FAILED!", kRemoveFunction, fragment.path.c_str());
      SayMessageOrSignal("MSGID_ERROR", false);
      return 0;
    }
  }
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) win_remove_directory_a(folder.c_str());
  SayMessageOrSignal("MSGID_BOOK_REMOVED", true);

  // A step that stays on the removed book (at either end of the medium) is no move.
  for (const bool forward : {true, false}) {
    if (stepByBook(forward, false) != 1 || bookfile_ == removed) continue;
    std::vector<MediaBookEntry> books;
    currentMedia().scanBooks(&books, true);
    for (size_t i = 0; i < books.size(); ++i) {
      if (books[i].path == bookfile_) location()->book_ = static_cast<int>(i + 1);
    }
    return 1;
  }
  book_removed_ = true;
  return 0;
}
