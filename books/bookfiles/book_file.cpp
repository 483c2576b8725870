/*
 * Loads a book file whole into memory and hands its text to the LGK or M3U parser, chosen by the
 * extension. Both public functions go through `readBookText`, which limits the size, cuts the text
 * at the first zero byte and closes the file on each path. Loading a book reports file errors
 * aloud, while looking up a title stays silent and turns a failure into an empty string.
 */
#include "books/bookfiles/book_file.h"

#include "app/log/sdlog.h"
#include "app/text/text_case.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_handles.h"
#include "books/bookfiles/book_lgk.h"
#include "books/bookfiles/book_m3u.h"
#include "storage/win32any/path_utils.h"

#include <cstdint>
#include <new>

namespace {

constexpr const char* kFunction = "cBookBook::parseBookfile";

// The size of an open file, the read position left at its start; false after a failed system
// call, whose reason stays the thread's last error.
bool openFileSize(const FileDescriptor& file, uint64_t& size)
{
  return win_seek_file(file.handle, 0, FILE_END, &size) && win_seek_file(file.handle, 0, FILE_BEGIN, nullptr);
}

// The book file's text up to its first zero byte: 1 read (a failed read leaves it empty);
// 0 too large; else the file layer's result. `report` chooses which failures are spoken.
int readBookText(const std::string& bookfile, std::string& text, eIoReportMode report)
{
  FileDescriptor* file = nullptr;
  const int opened = f_open_a(&file, bookfile.c_str(), OPEN_EXISTING, report);
  if (opened != 1) {
    sdlog_error("Function %s failed, result %d", kFunction, opened);
    return opened;
  }
  uint64_t size = 0;
  if (!openFileSize(*file, size)) {
    // Reported before the file is closed, since closing could replace the thread's last error.
    const int result = io_report_win32_error(bookfile.c_str(), report, nullptr, "GetFileInformationByHandle",
                                             true);
    f_close(file);
    sdlog_error("%s: f_size_a failed, result %d", kFunction, result);
    return result;
  }
  // A file of exactly 5242880 bytes is still read.
  if (size > kMaxBookFileBytes) {
    sdlog_error("book file size = %llu > 5M, abort", static_cast<unsigned long long>(size));
    f_close(file);
    return 0;
  }
  try {
    // The zero fill matters after a short read: the bytes not reached stay zero, and the cut below
    // removes them.
    text.assign(size, '\0');
  } catch (const std::bad_alloc&) {
    f_close(file);
    sdlog_error("%s: too big file", kFunction);
    return 0;
  }
  const int status = f_read(file, text.data(), static_cast<DWORD>(size), nullptr, report);
  if (status != 1) {
    sdlog_error("%s: f_read_a failed, result %d", kFunction, status);
    // Drops whatever part had arrived, so that no half-read list is parsed.
    text.clear();
  }
  if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  const int closed = f_close_status(file, 1);
  if (closed != 1) {
    sdlog_error("%s: f_close_a_check, result %d", kFunction, closed);
    return closed;
  }
  return 1;
}

}  // namespace

int readBookFile(const std::string& bookfile, std::vector<BookFragment>& fragments)
{
  std::string text;
  const int read = readBookText(bookfile, text, eIoReportAll);
  // Returns before a parser runs, so the caller's fragments stay as they were.
  if (read != 1) return read;

  const std::string baseFolder = path_parent(bookfile);
  const std::string extension = path_extension(bookfile);
  if (equals_nocase(extension, "lgk")) {
    sdlog_message("%s: call LGK parser", kFunction);
    std::string guid;
    // The listing folder is the book's path without its extension: "Tale.lgk" has its fragments in
    // "Tale". The GUID found is not passed on.
    return parseBookContentLgk(baseFolder, path_change_extension(bookfile, ""), text, fragments, guid);
  }
  if (equals_nocase(extension, "m3u")) {
    sdlog_message("%s: not-LGK parser", kFunction);
    return parseBookContentM3u(baseFolder, text, fragments);
  }
  return 0;
}

std::string readM3uBookTitle(const std::string& bookfile)
{
  std::string text;
  if (readBookText(bookfile, text, eIoReportSilent) != 1) return {};
  return m3uBookTitle(text);
}
