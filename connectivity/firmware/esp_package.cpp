/*
 * Judges whether a firmware package on disk is usable and whether the Wi-Fi module needs it. One
 * EspFirmwareUpdateInfo carries the whole run: the package half resets it, loads the manifest and
 * fills the four image entries, then the module half adds the versions from the module and the
 * registry, decides on the update and sets the closing error text. The module half reads what the
 * package half left in the struct, so the two cannot be swapped. Logging comes last and changes
 * nothing in it.
 */
#include "connectivity/firmware/esp_package.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/utils/md5.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "boardctl/boardctl/boardctl.h"
#include "connectivity/firmware/esp_manifest.h"
#include "connectivity/firmware/esp_registry.h"
#include "platform/wince/lasterror.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cwctype>
#include <vector>

namespace {

constexpr size_t kMd5BlockBytes = 65536;
constexpr int kChipErrorBytes = 256;

// Owns a file handle so that the early returns of the MD5 reader still close it;
// INVALID_HANDLE_VALUE means nothing is open. Do not copy it, since both copies would close the
// same handle.
struct cHostFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~cHostFile()
  {
    if (handle != INVALID_HANDLE_VALUE) win_close_file(handle);
  }
};

// The result is a temporary: shown(x).c_str() is good until the end of the statement, so pass it
// straight to the log call and do not keep the pointer.
std::string shown(const std::wstring& text) { return cu_unicode_to_cp1251(text); }

bool isAbsoluteName(std::wstring_view name)
{
  if (!name.empty() && (name.front() == L'\\' || name.front() == L'/')) return true;
  // A drive prefix counts even with no slash behind it, so "C:boot.bin" is absolute.
  return name.size() >= 3 && name[1] == L':';
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& name)
{
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L'\\' + name;
}

// A manifest may spell its sum in capitals while the computed one has small letters, so case must
// not matter.
bool sameMd5(std::wstring_view a, std::wstring_view b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

bool pathExists(const std::wstring& path)
{
  std::string hostPath;
  HostStat stat{};
  return io_host_path_w(path, hostPath) && io_stat_host(hostPath, true, stat);
}

// The sentence that names a broken image by the package's standard file name.
void appendBrokenImages(const EspFirmwareUpdateInfo& info)
{
  const struct {
    const EspFirmwareFileEntry* entry;
    const char* sentence;
  } images[] = {
      {&info.boot, "В обновлении файл бут 1 точка 6 точка бин неисправный."},
      {&info.user1, "В обновлении файл юзер 1 точка 4096 точка нью точка 4 точка бин неисправный."},
      {&info.init, "В обновлении файл е эс пэ инит дата дефаулт точка бин неисправный."},
      {&info.blank, "В обновлении файл бланк точка бин неисправный."},
  };
  cComplexPhrase phrase(ePhraseKeyStandard);
  bool any = false;
  for (const auto& image : images) {
    // md5Valid stays false for every kind of failure, so an image the manifest leaves out, a
    // missing file and a wrong sum are all spoken alike.
    if (image.entry->md5Valid) continue;
    phrase.appendText(image.sentence);
    any = true;
  }
  if (any) phrase.flush(eSoundProfileNarrator);
}

void logFile(const char* tag, const EspFirmwareFileEntry& entry)
{
  sdlog_message("wifi_fw_update file %s: name=%s path=%s exists=%u md5Valid=%u manifestMd5=%s actualMd5=%s", tag,
                shown(entry.name).c_str(), shown(entry.path).c_str(), entry.exists ? 1u : 0u, entry.md5Valid ? 1u : 0u,
                shown(entry.manifestMd5).c_str(), shown(entry.actualMd5).c_str());
}

}  // namespace

