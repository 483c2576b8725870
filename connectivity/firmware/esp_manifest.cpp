/*
 * Turns a firmware manifest, a text of key=value lines, into an EspFirmwareManifest.
 * EspLoadManifest reads the whole file within a size limit and passes the bytes to
 * EspParseManifest, which splits them into lines; each line goes through applyLine, where the key
 * is normalized and matched to a field. Both entry points clear the manifest first. Lines that are
 * not understood are skipped without an error, so a successful load only means that the file was
 * read, and the caller still has to check versionValid and the values.
 */
#include "connectivity/firmware/esp_manifest.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/lasterror.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The carriage return is included because lines are split at '\n' alone, and files with CRLF ends
// would otherwise keep it in every value.
constexpr std::string_view kBlanks = " \t\r\n";
// Notepad and other editors put it before the first key.
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

// The result points into the caller's text and is valid only as long as that is. Text of blanks
// alone gives an empty view.
std::string_view trim(std::string_view text)
{
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Leading decimal digits; values beyond 32 bits saturate (and are then no valid version).
bool parseVersion(std::string_view text, uint32_t& version)
{
  uint64_t value = 0;
  size_t digits = 0;
  for (const char c : text) {
    // Stops at the first other character, so "12b" gives 12, while "v5" has no leading digit and
    // returns false with version 0.
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Clamping after each digit keeps the next multiplication far below 64 bits, however long the
    // number is.
    if (value > std::numeric_limits<uint32_t>::max()) value = std::numeric_limits<uint32_t>::max();
    ++digits;
  }
  version = static_cast<uint32_t>(value);
  return digits > 0;
}

void applyLine(std::string_view line, EspFirmwareManifest& manifest)
{
  // Text ends at a NUL, as the code-page conversion of the values would end it.
  line = trim(line.substr(0, line.find('\0')));
  if (line.empty() || line.front() == '#' || line.front() == ';') return;
  // Only the first '=' separates, so a value may contain more of them.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string key = EspManifestKey(trim(line.substr(0, equals)));
  const std::string_view value = trim(line.substr(equals + 1));
  if (key == "version") {
    // The last version line decides: one without digits makes the version invalid even after a
    // good one.
    manifest.versionValid = parseVersion(value, manifest.version);
    return;
  }
  struct sField {
    const char* key;
    std::wstring EspFirmwareManifest::*member;
  };
  // Keys here must be written as EspManifestKey returns them, in lower case and without
  // separators, or they will not match.
  static constexpr sField kFields[] = {
      {"boot", &EspFirmwareManifest::boot},         {"user1", &EspFirmwareManifest::user1},
      {"init", &EspFirmwareManifest::init},         {"blank", &EspFirmwareManifest::blank},
      {"bootmd5", &EspFirmwareManifest::bootMd5},   {"user1md5", &EspFirmwareManifest::user1Md5},
      {"initmd5", &EspFirmwareManifest::initMd5},   {"blankmd5", &EspFirmwareManifest::blankMd5},
  };
  for (const sField& field : kFields) {
    if (key == field.key) {
      // A repeated key overwrites the earlier value, and an empty value clears it.
      manifest.*field.member = cu_cp1251_to_unicode(value);
      return;
    }
  }
}

// Owns the file handle, so every early return of EspLoadManifest closes it.
struct cHostFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~cHostFile()
  {
    if (handle != INVALID_HANDLE_VALUE) win_close_file(handle);
  }
};

}  // namespace

std::string EspManifestKey(std::string_view key)
{
  std::string out;
  for (const char c : key) {
    // Separators are dropped and ASCII capitals lowered, so "User1_MD5", "user1-md5" and "USER1
    // MD5" all become "user1md5". Other bytes pass unchanged, whatever the locale.
    if (c == '_' || c == '-' || c == ' ' || c == '\t') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

void EspParseManifest(std::string_view text, EspFirmwareManifest& manifest)
{
  manifest = EspFirmwareManifest{};
  // Left in place, the signature would become part of the first key, which would then match no
  // field.
  if (text.substr(0, kUtf8Signature.size()) == kUtf8Signature) text.remove_prefix(kUtf8Signature.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    applyLine(text.substr(0, end), manifest);
    // The last line may lack its newline. substr() has then already taken the rest, and adding 1
    // to npos would wrap to 0 and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool EspIsMd5Text(std::wstring_view text)
{
  // An MD5 digest is 16 bytes, hence 32 hex digits. Both letter cases pass, so this does not make
  // two texts directly comparable.
  if (text.size() != 32) return false;
  for (const wchar_t c : text) {
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (!hex) return false;
  }
  return true;
}

bool EspLoadManifest(const std::wstring& path, EspFirmwareManifest& manifest, std::string& error)
{
  static constexpr const char* kFunction = "EspLoadManifest";
  manifest = EspFirmwareManifest{};
  const std::string shown = cu_unicode_to_cp1251(path);
  std::string hostPath;
  cHostFile file;
  // A path with no host form leaves the handle invalid and ends in the same open error below.
  if (io_host_path_w(path, hostPath)) {
    file.handle = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
  if (file.handle == INVALID_HANDLE_VALUE) {
    error = "manifest open failed";
    sdlog_error("%s: CreateFile(%s) failed: %lu", kFunction, shown.c_str(), static_cast<unsigned long>(GetLastError()));
    return false;
  }
  uint64_t size = 0;
  // Seeking to the end yields the size, and the file must be rewound or the read would start at
  // its end. A failed seek is also reported as an empty manifest.
  if (!win_seek_file(file.handle, 0, FILE_END, &size) || size == 0 || !win_seek_file(file.handle, 0, FILE_BEGIN, nullptr)) {
    error = "manifest is empty";
    sdlog_error("%s: manifest is empty: %s", kFunction, shown.c_str());
    return false;
  }
  // A manifest is a few hundred bytes; anything past this is no manifest of ours.
  constexpr uint64_t kMaxManifestBytes = 1u << 20;
  // The buffer is capped before the size is judged, so a huge file costs at most 1 MiB before the
  // next check refuses it. Exactly 1048576 bytes are still accepted.
  std::vector<char> data(static_cast<size_t>(std::min(size, kMaxManifestBytes)));
  DWORD got = 0;
  // A short read counts as a failure, so a truncated manifest is not parsed.
  if (size > kMaxManifestBytes || !win_read_file(file.handle, data.data(), static_cast<DWORD>(data.size()), &got) ||
      got != data.size()) {
    error = "manifest read failed";
    sdlog_error("%s: ReadFile(%s) failed: %lu", kFunction, shown.c_str(), static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // The length is passed explicitly because the buffer has no terminator.
  EspParseManifest(std::string_view(data.data(), data.size()), manifest);
  return true;
}
