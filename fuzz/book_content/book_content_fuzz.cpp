// Feeds arbitrary bytes to the internet book's playlist parser: the input is split at the first
// 0xFF byte (or in half without one) into playlist text and download info. Both parsers must
// agree, fragments must be numbered 1..n in order with a link without line breaks, tabs or
// "#", the guid must be empty or 32 hexadecimal digits, and downloaded bytes may come only
// from the download info, all of its numbers or none. A broken invariant aborts.
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The download info's numbers read the plain way: decimal fields, each ended by a comma,
// the last one possibly not; reading stops at the first field that does not start with a digit.
std::vector<uint64_t> infoNumbers(const std::string& info)
{
  std::vector<uint64_t> numbers;
  size_t start = 0;
  while (start < info.size() && info[start] >= '0' && info[start] <= '9') {
    uint64_t value = 0;
    size_t i = start;
    for (; i < info.size() && info[i] >= '0' && info[i] <= '9'; ++i) {
      value = value * 10 + static_cast<uint64_t>(info[i] - '0');
      if (value > UINT32_MAX) return numbers;
    }
    numbers.push_back(value);
    const size_t comma = info.find(',', i);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return numbers;
}

void checkFragments(const std::vector<InetBookFragment>& fragments, int count, const std::string& guid)
{
  fuzz_check(count == -1 ? fragments.empty() : count == static_cast<int>(fragments.size()));
  fuzz_check(guid.empty() || inet_book_guid_valid(guid));
  for (size_t i = 0; i < fragments.size(); ++i) {
    const InetBookFragment& f = fragments[i];
    fuzz_check(f.number == i + 1);
    fuzz_check(f.bookId == 42);
    fuzz_check(f.duration == 0);
    fuzz_check(!f.link.empty());
    fuzz_check(f.link.find_first_of(std::string("\r\n\t#\0", 5)) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\xFF');
  const bool marked = split != std::string::npos;
  if (!marked) split = input.size() / 2;
  const std::string playlist = input.substr(0, split);
  const std::string info = input.substr(marked ? split + 1 : split);

  std::vector<InetBookFragment> plain;
  std::string plainGuid;
  const int plainCount = dbInternetBookStorage::parseBookContentHttp(42, playlist, plain, plainGuid);
  checkFragments(plain, plainCount, plainGuid);
  for (const InetBookFragment& f : plain) fuzz_check(f.downloaded == 0);

  std::vector<InetBookFragment> withInfo;
  std::string infoGuid;
  const int infoCount = dbInternetBookStorage::parseBookContentHttp2(42, playlist, info, withInfo, infoGuid);
  checkFragments(withInfo, infoCount, infoGuid);
  fuzz_check(infoCount == plainCount && infoGuid == plainGuid && withInfo.size() == plain.size());

  const std::vector<uint64_t> numbers = infoNumbers(info);
  const bool filled = numbers.size() == withInfo.size();
  for (size_t i = 0; i < withInfo.size(); ++i) {
    fuzz_check(withInfo[i].link == plain[i].link && withInfo[i].size == plain[i].size);
    fuzz_check(withInfo[i].downloaded == (filled ? numbers[i] : 0));
  }
  return 0;
}
