// The playlist text of an internet book (column lgk_content) and the names of the files that
// belong to a book: its title recording and the download-cache files of its fragments.

#include "app/log/sdlog.h"
#include "app/utils/guid.h"
#include "app/utils/md5.h"
#include "storage/inetbooks/dbInternetBookStorage.h"

#include <cstdio>
#include <limits>

namespace {

constexpr char kSizeTag[] = "size=";

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A Unicode playlist (UTF-16 either way, or UTF-8 marked as such) is not the format at all.
bool beginsWithBom(const std::string& text) {
  return text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0 ||
         text.rfind("\xEF\xBB\xBF", 0) == 0;
}

// Reads the unsigned decimal number at `position` and moves past it. False when no digit
// stands there or the number does not fit in 32 bits.
bool readNumber(const std::string& text, size_t& position, uint32_t& value) {
  if (position >= text.size() || !isDigit(text[position]))
    return false;
  uint64_t number = 0;
  for (; position < text.size() && isDigit(text[position]); ++position) {
    number = number * 10 + static_cast<uint64_t>(text[position] - '0');
    if (number > std::numeric_limits<uint32_t>::max())
      return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

// The fragment size of a line's tail; 0 when the tail gives none that fits the field.
uint32_t tailSize(const std::string& tail) {
  if (tail.compare(0, sizeof kSizeTag - 1, kSizeTag) != 0)
    return 0;
  size_t position = sizeof kSizeTag - 1;
  uint32_t size = 0;
  return readNumber(tail, position, size) ? size : 0;
}

// Walks one line (carriage returns and tabs already removed).
void parseLine(const std::string& line, uint32_t bookId, std::vector<InetBookFragment>& fragments,
               std::string& guid) {
  const size_t hash = line.find('#');
  std::string link = line.substr(0, hash);
  uint32_t size = 0;
  if (hash != std::string::npos) {
    const std::string tail = line.substr(hash + 1);
    parse_guid_braced(tail, guid);
    size = tailSize(tail);
  }
  if (link.empty())
    return;
  InetBookFragment fragment;
  fragment.bookId = bookId;
  fragment.link = std::move(link);
  fragment.number = static_cast<uint32_t>(fragments.size() + 1);
  fragment.size = size;
  fragments.push_back(std::move(fragment));
}

// The numbers of a download info text ("n1,n2,..."), up to the first place without one.
std::vector<uint32_t> downloadNumbers(const std::string& info) {
  std::vector<uint32_t> numbers;
  size_t position = 0;
  uint32_t value = 0;
  while (readNumber(info, position, value)) {
    numbers.push_back(value);
    position = info.find(',', position);
    if (position == std::string::npos)
      break;
    ++position;
  }
  return numbers;
}

}  // namespace

bool inet_book_guid_valid(const std::string& guid) {
  if (guid.size() != 32)
    return false;
  for (char c : guid) {
    if (!isHexDigit(c))
      return false;
  }
  return true;
}

std::string inet_book_title_path(const std::string& guid) {
  if (!inet_book_guid_valid(guid))
    return {};
  return std::string(INET_BOOK_TITLES_DIR) + guid + ".mp3";
}

std::string inet_book_cache_path(const std::string& link) {
  return std::string(INET_BOOK_CACHE_DIR) + md5_hex(link) + ".cache";
}

std::string guid_hex(const std::array<uint8_t, 16>& digest) {
  uint32_t words[4];
  for (size_t word = 0; word < 4; ++word) {
    const size_t at = word * 4;
    words[word] = uint32_t(digest[at]) | uint32_t(digest[at + 1]) << 8 |
                  uint32_t(digest[at + 2]) << 16 | uint32_t(digest[at + 3]) << 24;
  }
  char text[33];
  std::snprintf(text, sizeof text, "%8.8X%8.8X%8.8X%8.8X", static_cast<unsigned>(words[0]),
                static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                static_cast<unsigned>(words[3]));
  return text;
}

int dbInternetBookStorage::parseBookContentHttp(uint32_t bookId, const std::string& content,
                                                std::vector<InetBookFragment>& fragments,
                                                std::string& guid) {
  fragments.clear();
  guid.clear();
  if (beginsWithBom(content)) {
    sdlog_error("Function %s failed, found unicode playlist",
                "dbInternetBookStorage::parseBookContentHttp");
    return -1;
  }
  std::string line;
  for (size_t position = 0; position <= content.size(); ++position) {
    const char c = position < content.size() ? content[position] : '\n';
    if (c == '\n' || c == '\0') {
      if (!line.empty())
        parseLine(line, bookId, fragments, guid);
      line.clear();
    } else if (c != '\r' && c != '\t') {
      line += c;
    }
  }
  return static_cast<int>(fragments.size());
}

int dbInternetBookStorage::parseBookContentHttp2(uint32_t bookId, const std::string& content,
                                                 const std::string& downloadInfo,
                                                 std::vector<InetBookFragment>& fragments,
                                                 std::string& guid) {
  const int count = parseBookContentHttp(bookId, content, fragments, guid);
  if (count <= 0)
    return count;
  const std::vector<uint32_t> numbers = downloadNumbers(downloadInfo);
  if (numbers.size() != fragments.size())
    return count;
  for (size_t i = 0; i < fragments.size(); ++i)
    fragments[i].downloaded = numbers[i];
  return count;
}
