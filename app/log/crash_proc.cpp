/*
 * Takes snapshots of the running process through system calls and fills tables that the caller
 * owns. crash_read_maps pulls lines from g_mapsReader, turns them into regions, merges the
 * mappings of one file through moduleOf and at the end has sortModules put the modules in address
 * order. The find functions search those finished tables, so crash_read_maps must have run first.
 * The maps reader and the folder listing work in static buffers, so neither may run twice at the
 * same time.
 */
#include "app/log/crash_proc.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reads a file line by line into a fixed buffer; lines longer than it are cut.
class cLineReader {
public:
  // Starts reading a newly opened file.
  void start(int fd)
  {
    m_fd = fd;
    // Both positions go back to zero so that next() cannot serve bytes left from an earlier file.
    m_at = 0;
    m_filled = 0;
  }

  // The next line without its newline, or null at the end.
  const char* next()
  {
    size_t length = 0;
    for (;;) {
      if (m_at == m_filled) {
        const ssize_t n = ::read(m_fd, m_chunk, sizeof m_chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read error counts as the end of the file. Text gathered before the end is still
        // returned, so a last line without a newline is not lost.
        if (n <= 0) {
          if (length == 0) return nullptr;
          break;
        }
        m_at = 0;
        m_filled = static_cast<size_t>(n);
      }
      const char c = m_chunk[m_at++];
      if (c == '\n') break;
      // The surplus of a long line is consumed but not stored, so the next call starts at the next
      // real line. At most 1023 characters are kept, leaving a byte for the terminator.
      if (length + 1 < sizeof m_line) m_line[length++] = c;
    }
    m_line[length] = '\0';
    // The text is overwritten by the following call.
    return m_line;
  }

private:
  int m_fd = -1;
  char m_chunk[4096];
  size_t m_at = 0;
  size_t m_filled = 0;
  char m_line[1024];
};

cLineReader g_mapsReader;

// Leaves `text` on the first character that is not a lower-case hex digit: "1f-2a" gives 31 and
// stops at the dash.
uint64_t parseHex(const char*& text)
{
  uint64_t value = 0;
  for (;; ++text) {
    const char c = *text;
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
    } else {
      return value;
    }
  }
}

// The path field of a maps line: after five fields separated by blanks; empty when none.
const char* pathField(const char* line)
{
  // The caller passes the text right after the address range, so the first round skips just the
  // blanks there; the other four pass permissions, offset, device and inode. What remains is the
  // path, including blanks inside it.
  for (int field = 0; field < 5; ++field) {
    while (*line != '\0' && *line != ' ') ++line;
    while (*line == ' ') ++line;
  }
  return line;
}

// Returns the index of the module with this path, widening its range or adding it. Mappings
// 1000-2000 and 3000-4000 of one file give one module 1000-4000.
int moduleOf(CrashMaps& maps, const char* path, uint64_t start, uint64_t end)
{
  for (size_t i = 0; i < maps.moduleCount; ++i) {
    CrashModule& module = maps.modules[i];
    // Compares no more than the 255 bytes that are stored, so a longer path still matches its own
    // cut copy.
    if (std::strncmp(module.path, path, sizeof module.path - 1) != 0) continue;
    if (start < module.base) module.base = start;
    if (end > module.end) module.end = end;
    return static_cast<int>(i);
  }
  // With the table full the region is kept but belongs to no module.
  if (maps.moduleCount == CrashMaps::kModules) return -1;
  CrashModule& module = maps.modules[maps.moduleCount];
  module.base = start;
  module.end = end;
  std::strncpy(module.path, path, sizeof module.path - 1);
  module.path[sizeof module.path - 1] = '\0';
  return static_cast<int>(maps.moduleCount++);
}

// Sorts the modules by base and renumbers the regions' module indexes to match.
void sortModules(CrashMaps& maps)
{
  // Indexes are sorted instead of the 272-byte records, and they also yield the renumbering below.
  int order[CrashMaps::kModules];
  for (size_t i = 0; i < maps.moduleCount; ++i) order[i] = static_cast<int>(i);
  for (size_t i = 1; i < maps.moduleCount; ++i) {
    for (size_t j = i; j > 0 && maps.modules[order[j]].base < maps.modules[order[j - 1]].base; --j) {
      const int swap = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swap;
    }
  }
  // Static because 512 records take 136 KB, too much to put on a signal handler's stack.
  static CrashModule sorted[CrashMaps::kModules];
  int newIndex[CrashMaps::kModules];
  for (size_t i = 0; i < maps.moduleCount; ++i) {
    sorted[i] = maps.modules[order[i]];
    // Bases 5000, 1000, 3000 give the order 1, 2, 0, so old module 0 becomes 2, 1 becomes 0 and 2
    // becomes 1.
    newIndex[order[i]] = static_cast<int>(i);
  }
  std::memcpy(maps.modules, sorted, sizeof(CrashModule) * maps.moduleCount);
  for (size_t i = 0; i < maps.regionCount; ++i) {
    if (maps.regions[i].module >= 0) maps.regions[i].module = newIndex[maps.regions[i].module];
  }
}

