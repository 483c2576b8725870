#include "books/bookfiles/book_lgk.h"

#include "app/log/sdlog.h"
#include "app/text/text_case.h"
#include "app/utils/guid.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/io_errors.h"
#include "sound/messages/aloud.h"
#include "storage/win32any/path_utils.h"

#include <unordered_map>

namespace {

constexpr const char* kLgkFunction = "cBookBook::parseBookContentLgk";
constexpr size_t kMaxNameChars = 259;
// "GUID={" and 8-4-4-4-12 digits; the closing brace is not required.
constexpr size_t kGuidTextChars = 42;
// The detail of the bad-format report when a fragment's size cannot be read.
constexpr int kDetailFragmentSize = 4;

bool startsWithUnicodeMark(std::string_view text)
{
  return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") || text.starts_with("\xEF\xBB\xBF");
}

// The name in the text before a line's first "#": tabs and carriage returns dropped wherever
// they stand, "\" made "/", at most 259 characters.
std::string fragmentName(std::string_view text)
{
  std::string name;
  for (const char c : text) {
    if (c == '\t' || c == '\r') continue;
    if (name.size() == kMaxNameChars) break;
    name += c == '\\' ? '/' : c;
  }
  return name;
}

// Whether a name (separators already "/") reaches outside the book's folder: an absolute
// path, a drive, or a ".." step. A book copied from elsewhere must not make the reader open or
// size files beyond its own folder.
bool leavesFolder(const std::string& name)
{
  if (name.front() == '/') return true;
  const unsigned char first = static_cast<unsigned char>(name.front());
  if (name.size() >= 2 && name[1] == ':' && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t stop = name.find('/', start);
    if (stop == std::string::npos) stop = name.size();
    if (name.compare(start, stop - start, "..") == 0) return true;
    start = stop + 1;
  }
  return false;
}

// The base folder joined with the name within 259 characters; false when it does not fit.
bool joinToBase(const std::string& baseFolder, const std::string& name, std::string& path)
{
  char buffer[kMaxNameChars + 1] = {};
  if (baseFolder.size() > kMaxNameChars) return false;
  baseFolder.copy(buffer, baseFolder.size());
  if (path_join_buf(buffer, name.c_str()) != 1) return false;
  path = buffer;
  return true;
}

// The listing's sizes by upper-case name (the listing holds upper-case names), the first
// entry of a name kept, so that a book of thousands of fragments is sized in linear time.
using ListedSizes = std::unordered_map<std::string, uint32_t>;

ListedSizes indexListing(const std::vector<DirFileEntry>& listing)
{
  ListedSizes sizes;
  sizes.reserve(listing.size());
  for (const DirFileEntry& entry : listing) sizes.emplace(entry.name, static_cast<uint32_t>(entry.size));
  return sizes;
}

// The listed size of a file, its name compared without regard to case; false when the
// listing does not hold it.
bool listedSize(const ListedSizes& listing, const std::string& fileName, uint32_t& size)
{
  const auto found = listing.find(string_to_upper_cp1251(fileName));
  if (found == listing.end()) return false;
  size = found->second;
  return true;
}

void readGuid(std::string_view afterHash, std::string& guid)
{
  if (!parse_guid_braced(std::string(afterHash.substr(0, kGuidTextChars)), guid)) return;
  // "%s: Обнаружен GUID %s"
  sdlog_message("%s: \xce\xe1\xed\xe0\xf0\xf3\xe6\xe5\xed GUID %s", kLgkFunction, guid.c_str());
}

}  // namespace

int parseBookContentLgk(const std::string& baseFolder, const std::string& listingFolder, std::string_view text,
                        std::vector<BookFragment>& fragments, std::string& guid)
{
  fragments.clear();
  guid.clear();
  text = text.substr(0, text.find('\0'));
  if (startsWithUnicodeMark(text)) {
    sdlog_error("Function %s failed, found unicode playlist", kLgkFunction);
    return 0;
  }

  // The fragment folder is listed once, at the first fragment line, so that a book of many
  // fragments is sized without a query per file.
  ListedSizes listing;
  bool listed = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;

    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) readGuid(line.substr(hash + 1), guid);
    const std::string name = fragmentName(line.substr(0, hash));
    if (name.empty()) continue;
    if (leavesFolder(name)) {
      sdlog_warning("%s: fragment %s lies outside the book's folder, skipped", kLgkFunction, name.c_str());
      continue;
    }
    if (!listed && !listingFolder.empty()) {
      std::vector<DirFileEntry> entries;
      const int result = build_dir_file_list((path_add_slash(listingFolder) + "*.*").c_str(), entries);
      if (result < 1) {
        sdlog_error("%s: build_dir_file_list failed", kLgkFunction);
        return result;
      }
      listing = indexListing(entries);
      listed = true;
      // "%s: создан кэш каталога %s"
      sdlog_message("%s: \xf1\xee\xe7\xe4\xe0\xed \xea\xfd\xf8 \xea\xe0\xf2\xe0\xeb\xee\xe3\xe0 %s", kLgkFunction,
                    listingFolder.c_str());
    }
    std::string path;
    if (!joinToBase(baseFolder, name, path)) {
      // Truncated, the path would name some other file.
      sdlog_warning("%s: path of fragment %s is too long, skipped", kLgkFunction, name.c_str());
      continue;
    }
    uint32_t size = 0;
    if (listed && stricmp_cp866_path(path_parent(path).c_str(), listingFolder.c_str()) == 0 &&
        !listedSize(listing, path_file_name(path), size)) {
      // "%s: файл фрагмента %s не найден в каталоге %s"
      sdlog_warning("%s: \xf4\xe0\xe9\xeb \xf4\xf0\xe0\xe3\xec\xe5\xed\xf2\xe0 %s \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed "
                    "\xe2 \xea\xe0\xf2\xe0\xeb\xee\xe3\xe5 %s",
                    kLgkFunction, path.c_str(), listingFolder.c_str());
      return 0;
    }
    if (size == 0) {
      const int result = get_file_size_a(path.c_str(), &size, eIoReportQuietMissing, true);
      if (result < 1) {
        sdlog_error("%s: get_file_size failed", kLgkFunction);
        AloudBadBookFormat(0, kDetailFragmentSize);
        return result;
      }
    }
    fragments.push_back({path, size, 0});
  }
  return 1;
}
