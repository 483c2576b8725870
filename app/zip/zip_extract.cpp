/*
 * Unpacks a whole archive in stored order, so minizip only ever steps forward, and each GetZipItem
 * leaves its entry cached for the UnzipItem that follows. The handle keeps the new base folder
 * afterwards.
 */
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/zip/zip_access.h"

uint32_t zip_extract_all(ZipHandle* handle, const wchar_t* base, const char* caller)
{
  if (caller == nullptr) caller = "zip_extract_all";
  // This call also catches a null handle or folder before anything is read.
  uint32_t result = SetUnzipBaseDir(handle, base);
  if (result != ZIP_OK) {
    sdlog_error("%s: SetUnzipBaseDir returned error %d", caller, static_cast<int>(result));
    return result;
  }
  ZipEntry entry;
  result = GetZipItem(handle, -1, &entry);
  if (result != ZIP_OK) {
    sdlog_error("%s: GetZipItem returned error %d", caller, static_cast<int>(result));
    return result;
  }
  const int count = entry.index;
  for (int index = 0; index < count; ++index) {
    result = GetZipItem(handle, index, &entry);
    if (result != ZIP_OK) {
      sdlog_error("%s: GetZipItem returned error %d", caller, static_cast<int>(result));
      return result;
    }
    result = UnzipItem(handle, index, entry.name);
    if (result != ZIP_OK) {
      sdlog_error("%s: UnzipItem(%s) returned error %d", caller, cu_unicode_to_cp1251(entry.name).c_str(),
                  static_cast<int>(result));
      // Entries written before the failing one stay on disk.
      return result;
    }
  }
  return ZIP_OK;
}
