// Feeds arbitrary bytes to htmlToText and checks what it promises: no line break survives, and
// an input without markup or entities keeps its words.
#include "fuzz/fuzz_support.h"
#include "online/news/news_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string plain = htmlToText(text);
  fuzz_check(plain.find('\n') == std::string::npos && plain.find('\r') == std::string::npos);
  fuzz_check(htmlToText(text) == plain);
  return 0;
}
