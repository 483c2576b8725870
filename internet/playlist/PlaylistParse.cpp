/*
 * Turns a playlist file into a filled M3uPlaylist. PlaylistParse first has read_content load the
 * file and bring it to UTF-8, then opens it a second time for the MD5 guid, and last gives the
 * text to PlaylistParseByExt, which picks the format reader by the extension alone and not by the
 * content. Device paths and log lines are Windows-1251 here, while content, names and error texts
 * are UTF-8, so strings are converted wherever they cross over. A file that cannot be read is also
 * told to the message callback; a format reader's failure shows only in the result and errorText.
 */
#include "internet/playlist/PlaylistParse.h"

#include "app/text/IconvConverter.h"
#include "app/text/cp1251_convert.h"
#include "platform/encdetect/encoding_detect.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_case.h"
#include "app/utils/filename_speech.h"
#include "app/utils/md5.h"
#include "app/win32any/io_path.h"
#include "internet/playlist/OpmlParse.h"
#include "internet/playlist/PlsParse.h"
#include "platform/wince/lasterror.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <new>
#include <sstream>

namespace {

constexpr size_t kMaxContentBytes = 1048576;
// Counts the terminating zero, so the longest line that gets through is 2047 bytes.
constexpr size_t kLogBufferBytes = 2048;
// Depths 0 to 9 are read; PlaylistParse itself starts at 0.
constexpr int kMaxNesting = 10;
constexpr const char* kReadContentTag = "read_content";

// The log callback takes Windows-1251; the texts here are written in UTF-8.
void logUtf8(PlaylistLogCallback log, void* user, int priority, const std::string& utf8)
{
  if (log == nullptr) return;
  // The text goes in as an argument of "%s", so a percent sign inside it is not taken for a format
  // directive.
  playlistLogPrintf(log, user, priority, "%s", utf8_to_cp1251_str(utf8).c_str());
}

// Closes the descriptor on every path out.
class cHostFile {
public:
  // Takes over the descriptor. A negative one, from a failed open, is accepted and never closed,
  // so callers can construct first and test get() afterwards.
  explicit cHostFile(int descriptor) : m_descriptor(descriptor) {}
  ~cHostFile()
  {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  // A copy would close the same descriptor a second time.
  cHostFile(const cHostFile&) = delete;
  cHostFile& operator=(const cHostFile&) = delete;
  int get() const { return m_descriptor; }

private:
  int m_descriptor;
};

// Reads up to `limit` bytes; false with errno set on a read failure.
bool readUpTo(int descriptor, std::string& bytes, size_t limit)
{
  char chunk[65536];
  while (bytes.size() < limit) {
    // The last request shrinks to what is left, so `bytes` never grows past `limit`. With 1048576
    // bytes and full reads that makes 16 rounds of 65536.
    const size_t want = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t count = ::read(descriptor, chunk, want);
    if (count < 0) {
      // A signal arriving before any data is no failure; the same read is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) break;
    bytes.append(chunk, static_cast<size_t>(count));
  }
  return true;
}

std::string convert(const char* source, std::string_view bytes)
{
  IconvConverter converter("UTF-8", source, true, 16384);
  std::string utf8;
  converter.convert(bytes, utf8);
  return utf8;
}

// The UTF-16LE text after the signature up to its first zero unit; only whole 16-bit units
// are taken, so an odd last byte is dropped rather than read past.
std::string utf16leToUtf8(std::string_view bytes)
{
  // The bytes 41 00 42 00 00 00 43 make three whole units; the third is zero, so units becomes 2
  // and the first four bytes, "AB", are converted.
  size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    // Both halves must be zero: a single zero byte is simply the high half of any Latin letter.
    if (bytes[2 * i] == '\0' && bytes[2 * i + 1] == '\0') {
      units = i;
      break;
    }
  }
  return convert("UTF-16LE", bytes.substr(0, units * 2));
}

std::string spokenFileName(const std::string& path1251)
{
  // The colon counts as a separator too, so a name straight after a drive or device prefix is cut
  // properly. "\Card\News.pls" leaves "News.pls" to be made speakable; a path without separators
  // is taken whole.
  const size_t cut = path1251.find_last_of("/\\:");
  const std::string name = cut == std::string::npos ? path1251 : path1251.substr(cut + 1);
  return cp1251_to_utf8_str(filename_to_speech_str(name));
}

std::string extensionOf(const std::string& path)
{
  // A dot before the last separator belongs to a folder: in "/v1.2/list" the dot is at 3 and the
  // slash at 5, so the extension is empty. The result keeps its dot, as PlaylistParseByExt
  // compares with ".M3U" and the like.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

}  // namespace

void playlistLogPrintf(PlaylistLogCallback log, void* user, int priority, const char* format, ...)
{
  if (log == nullptr) return;
  char text[kLogBufferBytes];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text would need, so 2048 or more means it was cut. Such
  // a line is dropped entirely instead of being logged in part.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return;
  log(priority, 0, text, user);
}

// Hashes the raw bytes of the whole file, without the size limit or the conversion of
// read_content. The same text saved in another encoding therefore has another guid.
std::string playlistFileGuid(const char* path)
{
  std::string hostPath;
  if (path == nullptr || !io_host_path(path, hostPath)) return "";
  const cHostFile file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return "";
  Md5Context context;
  md5_init(context);
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    // An error halfway gives no guid at all; a digest of the part read so far would look like a
    // valid one.
    if (count < 0) return "";
    if (count == 0) break;
    md5_update(context, chunk, static_cast<size_t>(count));
  }
  Md5Digest digest;
  md5_final(digest, context);
  return md5_digest_hex(digest);
}

bool read_content(const std::wstring& path, std::string& content, std::string& errorText, PlaylistLogCallback log,
                  void* logUser)
{
  content.clear();
  std::string bytes;
  try {
    // The room is claimed before reading, so a lack of memory shows up here as a plain false and
    // the appends in readUpTo need not grow the string.
    bytes.reserve(kMaxContentBytes + 2);
  } catch (const std::bad_alloc&) {
    logUtf8(log, logUser, 1, "Low memory!");
    return false;
  }

  std::string hostPath;
  const bool known = io_host_path_w(path, hostPath);
  const cHostFile file(known ? ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  if (file.get() < 0) {
    // errno tells something only when open was actually called. When the path could not be mapped,
    // the reason is taken from GetLastError instead.
    const DWORD error = known ? win32_error_from_errno(errno) : GetLastError();
    char text[64];
    std::snprintf(text, sizeof text, "WIN32 error %u", static_cast<unsigned>(error));
    errorText = std::string("Ошибка открытия файла. ") + text;
    return false;
  }
  if (!readUpTo(file.get(), bytes, kMaxContentBytes)) {
    errorText = std::string("Ошибка чтения файла. ") + std::strerror(errno);
    return false;
  }
  // Reading stops at the limit, so a file of exactly 1048576 bytes looks the same as a longer one.
  // This is a warning, not a failure: the function goes on and can return true with errorText set.
  if (bytes.size() == kMaxContentBytes) errorText = "Слишком большой файл";

  const std::string_view data(bytes);
  // Ensures that the three-byte signature test below has enough to look at. An empty file and one
  // holding only a UTF-16 signature end here.
  if (data.size() < 3) {
    errorText = "Файл слишком короткий";
    return false;
  }
  if (data.substr(0, 3) == "\xEF\xBB\xBF") {
    logUtf8(log, logUser, 5, "Формат файла utf8 с BOM");
    content.assign(data.substr(3));
  } else if (data.substr(0, 2) == "\xFE\xFF") {
    errorText = "Файлы в формате биг эндиан не поддерживаются";
    return false;
  } else if (data.substr(0, 2) == "\xFF\xFE") {
    logUtf8(log, logUser, 5, std::string(kReadContentTag) + ": Формат файла юникод с BOM");
    content = utf16leToUtf8(data.substr(2));
  } else {
    // Reached only without a known signature, so the guess rests on the text itself.
    switch (cu_detect_encoding(data.data(), data.size())) {
      case eWin1251:
        logUtf8(log, logUser, 5, std::string(kReadContentTag) + ": Формат файла CP1251 (определено автоматичсески)");
        content = cp1251_to_utf8_str(data);
        break;
      case eCp866:
        logUtf8(log, logUser, 5, std::string(kReadContentTag) + ": Формат файла DOS866 (определено автоматичсески)");
        content = convert("CP866", data);
        break;
      case eUtf8:
        logUtf8(log, logUser, 5, std::string(kReadContentTag) + ": Формат файла UTF8 (определено автоматичсески)");
        content.assign(data);
        break;
      default:
        logUtf8(log, logUser, 5,
                std::string(kReadContentTag) + ": не удалось определить формат файла. Считам utf-8");
        // The bytes are passed on unchanged, so the format reader may meet sequences that are not
        // valid UTF-8.
        content.assign(data);
        break;
    }
  }
  return true;
}

bool PlaylistParseByExt(void* context, M3uPlaylist& playlist, const std::string& extension, std::istream& text,
                        const char* baseFolder, int depth, std::string& errorText)
{
  if (depth >= kMaxNesting) return false;
  // The playlist's type is left as M3uPlaylist::parse leaves it; the other branches set their own
  // after a successful reading.
  if (equals_nocase(extension, ".M3U8")) return M3uPlaylist::parse(playlist, text, 0, baseFolder, eM3uAcceptAll);
  if (equals_nocase(extension, ".M3U")) {
    if (!M3uPlaylist::parse(playlist, text, 0, baseFolder, eM3uAcceptNetwork)) return false;
    playlist.type = "m3u";
    return true;
  }
  if (equals_nocase(extension, ".PLS")) {
    if (!PlsParse(playlist, text, errorText)) return false;
    playlist.type = "pls";
    return true;
  }
  if (equals_nocase(extension, ".OPML")) {
    // A stream can be read only once, and the text is needed twice: for the parser and as
    // raw_content. PlaylistParse has stored the same text already, but a direct caller of this
    // function gets it from here.
    const std::string whole{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
    std::istringstream copy(whole);
    if (!OpmlParse(context, playlist, copy)) return false;
    playlist.type = "opml";
    playlist.raw_content = whole;
    return true;
  }
  return false;
}

bool PlaylistParse(void* context, const char* path, std::string& content, M3uPlaylist& playlist,
                   std::string& errorText, PlaylistLogCallback log, void* logUser, int, int, int* outNumber1,
                   int* outNumber2, PlaylistMessageCallback message, long messageValue)
{
  // Done ahead of every return, so the caller finds zeros even after a failure.
  if (outNumber1 != nullptr) *outNumber1 = 0;
  if (outNumber2 != nullptr) *outNumber2 = 0;
  if (path == nullptr) return false;
  playlistLogPrintf(log, logUser, 6, "Open file %s", path);
  const std::string path1251(path);
  const std::string extension = extensionOf(path1251);

  if (!read_content(cp1251_to_wstring(path1251), content, errorText, log, logUser)) {
    playlistLogPrintf(log, logUser, 1, "%s: %s", "PlaylistParse", utf8_to_cp1251_str(errorText).c_str());
    if (message != nullptr) {
      // The joined text is a temporary that lives only until the call returns; a receiver that
      // speaks it later has to copy it.
      message(("Ошибка разбора содержимого плейлиста. " + errorText).c_str(), 1, messageValue);
    }
    return false;
  }

  // The guid may be empty if this second opening fails; the import goes on regardless.
  playlist.guid = playlistFileGuid(path);
  // Set before the format reader runs, so that a title found in the playlist, as in an OPML head,
  // can take its place.
  playlist.name = spokenFileName(path1251);
  playlist.raw_content = content;
  std::istringstream text(content);
  const bool parsed = PlaylistParseByExt(context, playlist, extension, text, nullptr, 0, errorText);
  // The fallback for a playlist that has entries but ended up without a name: one is made from its
  // original_file.
  if (parsed && playlist.name.empty() && !playlist.entries.empty()) {
    playlist.name = spokenFileName(speakable_name_cp1251(playlist.original_file));
  }
  return parsed;
}
