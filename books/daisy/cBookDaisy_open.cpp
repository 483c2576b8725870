// Opening a DAISY book: its navigation file is loaded when it still belongs to the entry file,
// and converted from the book's own navigation otherwise.
#include "books/daisy/cBookDaisy.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/utils/guid.h"
#include "app/win32any/file_digest.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "storage/win32any/path_utils.h"
#include "txtextract/txtextract.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

namespace {

constexpr const char* kNavFolder = "~DAISY~";
constexpr int kErrorTextBytes = 1024;
constexpr int kKeyStop = 3;
constexpr int kKeyEvent = 4;
constexpr int kKeyLeft = 8;
constexpr int kKeyRight = 9;

// The book's identifier: the digest of the whole entry file, so that touching the file keeps it.
bool entryGuid(const std::string& entryPath, std::string& guid)
{
  uint8_t digest[16];
  if (CalculateFileMD5(entryPath.c_str(), digest, -1) < 1) return false;
  std::array<uint8_t, 16> record{};
  std::memcpy(record.data(), digest, record.size());
  guid = guid_to_hex32(record);
  return true;
}

// Whether a conversion's error text is a library's exception report: for the log, not for
// the reader's ears.
bool isExceptionText(const char* errorText)
{
  static const char kException[] = "\xC8\xF1\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5";  // "Исключение", Windows-1251
  return std::strncmp(errorText, kException, sizeof(kException) - 1) == 0;
}

// Whether a write into a folder failed for want of room: the error when it is still there, else
// the room left on the folder's card (the file layer's own report may have replaced the error).
bool cardFullAt(const std::string& folder)
{
  constexpr DWORD kWin32DiskFull = 112;
  constexpr uint64_t kFullBelowBytes = 64u << 10;
  if (errno == ENOSPC || GetLastError() == kWin32DiskFull) return true;
  std::string host;
  struct statvfs info {};
  if (!io_host_path(folder, host) || ::statvfs(host.c_str(), &info) != 0) return false;
  return uint64_t{info.f_bavail} * info.f_frsize < kFullBelowBytes;
}

}  // namespace

bool cBookDaisy::_tryOpenNavfile(const std::string& entryPath, const std::string& paramsPath,
                                 const std::string& navPath)
{
  clearBook();
  if (daisy_params_read(paramsPath, params_) != 1) return false;
  FileStatInfo entry{};
  if (file_stat(entryPath.c_str(), &entry, eIoReportQuietMissing, false) != 1) return false;
  const auto entrySize = static_cast<uint32_t>(entry.size);
  if (entry.lastWriteTime != params_.sourceWriteTime || entrySize != params_.sourceSize) {
    params_.sourceWriteTime = entry.lastWriteTime;
    params_.sourceSize = entrySize;
    return false;
  }
  if (daisy_nav_read(navPath, _daisyHeader, m_pAudioFragments, navTexts_) != eDaisyNavOk) {
    clearBook();
    return false;
  }
  if (!daisy_nav_audio_within(m_pAudioFragments, path_parent(entryPath))) {
    sdlog_error("%s: navigation file '%s' names audio outside the book", __func__, navPath.c_str());
    clearBook();
    return false;
  }
  if (!entryGuid(entryPath, _guid)) {
    clearBook();
    return false;
  }
  navSource_ = entryPath;
  spellHeadings_ = cSettingsRuntime::getInstance(true)->getInt("spell_daisy_headings", 0) >= 1;
  buildPassByMask();
  return true;
}

