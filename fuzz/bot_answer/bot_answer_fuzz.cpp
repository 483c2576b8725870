// Feeds arbitrary bodies to the bot answer reader: a body it refuses leaves both outputs as
// they were, so the node keeps its dialogue.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/BotNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string dialogId = "kept";
  std::string answer = "kept";
  if (!parseBotAnswer(body, dialogId, answer)) {
    fuzz_check(dialogId == "kept" && answer == "kept");
  }
  return 0;
}