// Compares whole components, split at either slash: "sub/../../x.bin" is refused at its second
// component, while "..boot.bin" passes because it merely begins with dots. An empty name passes
// too, so the caller has to refuse that itself.
bool EspIsConfinedName(std::wstring_view name)
{
  if (isAbsoluteName(name)) return false;
  size_t start = 0;
  // With <= a name ending in a slash gets one more round with an empty component; substr accepts a
  // start equal to the size.
  while (start <= name.size()) {
    const size_t end = name.find_first_of(L"\\/", start);
    const std::wstring_view component = name.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (component == L"..") return false;
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  return true;
}

// Feeds the file to the hash block by block, so its size does not matter for memory. The output is
// emptied first and filled after the last block, so a failed read leaves no partial sum. An empty
// file succeeds with the MD5 of zero bytes.
bool EspMd5FileHex(const std::wstring& path, std::wstring& out)
{
  static constexpr const char* kFunction = "EspMd5FileHex";
  out.clear();
  std::string hostPath;
  cHostFile file;
  if (io_host_path_w(path, hostPath)) {
    file.handle = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
  if (file.handle == INVALID_HANDLE_VALUE) {
    sdlog_error("%s: CreateFile(%s) failed: %lu", kFunction, shown(path).c_str(),
                static_cast<unsigned long>(GetLastError()));
    return false;
  }
  Md5Context context;
  md5_init(context);
  std::vector<char> block(kMd5BlockBytes);
  for (;;) {
    DWORD got = 0;
    if (!win_read_file(file.handle, block.data(), static_cast<DWORD>(block.size()), &got)) {
      sdlog_error("%s: ReadFile(%s) failed: %lu", kFunction, shown(path).c_str(),
                  static_cast<unsigned long>(GetLastError()));
      return false;
    }
    // A successful read of zero bytes marks the end of the file. Shorter blocks before it are
    // hashed by their real length, not by the buffer's.
    if (got == 0) break;
    md5_update(context, block.data(), got);
  }
  Md5Digest digest{};
  md5_final(digest, context);
  const std::string hex = md5_digest_hex(digest);
  out.assign(hex.begin(), hex.end());
  return true;
}

// Goes from the cheap checks to the costly one and stops at the first failure, leaving the entry
// filled as far as it got. The log can then tell a missing file (exists=0) from a wrong sum
// (exists=1 with both sums shown).
bool EspCheckFirmwareFile(const EspFirmwareUpdateInfo& info, const std::wstring& name, const std::wstring& manifestMd5,
                          EspFirmwareFileEntry& entry)
{
  entry = EspFirmwareFileEntry{};
  entry.name = name;
  // An absolute name is kept as written so that the log shows it; the confinement test below
  // refuses it before the disk is touched.
  entry.path = isAbsoluteName(name) ? name : joinPath(info.root, name);
  entry.manifestMd5 = manifestMd5;
  if (name.empty() || !EspIsMd5Text(manifestMd5)) return false;
  // What the module is flashed with must come from the package itself.
  if (!EspIsConfinedName(name)) {
    sdlog_error("%s: image name outside the package folder: %s", "EspCheckFirmwareFile", shown(name).c_str());
    return false;
  }
  if (!pathExists(entry.path)) return false;
  entry.exists = true;
  if (!EspMd5FileHex(entry.path, entry.actualMd5)) return false;
  entry.md5Valid = sameMd5(entry.manifestMd5, entry.actualMd5);
  return entry.md5Valid;
}

// The number is stored through the pointer even when the answer is false, so callers must go by
// the return value and not by a nonzero version.
bool EspGetChipFirmwareVersion(uint32_t* version, std::string& error, bool live)
{
  error.clear();
  if (version == nullptr) {
    error = "outVersion is NULL";
    return false;
  }
  int value = 0;
  int flags = 0;
  char text[kChipErrorBytes] = {};
  const int given = wifi_GetEsp8266FirmwareVersion(&value, &flags, text, sizeof text, live ? 1 : 0);
  *version = static_cast<uint32_t>(value);
  // The library's success alone is not enough, the number must also be in range. A negative one
  // fails as well: -1 becomes 0xFFFFFFFF, far above 0xFFFE.
  if (given != 0 && EspIsValidVersion(*version)) return true;
  error = text[0] != '\0' ? text : "wifi_GetEsp8266FirmwareVersion returned invalid version";
  return false;
}

// Same contract as EspGetChipFirmwareVersion, including the number stored on failure.
bool EspGetRegisteredChipVersion(uint32_t* version, std::string& error)
{
  error.clear();
  if (version == nullptr) {
    error = "outVersion is NULL";
    return false;
  }
  int value = 0;
  int flags = 0;
  char text[kChipErrorBytes] = {};
  const int given = wifi_reg_from_chip_ver(&value, &flags, text, sizeof text);
  *version = static_cast<uint32_t>(value);
  if (given != 0 && EspIsValidVersion(*version)) return true;
  error = text[0] != '\0' ? text : "wifi_reg_from_chip_ver returned invalid version";
  return false;
}

bool EspUpdateRequired(const EspFirmwareUpdateInfo& info)
{
  if (!info.manifestValid) return false;
  // Any difference counts, also an older package: version 5 against a module running 7 asks for a
  // flash. The registry state, ForceUpdate included, has no say once the module has answered.
  if (info.chipValid) return info.chipVersion != info.manifestVersion;
  // Without the module's word, only a registry that confirms a completed flash of this very
  // package spares the update.
  const bool confirmed = info.registryValid && info.targetValid && info.forceValid && info.flashValid &&
                         info.manifestVersion == info.registryVersion && info.manifestVersion == info.targetVersion &&
                         info.forceValue == 0 && info.flashState == 2;
  // For package 1234 the update is spared when CurrentVersion and TargetVersion are both 1234,
  // ForceUpdate is 0 and FlashState is 2. A single missing value is enough to require the flash.
  return !confirmed;
}

// A true result means the manifest was read, not that the package is good; manifestValid and
// filesValid tell that. Neither pointer may be null or point into info, which is wiped before they
// are read.
bool EspCheckPackageFromRoot(EspFirmwareUpdateInfo& info, const wchar_t* root, const wchar_t* manifestName)
{
  info = EspFirmwareUpdateInfo{};
  info.root = root;
  info.manifestPath = joinPath(info.root, manifestName);
  EspFirmwareManifest manifest;
  if (!EspLoadManifest(info.manifestPath, manifest, info.error)) return false;

  info.manifestVersion = manifest.version;
  info.manifestValid = manifest.versionValid && EspIsValidVersion(manifest.version) && !manifest.boot.empty() &&
                       !manifest.user1.empty() && !manifest.init.empty() && !manifest.blank.empty() &&
                       EspIsMd5Text(manifest.bootMd5) && EspIsMd5Text(manifest.user1Md5) &&
                       EspIsMd5Text(manifest.initMd5) && EspIsMd5Text(manifest.blankMd5);

  // Each result gets its own variable so that no check is skipped after a failure. All four
  // entries are then filled for the spoken report and the log.
  const bool bootOk = EspCheckFirmwareFile(info, manifest.boot, manifest.bootMd5, info.boot);
  const bool user1Ok = EspCheckFirmwareFile(info, manifest.user1, manifest.user1Md5, info.user1);
  const bool initOk = EspCheckFirmwareFile(info, manifest.init, manifest.initMd5, info.init);
  const bool blankOk = EspCheckFirmwareFile(info, manifest.blank, manifest.blankMd5, info.blank);
  info.filesValid = bootOk && user1Ok && initOk && blankOk;
  if (!info.filesValid) appendBrokenImages(info);
  return true;
}

// Expects info as EspCheckPackageFromRoot left it. The return value speaks of the package alone: a
// silent module does not make it false, and updateRequired can be true beside broken images, so a
// caller must look at both.
bool EspCheckModule(EspFirmwareUpdateInfo& info, bool live)
{
  info.chipValid = EspGetChipFirmwareVersion(&info.chipVersion, info.chipError, live);
  // Stored before the registry is read below, so registryVersion then equals the module's answer.
  // Without an answer the value kept from earlier stays and is what gets read. A failed write is
  // logged and does not stop the check.
  if (info.chipValid && !EspSetRegDword(kEspFirmwareKey, L"CurrentVersion", info.chipVersion)) {
    sdlog_error("%s: failed to cache live chip firmware version %lu", "EspGetFirmwareUpdateInfoFromRoot",
                static_cast<unsigned long>(info.chipVersion));
  }

  // This value is also range-checked because it can stand in for the module's version; for the
  // others, being readable is enough.
  info.registryValid = EspGetRegDword(kEspFirmwareKey, L"CurrentVersion", info.registryVersion) &&
                       EspIsValidVersion(info.registryVersion);
  info.driverValid = EspGetRegDword(kEspDriverKey, L"CurrentVersion", info.driverVersion);
  info.targetValid = EspGetRegDword(kEspFirmwareKey, L"TargetVersion", info.targetVersion);
  info.forceValid = EspGetRegDword(kEspFirmwareKey, L"ForceUpdate", info.forceValue);
  info.flashValid = EspGetRegDword(kEspFirmwareKey, L"FlashState", info.flashState);

  info.updateRequired = EspUpdateRequired(info);

  // The manifest's fault takes precedence over the images'. With both valid, the error stays empty
  // from the reset.
  if (!info.manifestValid) {
    info.error = "manifest is incomplete or invalid";
  } else if (!info.filesValid) {
    info.error = "firmware file check failed";
  }
  return info.manifestValid && info.filesValid;
}

bool EspGetFirmwareUpdateInfoFromRoot(EspFirmwareUpdateInfo& info, const wchar_t* root, const wchar_t* manifestName,
                                      bool live)
{
  // An unreadable manifest ends the check here: the module is not asked and the loader's error
  // text stays.
  return EspCheckPackageFromRoot(info, root, manifestName) && EspCheckModule(info, live);
}

void EspLogUpdateInfo(const EspFirmwareUpdateInfo& info, const char* tag)
{
  sdlog_message("wifi_fw_update %s: manifestPath=%s manifestValid=%u filesValid=%u updateRequired=%u error=%s", tag,
                shown(info.manifestPath).c_str(), info.manifestValid ? 1u : 0u, info.filesValid ? 1u : 0u,
                info.updateRequired ? 1u : 0u, info.error.c_str());
  // Each value is printed beside its valid flag, because a 0 alone could mean either a stored zero
  // or nothing read.
  sdlog_message("wifi_fw_update %s: manifestVersion=%lu chip current valid=%u value=%lu registry current valid=%u "
                "value=%lu target valid=%u value=%lu force valid=%u value=%lu flash valid=%u value=%lu driver valid=%u "
                "value=%lu",
                tag, static_cast<unsigned long>(info.manifestVersion), info.chipValid ? 1u : 0u,
                static_cast<unsigned long>(info.chipVersion), info.registryValid ? 1u : 0u,
                static_cast<unsigned long>(info.registryVersion), info.targetValid ? 1u : 0u,
                static_cast<unsigned long>(info.targetVersion), info.forceValid ? 1u : 0u,
                static_cast<unsigned long>(info.forceValue), info.flashValid ? 1u : 0u,
                static_cast<unsigned long>(info.flashState), info.driverValid ? 1u : 0u,
                static_cast<unsigned long>(info.driverVersion));
  if (!info.chipValid && !info.chipError.empty()) {
    sdlog_message("wifi_fw_update %s: chip current error=%s", tag, info.chipError.c_str());
  }
  logFile("boot", info.boot);
  logFile("user1", info.user1);
  logFile("init", info.init);
  logFile("blank", info.blank);
}
