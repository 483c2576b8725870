// Feeds arbitrary bytes to the router's answer parsers and checks what they promise: a login
// is accepted only from a parsed answer, a status that does not parse leaves every field
// empty, and every level read from a field names one of the four signal words.
#include "connectivity/router/router_answers.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkLevel(const std::string& field)
{
  const char* word = routerSignalWord(static_cast<int>(std::strtol(field.c_str(), nullptr, 10) % 100000));
  fuzz_check(std::strcmp(word, "MSGID_VERY_WEAK") == 0 || std::strcmp(word, "MSGID_WEAK") == 0 ||
             std::strcmp(word, "MSGID_STRONG") == 0 || std::strcmp(word, "MSGID_VERY_STRONG") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string body(reinterpret_cast<const char*>(data), size);
  bool accepted = true;
  if (!routerParseLoginAnswer(body, accepted)) fuzz_check(!accepted);
  RouterStatusFields fields;
  fields.rssi = "stale";
  if (!routerParseStatusAnswer(body, fields)) {
    fuzz_check(fields.modemMainState.empty() && fields.rssi.empty() && fields.batteryValue.empty());
    return 0;
  }
  checkLevel(fields.rssi);
  checkLevel(fields.lteRsrp);
  return 0;
}
