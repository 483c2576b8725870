/*
 * Carries the log threshold between runs in a small text file, resolving its path anew for each
 * read or write.
 */
#include "app/log/sdlog_level.h"

#include "app/log/log_paths.h"
#include "app/log/sdlog.h"
#include "app/text/text_format.h"
#include "app/win32any/io_path.h"

#include <cstdio>

namespace {

std::string levelFileHost()
{
  std::string host;
  if (!io_host_path(string_printf("%sloglevel.txt", kRuntimeFolder), host)) return std::string();
  return host;
}

}  // namespace

void sdlog_read_level()
{
  int level = 0;
  const std::string host = levelFileHost();
  if (std::FILE* file = host.empty() ? nullptr : std::fopen(host.c_str(), "r")) {
    // "3" gives 3, while "7", "-1" or "abc" give 0, so a damaged file leaves only level 0 enabled.
    if (std::fscanf(file, "%d", &level) != 1 || level < 0 || level > 5) level = 0;
    std::fclose(file);
  }
  sdlog_set_level(level);
}

void sdlog_write_level()
{
  const std::string host = levelFileHost();
  if (host.empty()) return;
  if (std::FILE* file = std::fopen(host.c_str(), "w")) {
    std::fprintf(file, "%d", sdlog_get_level());
    std::fclose(file);
  }
}
