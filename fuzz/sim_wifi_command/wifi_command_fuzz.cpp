// Feeds arbitrary bytes as the arguments of a "wifi" command to a fresh module. The reply must
// be one line starting "OK" or "ERR", scripted SSIDs and keys must fit the module's records,
// and every word must come back unchanged through quoting.
#include "platform/board/bus/cGpioModel.h"
#include "platform/board/control/sim_device_commands.h"
#include "platform/board/control/wifi_command_words.h"
#include "platform/board/wifi/cEsp8266Model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  cGpioModel gpio;
  cEsp8266Model module(gpio, 320);
  const std::string reply = sim_wifi_command(module, text);
  check(reply.rfind("OK", 0) == 0 || reply.rfind("ERR", 0) == 0);
  check(reply.find('\n') == std::string::npos && reply.find('\r') == std::string::npos);
  for (const auto& network : module.networks()) check(network.ssid.size() <= 32 && network.key.size() <= 64);
  check(sim_wifi_command(module, "status").find('\n') == std::string::npos);

  std::vector<std::string> words;
  std::string error;
  if (sim_split_words(text, words, error)) {
    for (const std::string& word : words) {
      std::vector<std::string> back;
      check(sim_split_words(sim_quote_word(word), back, error));
      check(back.size() == 1 && back[0] == word);
    }
  }
  return 0;
}
