// Feeds arbitrary bytes to ConvertXHTML2Txt as a page. Broken invariants abort:
// - the conversion of a readable page fails, or the text holds a byte 0 or more bytes than
//   the page (no markup gives more text than it takes);
// - the progress does not start at 0, falls, leaves 0..100, or does not end at 100;
// - appending to an existing text gives anything but that text followed by the same text;
// - the stripper fed the page byte by byte or in blocks of another size gives another text.
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/html/html_stripper.h"
#include "txtextract/txtextract.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kPage = "/Internal Card/fuzz.html";
constexpr const char* kText = "/Internal Card/fuzz.txt";

std::vector<int> g_percents;

void recordProgress(int percent, unsigned char* cancel)
{
  fuzz_check(*cancel == 0);
  g_percents.push_back(percent);
}

std::string strippedInBlocks(std::string_view page, size_t block)
{
  cHtmlStripper stripper;
  std::string text;
  for (size_t at = 0; at < page.size(); at += block)
    stripper.feed(page.data() + at, std::min(block, page.size() - at), text);
  stripper.finish(text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  root.writeFile(kPage, page);

  g_percents.clear();
  fuzz_check(ConvertXHTML2Txt(kPage, kText, 0, &recordProgress) == 1);
  const std::string text = root.readFile(kText);
  fuzz_check(text.size() <= size && text.find('\0') == std::string::npos);
  fuzz_check(!g_percents.empty() && g_percents.front() == 0);
  for (size_t i = 1; i < g_percents.size(); ++i) fuzz_check(g_percents[i] >= g_percents[i - 1]);
  fuzz_check(g_percents.back() == (size == 0 ? 0 : 100));

  fuzz_check(ConvertXHTML2Txt(kPage, kText, 1, nullptr) == 1);
  fuzz_check(root.readFile(kText) == text + text);

  fuzz_check(strippedInBlocks(page, 1) == text);
  fuzz_check(strippedInBlocks(page, 7 + size % 500) == text);
  return 0;
}
