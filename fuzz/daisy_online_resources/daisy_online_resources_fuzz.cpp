// Feeds arbitrary bytes to the DAISY Online resource list reader: never more resources than
// the text has "resource" tags, and the same list every time.
#include "fuzz/fuzz_support.h"
#include "online/daisyonline/daisy_online_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto resources = parseContentResources(text);
  fuzz_check(resources == parseContentResources(text));
  if (!resources) return 0;
  size_t tags = 0;
  for (size_t at = text.find("resource"); at != std::string::npos; at = text.find("resource", at + 1)) ++tags;
  fuzz_check(resources->size() <= tags);
  for (const DaisyContentResource& resource : *resources) {
    fuzz_check(resource.uri.size() <= size && resource.mimeType.size() <= size && resource.localURI.size() <= size);
  }
  return 0;
}
