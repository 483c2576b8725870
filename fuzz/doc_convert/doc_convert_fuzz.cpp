// Feeds arbitrary bytes to ConvertDoc2Txt as a document on a temporary device root, three times:
// with a progress callback, without one, and cancelling at the first call. Broken invariants
// abort:
// - a result other than 0 or 1;
// - a percentage outside 0..100 or falling, a cancel byte not cleared before a call, or a
//   successful conversion with progress calls whose last is not 100;
// - a conversion without a callback whose result or text differs from the one with it;
// - a cancel at the first call that does not give 0 with an empty text, or that happens where
//   the first run made no call at all (then the results must agree).
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDoc = "/External Card/fuzz.doc";
constexpr const char* kText = "/External Card/fuzz.txt";

struct Progress {
  std::vector<int> percents;
  bool cancelFirst = false;
};

Progress g_progress;

void onProgress(int percent, unsigned char* cancel)
{
  fuzz_check(*cancel == 0);
  fuzz_check(percent >= 0 && percent <= 100);
  fuzz_check(g_progress.percents.empty() || percent >= g_progress.percents.back());
  g_progress.percents.push_back(percent);
  if (g_progress.cancelFirst) *cancel = 1;
}

struct Run {
  int result = 0;
  std::string text;
  size_t calls = 0;
};

Run convert(const cTempDeviceRoot& root, TxtProgressFn progress, bool cancelFirst)
{
  root.remove(kText);
  g_progress = Progress{};
  g_progress.cancelFirst = cancelFirst;
  Run run;
  run.result = ConvertDoc2Txt(kDoc, kText, progress);
  fuzz_check(run.result == 0 || run.result == 1);
  run.text = root.readFile(kText);
  run.calls = g_progress.percents.size();
  if (run.result == 1 && run.calls > 0) fuzz_check(g_progress.percents.back() == 100);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  root.writeFile(kDoc, std::string_view(reinterpret_cast<const char*>(data), size));

  const Run withProgress = convert(root, &onProgress, false);
  const Run quiet = convert(root, nullptr, false);
  fuzz_check(quiet.result == withProgress.result && quiet.text == withProgress.text);

  const Run cancelled = convert(root, &onProgress, true);
  if (withProgress.calls > 0) {
    fuzz_check(cancelled.result == 0 && cancelled.calls == 1 && cancelled.text.empty());
  } else {
    fuzz_check(cancelled.result == withProgress.result && cancelled.text == withProgress.text);
  }
  return 0;
}
