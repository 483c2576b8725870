// Feeds arbitrary bytes to the DAISY Online fault reader and to the boolean result check: a
// known kind or none, a kind only from a text that names a fault, texts within the input.
#include "fuzz/fuzz_support.h"
#include "online/daisyonline/daisy_online_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const DaisyFaultInfo fault = readFault(text);
  fuzz_check(fault.kind == -1 || (fault.kind >= 1 && fault.kind <= 5));
  fuzz_check(fault.kind == -1 || text.find("Fault") != std::string::npos);
  fuzz_check(fault.code.size() <= size && fault.string.size() <= size);
  const DaisyFaultInfo again = readFault(text);
  fuzz_check(again.kind == fault.kind && again.code == fault.code && again.string == fault.string);
  const bool result = isResultTrue(text, "/SoapEnv:Envelope/SoapEnv:Body/do:logOnResponse/do:logOnResult/text()");
  fuzz_check(!result || text.find("true") != std::string::npos);
  return 0;
}
