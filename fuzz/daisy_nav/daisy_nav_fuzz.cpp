// Feeds arbitrary books to ConvertDaisy2BIN. An input is split at the byte 0x1E into, in this
// order, "ncc.html", "book.opf", "book.ncx", "s1.smil" and "s2.smil" (missing parts are missing
// files), written into a book folder on a temporary device root; the book is then converted
// from its NCC and from its package. Broken invariants abort:
// - the host's stop does not follow its start exactly once, or a start comes for an NCC that
//   could not be read;
// - a written navigation file whose size is not 512 + 1020 x count, whose version, depth or
//   flags are out of range, whose texts lack their terminator or have bytes after it, whose
//   reserved words or bytes are not constant, whose offsets and total do not add up the clips,
//   or whose links do not point to the nearest records that start each level;
// - a record whose audio file lies outside the book folder;
// - an error text that is not terminated within the buffer, touches bytes past it, or is
//   written on success;
// - anything written in the book folder but the navigation file.
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kSeparator = '\x1e';
constexpr const char* kBook = "/External Card/fuzzbook/";
constexpr const char* kNavFile = "/External Card/fuzzbook/~DAISY~/nav.b2";
constexpr const char* kParts[] = {"ncc.html", "book.opf", "book.ncx", "s1.smil", "s2.smil"};
constexpr int kErrorSize = 96;

struct Host {
  int starts = 0;
  int stops = 0;
  int breakChecks = 0;
  int cancelAt = 0;
  bool stopWithoutStart = false;
};

Host g_host;

void* hostStart(void*)
{
  ++g_host.starts;
  return &g_host;
}

int hostProgress(void* handle, unsigned position, unsigned maximum)
{
  fuzz_check(handle == &g_host && g_host.starts == g_host.stops + 1);
  fuzz_check(maximum == 0 ? position <= 100 : position <= maximum);
  return 0;
}

void hostStop(void* handle)
{
  if (handle != &g_host || g_host.stops >= g_host.starts) g_host.stopWithoutStart = true;
  ++g_host.stops;
}

int hostBreak(int kind)
{
  fuzz_check(kind == 2);
  return ++g_host.breakChecks == g_host.cancelAt ? 1 : 0;
}

int32_t word(const std::string& bytes, size_t offset)
{
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

std::string_view checkedText(const std::string& bytes, size_t offset, size_t width)
{
  const std::string_view field(bytes.data() + offset, width);
  const size_t end = field.find('\0');
  fuzz_check(end != std::string_view::npos);
  fuzz_check(field.find_first_not_of('\0', end) == std::string_view::npos);
  return field.substr(0, end);
}

bool hasParentStep(std::string_view path)
{
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

void checkNavFile(const std::string& bytes, bool daisy3)
{
  fuzz_check(bytes.size() >= 512);
  fuzz_check(word(bytes, 0) == 5);
  const int32_t count = word(bytes, 4);
  fuzz_check(count >= 0 && bytes.size() == 512 + 1020 * size_t(count));
  fuzz_check(word(bytes, 8) >= 0 && word(bytes, 8) <= 6);
  fuzz_check(word(bytes, 12) == 0 || word(bytes, 12) == 1);
  fuzz_check(word(bytes, 16) == 0 || (word(bytes, 16) == 1 && !daisy3));
  checkedText(bytes, 24, 128);
  checkedText(bytes, 152, 128);
  checkedText(bytes, 280, 32);
  for (size_t b = 312; b < 512; ++b) fuzz_check(bytes[b] == '\0');

  std::vector<uint32_t> masks(count);
  uint32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const size_t record = 512 + 1020 * size_t(i);
    const std::string_view file = checkedText(bytes, record, 256);
    fuzz_check(file.substr(0, std::strlen(kBook)) == kBook && !hasParentStep(file));
    fuzz_check(file.find(':') == std::string_view::npos);
    checkedText(bytes, record + 520, 500);
    for (size_t w = 0; w < 12; ++w) fuzz_check(word(bytes, record + 328 + 4 * w) == -1);
    for (size_t b = 388; b < 516; ++b) fuzz_check(bytes[record + b] == '\0');
    fuzz_check(word(bytes, record + 376) == static_cast<int32_t>(sum));
    masks[i] = static_cast<uint32_t>(word(bytes, record + 380));
    fuzz_check((masks[i] & ~0xffu) == 0);
    if (daisy3) fuzz_check((masks[i] & 0x80u) == 0);
    const int32_t classIndex = word(bytes, record + 384);
    fuzz_check(classIndex >= 0 && classIndex <= 22 && (!daisy3 ? classIndex == 0 : true));
    sum += static_cast<uint32_t>(word(bytes, record + 260)) - static_cast<uint32_t>(word(bytes, record + 256));
  }
  fuzz_check(word(bytes, 20) == static_cast<int32_t>(sum));

  // Links against a plain walk over the level masks, from both ends.
  for (int level = 0; level < 8; ++level) {
    const uint32_t bit = 1u << level;
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
      fuzz_check(word(bytes, 512 + 1020 * size_t(i) + 264 + 8 * level) == last);
      if (masks[i] & bit) last = i;
    }
    last = -1;
    for (int32_t i = count - 1; i >= 0; --i) {
      fuzz_check(word(bytes, 512 + 1020 * size_t(i) + 268 + 8 * level) == last);
      if (masks[i] & bit) last = i;
    }
  }
}