int cBookDaisy::_openNavfile(const std::string& entryPath)
{
  clearBook();
  const std::string navFolder = path_parent(entryPath) + "/" + kNavFolder;
  const std::string navPath = navFolder + "/" + path_change_extension(path_file_name(entryPath), ".b2");
  const std::string paramsPath = path_change_extension(navPath, ".pr2");
  if (_tryOpenNavfile(entryPath, paramsPath, navPath)) return bookOpened(entryPath);

  clearBook();
  errno = 0;
  const int made = create_dir_tree_a(navFolder.c_str(), false, eIoReportAll, true);
  if (made != 1) return cardFullAt(path_parent(entryPath)) ? sayCardFull(entryPath, true) : made;
  if (!IsReplacedBySignal("MSGID_PREPARE")) say_plain("MSGID_PREPARE", 1);
  if (delete_file_a(navPath.c_str(), eIoReportQuietMissing, false) != 1) {
    sdlog_error("%s: IO error: could not delete old navigation file '%s'", __func__, navPath.c_str());
    return -1;
  }
  char errorText[kErrorTextBytes] = {};
  errno = 0;
  const bool converted = ConvertDaisy2BIN(entryPath.c_str(), navPath.c_str(), errorText, kErrorTextBytes);
  const bool cardFull = errno == ENOSPC;
  daisy_release_freed_memory();
  if (!converted) return conversionFailed(entryPath, errorText, cardFull);

  FileStatInfo entry{};
  uint64_t navSize = 0;
  if (file_stat(entryPath.c_str(), &entry, eIoReportQuietMissing, false) != 1 ||
      get_file_size64(navPath, &navSize, eIoReportQuietMissing, false) != 1) {
    sdlog_error("%s: could not open navigation file '%s'", __func__, navPath.c_str());
    return -1;
  }
  params_.sourceWriteTime = entry.lastWriteTime;
  params_.sourceSize = static_cast<uint32_t>(entry.size);
  params_.navSize = static_cast<uint32_t>(navSize);
  errno = 0;
  if (!daisy_params_write(paramsPath, params_)) {
    if (!cardFullAt(navFolder)) return -1;
    // The navigation file is no use without its parameters: the room goes back to the card.
    delete_file_a(paramsPath.c_str(), eIoReportQuietMissing, false);
    delete_file_a(navPath.c_str(), eIoReportQuietMissing, false);
    return sayCardFull(entryPath);
  }
  SayMessageOrSignal("MSGID_DONE", true);
  return _tryOpenNavfile(entryPath, paramsPath, navPath) ? bookOpened(entryPath) : -1;
}

int cBookDaisy::bookOpened(const std::string& entryPath)
{
  if (!m_pAudioFragments.empty()) return 1;
  // A text-only book converts to no clip: there is nothing to play, which is no missing book.
  sdlog_warning("%s: '%s' has no audio", __func__, entryPath.c_str());
  clearBook();
  SayMessageOrSignal("MSGID_DAISY_NO_AUDIO", false);
  AloudFileName(spokenPath(entryPath, 1), 0);
  return 0;
}

int cBookDaisy::conversionFailed(const std::string& entryPath, const char* errorText, bool cardFull)
{
  if (errorText[0] != '\0') sdlog_error("%s: '%s': %s", __func__, entryPath.c_str(), errorText);
  // An exception's text is the library's, not a sentence for the reader: logged only.
  if (errorText[0] != '\0' && !isExceptionText(errorText)) SayTextCp1251(errorText);
  const int key = kbd_peek_key(0, false);
  if (key == kKeyStop || key == kKeyEvent) {
    kbd_get_key_nowait(0, false);
    AloudCancelled();
    return 0;
  }
  if ((key == kKeyLeft || key == kKeyRight) && nav_mode_) {
    AloudCancelled();
    return 0;
  }
  if (key != 0 && key != kKeyLeft && key != kKeyRight) return -1;
  if (cardFull) return sayCardFull(entryPath);
  // Said as what it is, the book stays where the reader finds it: not "no books".
  say_plain("MSGID_CONVERSION_ERROR", 0);
  AloudFileName(spokenPath(entryPath, 1), 0);
  return 0;
}

int cBookDaisy::sayCardFull(const std::string& entryPath, bool saidByWrite)
{
  // The book is there and the mode stays, in navigation: room can be made and Play tried again.
  if (!saidByWrite) SayMessageOrSignal("MSGID_LOW_CARD_SPACE", false);
  say_plain("MSGID_CONVERSION_ERROR", 0);
  AloudFileName(spokenPath(entryPath, 1), 0);
  return 0;
}