// Byte order, independent of the locale: "B" sorts before "a".
bool nameBefore(const CrashDirEntry& a, const CrashDirEntry& b)
{
  return std::strcmp(a.name, b.name) < 0;
}

bool isFolder(int dirFd, const char* name, unsigned char type)
{
  // Some file systems do not report a type; only then is the entry itself examined. A symbolic
  // link to a folder counts as no folder either way.
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat info;
  return ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int crash_read_maps(CrashMaps& maps)
{
  maps.moduleCount = 0;
  maps.regionCount = 0;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  g_mapsReader.start(fd);
  while (const char* line = g_mapsReader.next()) {
    if (maps.regionCount == CrashMaps::kRegions) break;
    const char* at = line;
    const uint64_t start = parseHex(at);
    if (*at++ != '-') continue;
    const uint64_t end = parseHex(at);
    const char* path = pathField(at);
    CrashRegion& region = maps.regions[maps.regionCount++];
    region.start = start;
    region.end = end;
    // Anonymous mappings and names such as "[stack]" do not start with a slash and get no module.
    region.module = path[0] == '/' ? moduleOf(maps, path, start, end) : -1;
  }
  ::close(fd);
  sortModules(maps);
  return 0;
}

const CrashRegion* crash_find_region(const CrashMaps& maps, uint64_t address)
{
  // The end address is exclusive, so of two adjoining regions only the second holds the shared
  // boundary.
  for (size_t i = 0; i < maps.regionCount; ++i) {
    if (address >= maps.regions[i].start && address < maps.regions[i].end) return &maps.regions[i];
  }
  return nullptr;
}

const CrashModule* crash_find_module(const CrashMaps& maps, uint64_t address)
{
  // A module's range includes gaps between its mappings, so an address can have a module but no
  // region.
  for (size_t i = 0; i < maps.moduleCount; ++i) {
    if (address >= maps.modules[i].base && address < maps.modules[i].end) return &maps.modules[i];
  }
  return nullptr;
}

const char* crash_module_name(const CrashModule& module)
{
  const char* slash = std::strrchr(module.path, '/');
  return slash != nullptr ? slash + 1 : module.path;
}

CrashDirResult crash_read_dir(const char* hostFolder, CrashDirEntry* entries, size_t capacity)
{
  CrashDirResult result{0, 0, 0};
  const int fd = ::open(hostFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result.openError = errno;
    return result;
  }
  // The kernel packs records that are read in place as dirent64, hence the alignment.
  alignas(8) static char chunk[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, chunk, sizeof chunk);
    if (n < 0) {
      result.readError = errno;
      break;
    }
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const auto* record = reinterpret_cast<const dirent64*>(chunk + at);
      // Advances before the checks below, because their `continue` must already stand on the next
      // record.
      at += record->d_reclen;
      const char* name = record->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // Reading goes on so that a later error is still reported. The entries kept are the first
      // ones the kernel returns, not the first by name.
      if (result.count == capacity) continue;
      CrashDirEntry& entry = entries[result.count++];
      std::strncpy(entry.name, name, sizeof entry.name - 1);
      entry.name[sizeof entry.name - 1] = '\0';
      entry.folder = isFolder(fd, name, record->d_type);
    }
  }
  ::close(fd);
  for (size_t i = 1; i < result.count; ++i) {
    for (size_t j = i; j > 0 && nameBefore(entries[j], entries[j - 1]); --j) {
      CrashDirEntry swap = entries[j];
      entries[j] = entries[j - 1];
      entries[j - 1] = swap;
    }
  }
  return result;
}

long crash_thread_priority(const char* threadId)
{
  // The longest result is 16 + 24 + 5 characters and the terminator, 46 bytes, which fits.
  char path[64] = "/proc/self/task/";
  std::strncat(path, threadId, 24);
  std::strncat(path, "/stat", 6);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // The name in parentheses may hold blanks: fields are counted after its closing one.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return 0;
  // The priority is the 18th field; the state after the name is the 3rd.
  for (int field = 2; field < 18 && *at != '\0'; ++field) {
    ++at;
    while (*at != '\0' && *at != ' ') ++at;
  }
  long sign = 1;
  // The loop stops on the blank before the 18th field.
  if (*at == ' ') ++at;
  if (*at == '-') {
    sign = -1;
    ++at;
  }
  long value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) value = value * 10 + (*at - '0');
  return sign * value;
}

void crash_write_all(int fd, const char* data, size_t size)
{
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}