// The book folder holds the parts that were written and the navigation file, nothing else.
void checkBookFolder(const cTempDeviceRoot& root, const std::vector<std::string>& written)
{
  namespace fs = std::filesystem;
  const fs::path folder = root.hostPath(kBook);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    bool known = relative == "~DAISY~" || relative == "~DAISY~/nav.b2";
    for (const std::string& part : written) known = known || relative == part;
    fuzz_check(known);
  }
}

void convert(const cTempDeviceRoot& root, const std::string& source, bool daisy3, bool sourceWritten, int cancelAt)
{
  root.remove(kNavFile);
  g_host = Host{};
  g_host.cancelAt = cancelAt;
  char error[kErrorSize + 16];
  std::memset(error, 'Z', sizeof error);
  const int result = ConvertDaisy2BIN(source.c_str(), kNavFile, error, kErrorSize);
  fuzz_check(!g_host.stopWithoutStart && g_host.starts == g_host.stops && g_host.starts <= 1);
  if (!daisy3) fuzz_check(sourceWritten || g_host.starts == 0);
  if (daisy3) fuzz_check(g_host.starts == 1 && g_host.breakChecks == 0);
  for (int i = kErrorSize; i < kErrorSize + 16; ++i) fuzz_check(error[i] == 'Z');
  if (result != 0) {
    fuzz_check(error[0] == 'Z');
    checkNavFile(root.readFile(kNavFile), daisy3);
  } else if (error[0] != 'Z') {
    fuzz_check(std::memchr(error, '\0', kErrorSize) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  TxtExtractRegisterExeExports(&hostStart, &hostProgress, &hostStop, &hostBreak);
  root.remove("/External Card/fuzzbook");
  root.makeDir("/External Card/fuzzbook/~DAISY~");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> written;
  size_t start = 0;
  for (const char* part : kParts) {
    if (start > input.size()) break;
    size_t end = input.find(kSeparator, start);
    if (end == std::string_view::npos) end = input.size();
    root.writeFile(std::string(kBook) + part, input.substr(start, end - start));
    written.emplace_back(part);
    start = end + 1;
  }
  const bool nccWritten = !written.empty();
  // The input's size picks the name's case and whether, and at which element, the user cancels.
  const int cancelAt = size % 7 < 3 ? static_cast<int>(size % 7) + 1 : 0;
  convert(root, std::string(kBook) + (size % 2 == 0 ? "ncc.html" : "NCC.HTML"), false, nccWritten, cancelAt);
  convert(root, std::string(kBook) + (size % 2 == 0 ? "book.opf" : "book.OPF"), true, written.size() >= 2, 0);
  checkBookFolder(root, written);
  TxtExtractRegisterExeExports(nullptr, nullptr, nullptr, nullptr);
  return 0;
}
