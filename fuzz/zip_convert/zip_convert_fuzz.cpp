// Feeds arbitrary containers to ConvertZip2Txt. An input that begins with "PK" is the archive
// itself; any other is split at the byte 0x1E into, in this order, the "mimetype" (stored; none
// when empty), "META-INF/container.xml", "OEBPS/content.opf" and two documents, written as
// "OEBPS/Text/ch1.xhtml" (also as "word/document.xml" and "content.xml") and "OEBPS/ch2.xhtml".
// Broken invariants abort:
// - a result other than 0 or 1;
// - a progress that does not start at 0, falls or leaves 0..100;
// - a text that holds a byte 0;
// - any file written but the text and the first working file (entry names never become paths).
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cZipMaker.h"
#include "txtextract/txtextract.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kSeparator = '\x1e';
constexpr const char* kSource = "/External Card/fuzz.zip";
constexpr const char* kFolder = "/Internal Card/RUNTIME/fuzz";
constexpr const char* kText = "/Internal Card/RUNTIME/fuzz/text.txt";
constexpr const char* kWork1 = "/Internal Card/RUNTIME/fuzz/w1";
constexpr const char* kWork2 = "/Internal Card/RUNTIME/fuzz/w2";
constexpr const char* kWork3 = "/Internal Card/RUNTIME/fuzz/w3";

std::vector<int> g_percents;

void recordProgress(int percent, unsigned char* cancel)
{
  fuzz_check(*cancel == 0);
  fuzz_check(percent >= 0 && percent <= 100);
  fuzz_check(g_percents.empty() ? percent == 0 : percent >= g_percents.back());
  g_percents.push_back(percent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  root.remove(kFolder);
  root.makeDir(kFolder);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    root.writeFile(kSource, input);
  } else {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= input.size() && parts.size() < 5) {
      size_t end = input.find(kSeparator, start);
      if (end == std::string_view::npos) end = input.size();
      parts.emplace_back(input.substr(start, end - start));
      start = end + 1;
    }
    parts.resize(5);
    cZipMaker zip;
    if (!parts[0].empty()) zip.addStored("mimetype", parts[0]);
    zip.add("META-INF/container.xml", parts[1]).add("OEBPS/content.opf", parts[2]);
    zip.add("OEBPS/Text/ch1.xhtml", parts[3]).add("word/document.xml", parts[3]).add("content.xml", parts[3]);
    zip.add("OEBPS/ch2.xhtml", parts[4]);
    fuzz_check(zip.write(root.hostPath(kSource)));
  }

  g_percents.clear();
  const int result = ConvertZip2Txt(kSource, kText, &recordProgress, kWork1, kWork2, kWork3);
  fuzz_check(result == 0 || result == 1);
  fuzz_check(root.readFile(kText).find('\0') == std::string::npos);
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(root.root())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root.root()).string();
    fuzz_check(name == "External Card/fuzz.zip" || name == "Internal Card/RUNTIME/fuzz/text.txt" ||
               name == "Internal Card/RUNTIME/fuzz/w1");
  }
  return 0;
}
