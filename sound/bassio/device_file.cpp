#include "sound/bassio/device_file.h"

#include "app/win32any/io_path.h"

#include <sys/stat.h>

#include <string>

namespace {

// minizip's own stdio table, whose open is called with the host path.
const zlib_filefunc64_def& stdioTable()
{
  static const zlib_filefunc64_def table = [] {
    zlib_filefunc64_def filled;
    fill_fopen64_filefunc(&filled);
    return filled;
  }();
  return table;
}

voidpf ZCALLBACK deviceOpen(voidpf opaque, const void* filename, int mode)
{
  std::string host;
  if (!io_host_path(static_cast<const char*>(filename), host)) return nullptr;
  // A folder opens with fopen on Linux but is no file to play.
  struct stat info;
  if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return stdioTable().zopen64_file(opaque, host.c_str(), mode);
}

}  // namespace

void fill_device_filefunc64(zlib_filefunc64_def* table)
{
  *table = stdioTable();
  table->zopen64_file = deviceOpen;
}
