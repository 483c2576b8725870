/*
 * Compares the update files on the external card with the versions the device reports and, when
 * one may be installed, requests a restart. ServiceRenewFirmware drives it: the scan fills one
 * ExternalUpdateScan, the three file groups pass their candidates to UpdateExternalVersionScan,
 * and the two found flags then decide between restarting, asking about a downgrade and giving up.
 * Nothing is installed here; the outcome is the exit command and, for an accepted downgrade, a
 * registry value that has to be written first.
 */
#include "app/update/update_card.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/close_request.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/win_find.h"
#include "app/win32any/win_handles.h"
#include "platform/registry/registry.h"
#include "platform/wince/lasterror.h"
#include "sound/messages/playmsg.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

const char* const kCardFolder = "/External Card/";
constexpr unsigned kMaxWord = 65535;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls `visit` with the device path of every file (not folder) on the card matching `pattern`.
void forEachCardFile(const std::string& pattern, const std::function<void(const std::string& path, const char* name)>& visit)
{
  FindFileData entry{};
  HANDLE find = win_find_first_file_a((kCardFolder + pattern).c_str(), &entry);
  // A search that cannot start, for instance without a match, ends quietly, and the scan counts it
  // as no files.
  if (find == INVALID_HANDLE_VALUE) return;
  // The first search call has already filled `entry`, so the body runs before the search moves on.
  do {
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(kCardFolder + std::string(entry.name), entry.name);
  } while (win_find_next_file_a(find, &entry));
  win_find_close(find);
}

// Board and image version from an ".sb" image's name: three digits, "i", four digits, ".sb".
bool parseSbName(const char* name, uint16_t& board, uint16_t& version)
{
  const std::string text(name);
  // The length test comes first because it guards the indexing after it. "301i0125.sb" has 11
  // characters and gives board 301, version 125; the "i" must be lower case, the extension may be
  // in either case.
  if (text.size() != 11 || text[3] != 'i' || text[8] != '.' || lower(text[9]) != 's' || lower(text[10]) != 'b')
    return false;
  for (size_t i : {0, 1, 2, 4, 5, 6, 7}) {
    if (!isDigit(text[i])) return false;
  }
  // Three digits give at most 999 and four at most 9999, so both casts keep the value.
  board = static_cast<uint16_t>(std::stoul(text.substr(0, 3)));
  version = static_cast<uint16_t>(std::stoul(text.substr(4, 4)));
  return true;
}

}  // namespace

uint16_t update_image_file_board(uint16_t board)
{
  // Board 320 looks for files named for 301, while a number outside the list, such as 400, stays
  // 400.
  switch (board) {
  case 300:
  case 301:
  case 302:
  case 320:
  case 1302:
  case 3102:
    return 301;
  default:
    return board;
  }
}

