#include "storage/win32any/cRecursiveBookFinder.h"

#include "app/log/sdlog.h"
#include "app/text/text_case.h"
#include "app/utils/guid.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_digest.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/win_handles.h"
#include "internet/playlist/M3uPlaylist.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr char kGuidMarker[] = "GUID={";
constexpr size_t kMarkerLength = sizeof kGuidMarker - 1;
constexpr size_t kGuidTextLength = 36;  // 8-4-4-4-12 digits and dashes
// A file without its own GUID is named by the digest of its first 64 blocks of 1024 bytes.
constexpr int kDigestBlocks = 64;
constexpr DWORD kReadChunk = 65536;

// The 36 characters after the first "GUID={" of the file (fewer when the file ends
// first); false when the file holds no marker or cannot be read. The file is read in chunks,
// so a file of any size is searched in constant memory.
bool readTextAfterMarker(HANDLE file, std::string& text)
{
  std::string window;
  size_t marker = std::string::npos;
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    DWORD got = 0;
    if (!win_read_file(file, chunk.data(), kReadChunk, &got)) return false;
    window.append(chunk.data(), got);
    if (marker == std::string::npos) marker = window.find(kGuidMarker);
    if (marker == std::string::npos) {
      // Only a tail shorter than the marker may begin one that the next chunk completes.
      window.erase(0, window.size() - std::min(window.size(), kMarkerLength - 1));
    } else if (got == 0 || window.size() >= marker + kMarkerLength + kGuidTextLength) {
      text = window.substr(marker + kMarkerLength, kGuidTextLength);
      return true;
    }
    if (got == 0) return false;
  }
}

// The kind of book file a name's extension tells, without regard to case; 0 for none.
int kindByExtension(const std::string& name)
{
  const std::string extension = path_extension(name);
  if (equals_nocase(extension, "lgk")) return eBookFileLgk;
  if (equals_nocase(extension, "rgk")) return eBookFileRgk;
  if (equals_nocase(extension, "m3u")) return eBookFileM3u;
  return 0;
}

// Whether the file loads as an M3U list with at least one entry, of any kind.
bool isPlaylistWithEntries(const std::string& fullPath)
{
  M3uPlaylist playlist;
  const std::string folder = path_parent(fullPath);
  return M3uPlaylist::load(playlist, fullPath.c_str(), 0, folder.c_str(), eM3uAcceptAll, 0) &&
         !playlist.entries.empty();
}

}  // namespace

cRecursiveBookFinder::cRecursiveBookFinder(std::vector<MediaBookEntry>* target) : m_target(target)
{
}

bool cRecursiveBookFinder::OnFile(const std::string&, const std::string& name, const std::string& fullPath,
                                  uint64_t)
{
  const int kind = kindByExtension(name);
  if (kind == 0) return true;
  // A link may name a folder or a file of another medium.
  if (entryIsLink()) return true;
  if (kind == eBookFileM3u && !isPlaylistWithEntries(fullPath)) return true;
  MediaBookEntry entry;
  if (!readBookGuid(fullPath, entry.guid)) {
    // One unreadable book must not hide the others of the medium.
    sdlog_error("%s: no guid for '%s', skipped", "cRecursiveBookFinder::OnFile", fullPath.c_str());
    return true;
  }
  entry.kind = kind;
  entry.path = fullPath;
  m_target->push_back(std::move(entry));
  return true;
}

bool readBookGuid(const std::string& path, std::string& guid)
{
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), OPEN_EXISTING, eIoReportAll) != 1) return false;
  std::string text;
  const bool marked = readTextAfterMarker(file->handle, text);
  f_close(file);
  if (marked && text.size() == kGuidTextLength && parse_guid_text(text, guid)) return true;
  uint8_t digest[16];
  if (CalculateFileMD5(path.c_str(), digest, kDigestBlocks) < 1) return false;
  std::array<uint8_t, 16> record {};
  std::memcpy(record.data(), digest, record.size());
  guid = guid_to_hex32(record);
  return true;
}
