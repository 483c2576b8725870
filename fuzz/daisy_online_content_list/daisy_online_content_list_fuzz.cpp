// Feeds arbitrary bytes to the DAISY Online content list reader: a list is never longer than
// the text has "contentItem" tags, it comes only from a text naming a "contentList", and it is
// the same every time.
#include "fuzz/fuzz_support.h"
#include "online/daisyonline/daisy_online_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto list = parseContentList(text);
  const auto again = parseContentList(text);
  fuzz_check(list == again);
  if (!list) return 0;
  size_t tags = 0;
  for (size_t at = text.find("contentItem"); at != std::string::npos; at = text.find("contentItem", at + 1)) ++tags;
  // Entities of an internal DTD may hold tags of their own, but they stay references.
  fuzz_check(list->size() <= tags);
  fuzz_check(text.find("contentList") != std::string::npos);
  return 0;
}
