// Feeds arbitrary bodies to the reader of the recognition answer. A transcript it finds is a
// text that stands in the body; none found leaves the transcript empty.
#include "fuzz/fuzz_support.h"
#include "internet/speech/speech_input.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string transcript;
  const bool found = parseSpeechAnswer(body, transcript);
  if (!found) fuzz_check(transcript.empty());
  return 0;
}
