// Installing a voice package at start-up. The installed voice is removed only once the
// package is known to open and its whole entry list reads, so a damaged package on the card
// leaves the working voice in place.
#include "sound/voice/voice_install.h"
#include "sound/voice/voice_paths.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "app/win32any/win_handles.h"
#include "app/zip/zip_access.h"
#include "app/zip/zip_names.h"
#include "platform/wince/lasterror.h"
#include "sound/waits/cWaitSound.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <cstdint>
#include <cwchar>
#include <memory>

namespace {

using namespace voice_paths;

constexpr const char* kFunction = "update_babile";
constexpr size_t kMarkerBytes = 8;
constexpr size_t kMaxPathUnits = 259;

// The package size that the marker records; 0 when it cannot be read whole.
uint64_t readMarker()
{
  const HANDLE file = win_create_file_a(kMarker, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char bytes[kMarkerBytes] = {};
  DWORD read = 0;
  const BOOL ok = win_read_file(file, bytes, kMarkerBytes, &read);
  win_close_file(file);
  if (!ok || read != kMarkerBytes) return 0;
  uint64_t size = 0;
  for (size_t i = kMarkerBytes; i > 0; --i) size = (size << 8) | bytes[i - 1];
  return size;
}

// Creates the marker anew with the package size; false when it cannot be created.
bool writeMarker(uint64_t size)
{
  const HANDLE file = win_create_file_a(kMarker, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    io_report_win32_error(kMarker, eIoReportSilent, nullptr, "CreateFileA", true);
    return false;
  }
  unsigned char bytes[kMarkerBytes];
  for (size_t i = 0; i < kMarkerBytes; ++i) bytes[i] = static_cast<unsigned char>(size >> (8 * i));
  DWORD written = 0;
  if (!win_write_file(file, bytes, kMarkerBytes, &written)) {
    io_report_win32_error(kMarker, eIoReportSilent, nullptr, "WriteFile", true);
  }
  win_close_file(file);
  return true;
}

// Deletes a file, a read-only one after clearing its attributes; a missing one counts as gone.
bool forceDeleteFile(const char* path)
{
  if (win_delete_file_a(path)) return true;
  const DWORD error = GetLastError();
  if (io_error_is_missing(error)) return true;
  if (error == ERROR_ACCESS_DENIED && win_set_normal_attributes_a(path) && win_delete_file_a(path)) return true;
  io_report_win32_error(path, eIoReportQuietMissing, nullptr, "DeleteFileA", true);
  return false;
}

// Without a package, an earlier installation (a valid marker) still gets its registration.
void registerFromMarker()
{
  FileStatInfo marker{};
  if (file_stat(kMarker, &marker, eIoReportSilent, false) != 1 || marker.size == 0) {
    sdlog_error("%s: get_file_size64(info_fn) <= 0", kFunction);
    return;
  }
  if (marker.size != kMarkerBytes) {
    sdlog_error("%s: info_size != 8", kFunction);
    return;
  }
  register_babile();
}

// Opens the package and reads every entry of its list, checking that each name can be
// written below the voices folder. The open handle, or null with the result that refused it.
ZipHandle* openReadablePackage(uint32_t& result)
{
  ZipHandle* archive = ZipHandleOpen(kPackageW);
  if (archive == nullptr) {
    result = zip_last_result();
    return nullptr;
  }
  ZipEntry entry;
  result = GetZipItem(archive, -1, &entry);
  const int count = entry.index;
  const size_t baseUnits = std::wcslen(kVoicesFolderW);
  for (int index = 0; result == ZIP_OK && index < count; ++index) {
    result = GetZipItem(archive, index, &entry);
    if (result == ZIP_OK && (!zip_target_confined(entry.name) || baseUnits + std::wcslen(entry.name) > kMaxPathUnits)) {
      result = ZIP_ERR_OPEN;
    }
  }
  if (result == ZIP_OK) return archive;
  ZipHandleClose(archive);
  return nullptr;
}

void removeInstalledVoice()
{
  if (forceDeleteFile(kMarker)) {
    sdlog_message("%s: force_delete_file(%s) succeeded", kFunction, kMarker);
  } else {
    sdlog_error("%s: force_delete_file(%s) FAILED!", kFunction, kMarker);
  }
  if (!is_directory_a(kVoiceFolder, eIoReportQuietMissing, false)) return;
  cRecursiveDelete del(true);
  if (del.Delete(kVoiceFolder, true, eIoReportQuietMissing)) {
    sdlog_message("%s: del.Delete(%s) succeeded", kFunction, kVoiceFolder);
  } else {
    sdlog_error("%s: del.Delete(%s) FAILED!", kFunction, kVoiceFolder);
  }
}

uint32_t extractPackage(ZipHandle* archive)
{
  std::unique_ptr<cWaitSound> wait;
  MakeWaitSound(wait, kWaitSound, true);
  const uint32_t result = zip_extract_all(archive, kVoicesFolderW, kFunction);
  ZipHandleClose(archive);
  DeleteWaitSound(wait);
  return result;
}

}  // namespace

void update_babile()
{
  FileStatInfo package{};
  // An empty file is no package, as a missing one.
  if (file_stat(kPackage, &package, eIoReportSilent, false) != 1 || (package.mode & IO_MODE_FOLDER) != 0 ||
      package.size == 0) {
    registerFromMarker();
    return;
  }
  sdlog_message("%s: get_file_size64(sapvox_zip_file) > 0", kFunction);
  if (readMarker() == package.size) {
    if (babile_package_ver(kPackage) == babile_installed_ver()) {
      sdlog_message("%s: zip_ver == current_ver, invoke register_babile();", kFunction);
      register_babile();
      return;
    }
    sdlog_message("%s: zip_ver != current_ver", kFunction);
  }

  uint32_t result = ZIP_OK;
  ZipHandle* archive = openReadablePackage(result);
  if (archive == nullptr) {
    sdlog_error("%s: Can not extract archive file '%s'. Returned error %d", kFunction, kPackage,
                static_cast<int>(result));
    sdlog_error("%s: the package cannot be read whole; the installed voice is kept", kFunction);
    return;
  }
  removeInstalledVoice();
  result = extractPackage(archive);
  if (result != ZIP_OK) {
    sdlog_error("%s: Can not extract archive file '%s'. Returned error %d", kFunction, kPackage,
                static_cast<int>(result));
    return;
  }
  if (writeMarker(package.size)) register_babile();
}