bool ReadUpdateVersionWords(const char* path, uint16_t* first, uint16_t* second)
{
  const char* const function = "ReadUpdateVersionWords";
  HANDLE file = win_create_file_a(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    sdlog_error("%s: CreateFile(%s) failed: %lu", function, path, static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // The low byte comes first: 2D 01 7D 00 reads as 301 and 125.
  unsigned char bytes[4] = {};
  DWORD read = 0;
  const BOOL ok = win_read_file(file, bytes, sizeof bytes, &read);
  // Saved before the file is closed, so that the log shows the error of the read even if closing
  // sets another.
  const DWORD error = ok ? 0 : GetLastError();
  win_close_file(file);
  if (!ok || read < 2) {
    sdlog_error("%s: ReadFile(%s) failed: ok=%d bytes=%lu err=%lu", function, path, ok ? 1 : 0,
                static_cast<unsigned long>(read), static_cast<unsigned long>(error));
    return false;
  }
  // Leaves before either output is written, so the caller gets both words or neither.
  if (second != nullptr && read < 4) return false;
  *first = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  if (second != nullptr) *second = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  return true;
}

void UpdateExternalVersionScan(ExternalUpdateScan& result, uint16_t candidate, uint16_t current, const char* kind,
                               const char* path)
{
  const char* const function = "UpdateExternalVersionScan";
  if (candidate < current) {
    result.downgradeFound = true;
    // One maximum serves all kinds of file: candidates 110 and 115 below a current 120 leave 115.
    // ServiceRenewFirmware uses it for its log line only.
    if (candidate > result.bestDowngrade) result.bestDowngrade = candidate;
    sdlog_message("%s: %s downgrade candidate %u < current %u (%s)", function, kind, unsigned(candidate),
                  unsigned(current), path);
    return;
  }
  result.upgradeFound = true;
  sdlog_message("%s: %s candidate %u >= current %u (%s)", function, kind, unsigned(candidate), unsigned(current), path);
}

bool ScanExternalUpdateFiles(ExternalUpdateScan& result)
{
  const char* const function = "ScanExternalUpdateFiles";
  // Clears what an earlier scan left, and does so before the first return, so that a failed scan
  // reports no files found.
  result = ExternalUpdateScan{};
  char version[128] = {};
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  if (!bridge.userGetver(version, sizeof version)) {
    sdlog_error("%s: userGetver() failed", function);
    return false;
  }
  version[sizeof version - 1] = '\0';
  unsigned board = 0;
  unsigned image = 0;
  unsigned cab = 0;
  unsigned long long serial = 0;
  const int fields = std::sscanf(version, "%u.%u.%u.%llu", &board, &image, &cab, &serial);
  // The serial number may be missing, so "301.125.77" passes with three fields. The range test
  // protects the 16-bit casts below: 65536 would turn into 0.
  if (fields < 3 || board > kMaxWord || image > kMaxWord || cab > kMaxWord) {
    sdlog_error("%s: bad userGetver() string '%s'", function, version);
    return false;
  }

  uint16_t hardware = 0;
  // The cached hardware number goes first; the board field of the version string only stands in
  // when there is none.
  if (!cBoardCtl::getCachedHardware(&hardware, nullptr)) {
    hardware = static_cast<uint16_t>(board);
    sdlog_message("%s: userGetHardware failed, fallback to userGetver hard=%u", function, unsigned(hardware));
  }
  result.currentBoard = hardware;
  result.imageFileBoard = update_image_file_board(hardware);
  result.currentImage = static_cast<uint16_t>(image);
  result.currentCab = static_cast<uint16_t>(cab);
  sdlog_message("%s: current hard=%u image_file_hard=%u image=%u cab=%u", function, unsigned(result.currentBoard),
                unsigned(result.imageFileBoard), unsigned(result.currentImage), unsigned(result.currentCab));

  // Spoken once the versions are known, so that a failed read is followed by the caller's error
  // message alone.
  SayMessageOrSignal("MSGID_CHECK_UPDATES", true);

  forEachCardFile("ce_u????.ver", [&](const std::string& path, const char*) {
    uint16_t word = 0;
    // Only one word is needed, so a file of two bytes is long enough here.
    if (ReadUpdateVersionWords(path.c_str(), &word, nullptr))
      UpdateExternalVersionScan(result, word, result.currentCab, "CAB", path.c_str());
  });

  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%03ui????.bin", unsigned(result.imageFileBoard));
  forEachCardFile(pattern, [&](const std::string& path, const char*) {
    uint16_t fileBoard = 0;
    uint16_t fileImage = 0;
    if (!ReadUpdateVersionWords(path.c_str(), &fileBoard, &fileImage)) return;
    // The name only preselects the file; the board word inside it decides whether it counts.
    if (fileBoard == result.imageFileBoard) {
      UpdateExternalVersionScan(result, fileImage, result.currentImage, "image", path.c_str());
      return;
    }
    sdlog_message("%s: skip image for hard %u, expected image hard %u, current hard %u (%s)", function,
                  unsigned(fileBoard), unsigned(result.imageFileBoard), unsigned(result.currentBoard), path.c_str());
  });

  std::snprintf(pattern, sizeof pattern, "%03ui????.sb", unsigned(result.imageFileBoard));
  // These images are judged by name alone and are not opened, unlike the ".bin" files above.
  forEachCardFile(pattern, [&](const std::string& path, const char* name) {
    uint16_t fileBoard = 0;
    uint16_t fileImage = 0;
    if (!parseSbName(name, fileBoard, fileImage)) return;
    if (fileBoard == result.imageFileBoard) {
      UpdateExternalVersionScan(result, fileImage, result.currentImage, "image-sb", path.c_str());
      return;
    }
    sdlog_message("%s: skip image-sb for hard %u, expected image hard %u, current hard %u (%s)", function,
                  unsigned(fileBoard), unsigned(result.imageFileBoard), unsigned(result.currentBoard), path.c_str());
  });
  // True also when no file was found; the two found flags tell that case apart.
  return true;
}

bool SetUpdateDowngradeAllowedValue()
{
  const char* const function = "SetUpdateDowngradeAllowedValue";
  HKEY key = nullptr;
  // Opens the key when it exists and creates it otherwise, so a second accepted downgrade works
  // the same way.
  const LONG created = RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\Update", 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (created != ERROR_SUCCESS) {
    sdlog_error("%s: RegCreateKeyEx(HKLM\\SOFTWARE\\VOCAMOR\\Update) failed: %ld", function, long(created));
    return false;
  }
  const DWORD allow = 1;
  const LONG set = RegSetValueEx(key, L"AllowDowngrade", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&allow),
                                 sizeof allow);
  if (set != ERROR_SUCCESS) {
    sdlog_error("%s: RegSetValueEx(AllowDowngrade=%lu) failed: %ld", function, static_cast<unsigned long>(allow),
                long(set));
  } else {
    // Registry writes may reach storage late; the flush forces this one out before the restart.
    // Its own result does not change what is returned.
    RegFlushKey(key);
    sdlog_message("%s: update downgrade flag set to %lu", function, static_cast<unsigned long>(allow));
  }
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

int ServiceRenewFirmware()
{
  const char* const function = "ServiceRenewFirmware";
  ExternalUpdateScan scan;
  if (!ScanExternalUpdateFiles(scan)) {
    SayMessageOrSignal("MSGID_UNKNOWN_ERROR", true);
    return 1;
  }
  // One upgrade of any kind settles the matter: older files beside it raise no question and set no
  // registry value.
  if (!scan.upgradeFound) {
    if (!scan.downgradeFound) {
      sdlog_message("%s: no suitable update files found on external card", function);
      SayMessageOrSignal("MSGID_UPDATE_NOT_FOUND", true);
      return 1;
    }
    sdlog_message("%s: only downgrade files found, best version=%u", function, unsigned(scan.bestDowngrade));
    // A refusal returns before the registry is touched.
    if (!AskConfirmWillBe("MSGID_UPDATE_FIRWARE_DOWNGRADE")) return 1;
    // Without the recorded consent no restart is requested, since the installer would not learn
    // that the downgrade was accepted.
    if (!SetUpdateDowngradeAllowedValue()) {
      SayMessageOrSignal("MSGID_UNKNOWN_ERROR", true);
      return 1;
    }
  }
  SayMessageOrSignal("MSGID_REBOOT_SCHEDULED", true);
  // The reboot request and "startup.exe" come from the program's own shutdown, which stops
  // the bridge, the tick and the speech threads first; ending the process from inside a menu
  // would leave them running into its end.
  sdlog_message("%s: restart through startup.exe requested", function);
  // Set last, so that the failing paths above leave the exit command alone; the 0 then makes
  // UpdateFirmwareAction close the menu.
  eCloseAppCmd = eCloseAppCmdStartup;
  return 0;
}
