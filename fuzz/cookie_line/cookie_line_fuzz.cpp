// Feeds arbitrary bytes, line by line, to the cookie-list line reader. Every field must come
// back terminated within its buffer and a parsed line must have had six tabs.
#include "internet/webclient/cookie_snapshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkTerminated(const char* field, size_t size)
{
  if (memchr(field, '\0', size) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    CookieEntry entry;
    const bool parsed = parseCookieLine(line.c_str(), entry);
    checkTerminated(entry.domain, sizeof(entry.domain));
    checkTerminated(entry.path, sizeof(entry.path));
    checkTerminated(entry.name, sizeof(entry.name));
    checkTerminated(entry.value, sizeof(entry.value));
    // Only the part before a NUL byte is the line the reader sees.
    const std::string seen(line.c_str());
    size_t tabs = 0;
    for (char c : seen) tabs += c == '\t';
    if (parsed && tabs < 6) std::abort();
    if (!parsed && tabs >= 6) std::abort();
    start = end + 1;
  }
  return 0;
}
