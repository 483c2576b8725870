/*
 * Turns a set of options into a small book on disk: a CRLF text file that lists the fragments,
 * beside a folder of short sine MP3s. The options are checked first, then the lengths and names
 * are settled and the whole text is built in memory. The disk is touched after that, so a
 * malformed guid or a title with no form in the code page throws before a folder is made. The
 * count of lengths fixes the count of names, and one index walks both lists while the audio is
 * copied.
 */
#include "testsupport/cBookvaneMaker.h"

#include "testsupport/cDaisyBookMaker.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The text in the iconv encoding `to`; throws when it has no form there.
std::string recode(const std::string& utf8, const char* to)
{
  iconv_t converter = iconv_open(to, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("cBookvaneMaker: iconv cannot convert to ") + to);
  std::string input = utf8;
  // A character takes at least one byte in UTF-8 and exactly one in the two code pages used here,
  // so this buffer cannot run out.
  std::string output(2 * utf8.size() + 4, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  // Closed before the result is looked at, so the throw below does not leak the converter.
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) throw std::runtime_error(std::string("cBookvaneMaker: a text has no form in ") + to);
  // iconv lowers outLeft by what it wrote: "Сказка" is 12 bytes, the buffer 28, outLeft ends at 22
  // and 6 bytes remain.
  output.resize(output.size() - outLeft);
  return output;
}

std::string inMarkerCodePage(const std::string& utf8, cBookvaneMaker::eMarker marker)
{
  switch (marker) {
    case cBookvaneMaker::eMarkerUtf8: return utf8;
    case cBookvaneMaker::eMarkerOem: return recode(utf8, "CP866");
    case cBookvaneMaker::eMarkerNone: return recode(utf8, "CP1251");
  }
  return utf8;
}

// "{8-4-4-4-12}" of 32 hexadecimal digits.
std::string bracedGuid(const std::string& guid)
{
  // The lambda takes unsigned char because isxdigit is undefined for negative values, which a
  // plain char above 127 may be.
  const bool hex = guid.size() == 32 && std::all_of(guid.begin(), guid.end(), [](unsigned char c) {
                     return std::isxdigit(c) != 0;
                   });
  if (!hex) throw std::invalid_argument("cBookvaneMaker: a guid is 32 hexadecimal digits");
  return "{" + guid.substr(0, 8) + "-" + guid.substr(8, 4) + "-" + guid.substr(12, 4) + "-" + guid.substr(16, 4) +
         "-" + guid.substr(20) + "}";
}

std::vector<std::string> fragmentNames(int fragments)
{
  // Two digits up to 99 fragments; 100 fragments give width 3, so the first is "001.mp3" and the
  // names still sort in book order.
  const int width = std::max<int>(2, static_cast<int>(std::to_string(fragments).size()));
  std::vector<std::string> names;
  for (int i = 1; i <= fragments; ++i) {
    std::string number = std::to_string(i);
    names.push_back(std::string(static_cast<size_t>(width) - number.size(), '0') + number + ".mp3");
  }
  return names;
}

// The length of each fragment's tone, in book order.
std::vector<int> fragmentLengths(const cBookvaneMaker::Options& options)
{
  if (!options.fragmentLengthsMs.empty()) return options.fragmentLengthsMs;
  // A negative count becomes an empty list here instead of a huge size_t, and checkOptions then
  // rejects the empty list.
  return std::vector<int>(static_cast<size_t>(std::max(options.fragments, 0)), options.fragmentMs);
}

void checkOptions(const cBookvaneMaker::Options& options)
{
  const std::vector<int> lengths = fragmentLengths(options);
  if (lengths.empty()) throw std::invalid_argument("cBookvaneMaker: a book has at least one fragment");
  // min_element of an empty list has nothing to point at, so the check for emptiness must stay
  // ahead of this one.
  if (*std::min_element(lengths.begin(), lengths.end()) < 1)
    throw std::invalid_argument("cBookvaneMaker: a fragment lasts at least 1 ms");
  const bool plain = !options.name.empty() && std::all_of(options.name.begin(), options.name.end(), [](unsigned char c) {
                       return std::isalnum(c) != 0 || c == '_' || c == '-' || c == ' ';
                     });
  if (!plain) throw std::invalid_argument("cBookvaneMaker: the book's name is a plain ASCII file name");
  if (options.title.find('\n') != std::string::npos || options.author.find('\n') != std::string::npos)
    throw std::invalid_argument("cBookvaneMaker: a title or an author is one line");
}

}  // namespace

std::string cBookvaneMaker::bookFileText(const Options& options, const std::vector<std::string>& names)
{
  // Indexed by the eMarker value, so the order must follow the enum; the null entry leaves the
  // marker line out.
  static constexpr const char* kMarkers[] = {"#Bookvane UTF-8", "#Bookvane OEM", nullptr};
  std::string text;
  if (const char* marker = kMarkers[options.marker]) text += std::string(marker) + "\r\n";
  // Title and author are recoded; the fragment lines below are written as they come, since
  // checkOptions keeps the name ASCII.
  text += "#Title=" + inMarkerCodePage(options.title, options.marker) + "\r\n";
  text += "#Author=" + inMarkerCodePage(options.author, options.marker) + "\r\n";
  if (!options.guid.empty()) text += "#GUID=" + bracedGuid(options.guid) + "\r\n";
  const char separator = options.backslash ? '\\' : '/';
  for (const std::string& name : names) text += options.name + separator + name + "\r\n";
  return text;
}

cBookvaneMaker::Book cBookvaneMaker::write(const std::string& hostFolder, const Options& options)
{
  checkOptions(options);
  Book book;
  book.bookFile = hostFolder + "/" + options.name + ".lgk";
  book.folder = hostFolder + "/" + options.name;
  const std::vector<int> lengths = fragmentLengths(options);
  book.fragmentNames = fragmentNames(static_cast<int>(lengths.size()));
  book.guid = options.guid;
  const std::string text = bookFileText(options, book.fragmentNames);

  std::error_code error;
  fs::create_directories(book.folder, error);
  if (error) throw std::runtime_error("cBookvaneMaker: cannot make " + book.folder + ": " + error.message());
  for (size_t i = 0; i < lengths.size(); ++i) {
    const std::string& name = book.fragmentNames[i];
    // sineMp3 hands back a cached file that equal lengths share, so the book gets a copy of its
    // own.
    fs::copy_file(cDaisyBookMaker::sineMp3(lengths[i]), book.folder + "/" + name, fs::copy_options::overwrite_existing,
                  error);
    if (error) throw std::runtime_error("cBookvaneMaker: cannot write " + name + ": " + error.message());
  }
  std::ofstream file(book.bookFile, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  // Buffered bytes may reach the disk as late as close(), so the stream is tested after it.
  if (!file) throw std::runtime_error("cBookvaneMaker: cannot write " + book.bookFile);
  return book;
}
