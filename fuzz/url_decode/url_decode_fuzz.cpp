// Feeds arbitrary bytes to urlDecode and checks what must hold for any text: the result never
// grows, it is true exactly when every "%" starts "%%" or a hexadecimal pair, and texts
// escaped by escapeCharPercent or libcurl decode back to themselves. A broken rule aborts.
#include "internet/webhelpers/web_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isHex(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool everyPercentIsReadable(const std::string& text)
{
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

void roundTrip(const std::string& escaped, const std::string& original)
{
  std::string back;
  if (!urlDecode(back, escaped) || back != original) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  const bool ok = urlDecode(decoded, text);
  if (decoded.size() > text.size()) std::abort();
  if (ok != everyPercentIsReadable(text)) std::abort();

  const char chosen = text.empty() ? '/' : text[0];
  roundTrip(escapeCharPercent(text, chosen), text);
  roundTrip(curlEscapeString(text), text);
  return 0;
}
