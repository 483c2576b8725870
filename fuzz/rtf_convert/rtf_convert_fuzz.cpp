// Feeds arbitrary sources to ConvertRtf2Txt, once without a progress callback and once with one
// that cancels at a call picked by the input's size. Broken invariants abort:
// - a result other than 0 or 1, or a text longer than the source (every text byte is made of
//   at least one source byte);
// - percentages that do not start at 0, fall, leave 0..100, or arrive with the cancel byte set;
//   a call after the cancel;
// - with the callback, a text or result that differs from the run without it, or, when
//   cancelled, a result of 1 or a text that is not a beginning of the whole text.
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* kSource = "/External Card/fuzz.rtf";
constexpr const char* kDestination = "/Internal Card/RUNTIME/fuzz.txt";

struct Progress {
  int calls = 0;
  int cancelAt = 0;
  int lastPercent = -1;
  bool cancelled = false;
};

Progress g_progress;

void onProgress(int percent, unsigned char* cancel, int, int)
{
  fuzz_check(!g_progress.cancelled && *cancel == 0);
  fuzz_check(g_progress.calls > 0 || percent == 0);
  fuzz_check(percent >= g_progress.lastPercent && percent <= 100);
  g_progress.lastPercent = percent;
  if (++g_progress.calls == g_progress.cancelAt) {
    *cancel = 1;
    g_progress.cancelled = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  root.writeFile(kSource, std::string_view(reinterpret_cast<const char*>(data), size));

  const int result = ConvertRtf2Txt(kSource, kDestination, nullptr, nullptr);
  const std::string text = root.readFile(kDestination);
  fuzz_check(result == 0 || result == 1);
  fuzz_check(text.size() <= size);

  g_progress = Progress{};
  g_progress.cancelAt = static_cast<int>(size % 4);
  const int withProgress = ConvertRtf2Txt(kSource, kDestination, &onProgress, nullptr);
  const std::string textWithProgress = root.readFile(kDestination);
  fuzz_check(g_progress.calls >= 1);
  if (!g_progress.cancelled) {
    fuzz_check(withProgress == result && textWithProgress == text);
  } else {
    fuzz_check(withProgress == 0);
    fuzz_check(text.compare(0, textWithProgress.size(), textWithProgress) == 0);
  }
  return 0;
}
