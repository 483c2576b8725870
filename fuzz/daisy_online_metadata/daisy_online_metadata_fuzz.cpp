// Feeds arbitrary bytes to the DAISY Online metadata reader: no field is longer than the text
// (entities stay references), and the record is the same every time.
#include "fuzz/fuzz_support.h"
#include "online/daisyonline/daisy_online_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const DaisyContentMetadata metadata = parseContentMetadata(text);
  fuzz_check(metadata == parseContentMetadata(text));
  for (const std::string* field : {&metadata.title, &metadata.identifier, &metadata.format, &metadata.language,
                                   &metadata.description, &metadata.narrator, &metadata.size, &metadata.audioTitleUri}) {
    fuzz_check(field->size() <= size);
  }
  return 0;
}
