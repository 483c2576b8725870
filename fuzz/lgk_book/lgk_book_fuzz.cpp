// Feeds arbitrary text to parseBookContentLgk as the book file "/External Card/fz/Book.lgk",
// whose folder "Book" holds a few fragments (one empty, one with a Cyrillic name) beside a file
// of the base folder and one outside it. Broken invariants abort:
// - a fragment (also one read before a refusal) that does not lie below the base folder, has a
//   ".." step, more than 259 characters, or a tab, carriage return, "\" or "#" in its path;
// - a fragment of the listed folder whose size is not the file's;
// - a result above 1, or more fragments than the text has lines;
// - a guid that is neither empty nor 32 hexadecimal digits;
// - anything created or removed on the card.
#include "books/bookfiles/book_lgk.h"
#include "fuzz/fuzz_memory_root.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock/clock.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "testsupport/cTempDeviceRoot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kBase = "/External Card/fz";
const std::string kListing = kBase + "/Book";

// Listed names (upper case, Windows-1251) and their sizes.
const std::map<std::string, uint32_t> kListed = {
    {"01.MP3", 3}, {"02.MP3", 0}, {"\xc3\xcb\xc0\xc2\xc0.MP3", 5}};

// A refused fragment says "bad book format"; the speech channel's thread must end before
// the program's statics do.
void endSpeech()
{
  cSoundChannelLockStatic::instance().shutdown();
}

const cTempDeviceRoot& deviceRoot()
{
  static const cFuzzMemoryRoot root;
  static const bool prepared = [] {
    setenv("VOCAMOR_AUDIO", "null", 1);
    // The report's one-second pause would otherwise slow every input that reaches it.
    clock_set_time_scale(1000);
    root.writeFile(kListing + "/01.mp3", "abc");
    root.writeFile(kListing + "/02.MP3", "");
    root.writeFile(kListing + "/\xd0\x93\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0.mp3", "abcde");
    root.writeFile(kBase + "/side.mp3", "ab");
    root.writeFile("/External Card/outside.mp3", "a");
    std::atexit(endSpeech);
    return true;
  }();
  (void)prepared;
  return root;
}

size_t entriesBelow(const cTempDeviceRoot& root)
{
  size_t count = 0;
  // The log and the program's own files are written elsewhere on the root.
  const std::filesystem::path card = root.hostPath("/External Card");
  for (auto it = std::filesystem::recursive_directory_iterator(card); it != decltype(it)(); ++it) ++count;
  return count;
}

bool hasParentStep(const std::string& path)
{
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string upper(std::string text)
{
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 32);
    if (byte >= 0xE0) c = static_cast<char>(byte - 32);
  }
  return text;
}

void checkFragment(const BookFragment& fragment)
{
  const std::string& path = fragment.path;
  fuzz_check(path.size() <= 259 && path.compare(0, kBase.size() + 1, kBase + "/") == 0);
  fuzz_check(path.find_first_of("\t\r\\#", 0, 4) == std::string::npos && path.find('\0') == std::string::npos);
  fuzz_check(!hasParentStep(path));
  fuzz_check(fragment.duration == 0);
  if (upper(path.substr(0, path.rfind('/'))) != upper(kListing)) return;
  // As on the device, a name ends at a drive or device colon too.
  const auto listed = kListed.find(upper(path.substr(path.find_last_of(":/") + 1)));
  fuzz_check(listed != kListed.end() && listed->second == fragment.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const cTempDeviceRoot& root = deviceRoot();
  fuzz_quiet_log();
  const size_t entriesBefore = entriesBelow(root);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<BookFragment> fragments{{"stale", 1, 1}};
  std::string guid = "stale";

  const int result = parseBookContentLgk(kBase, kListing, text, fragments, guid);

  const std::string_view read = text.substr(0, text.find('\0'));
  fuzz_check(fragments.size() <= static_cast<size_t>(std::count(read.begin(), read.end(), '\n')) + 1);
  // A refused book keeps the fragments read before the refusal, so they are held to the same rules.
  for (const BookFragment& fragment : fragments) checkFragment(fragment);
  fuzz_check(result <= 1);
  fuzz_check(guid.empty() || (guid.size() == 32 && guid.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos));
  fuzz_check(entriesBelow(root) == entriesBefore);
  return 0;
}
