// Feeds arbitrary bytes to the update description reader for two families and checks what a
// successful read promises: a full package address without blanks around it, and file names
// of the named packages that stay inside the card's folder.
#include "app/update/update_download.h"
#include "app/update/update_info.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool blankAtEnds(const std::string& text)
{
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

void checkAddress(const std::string& url)
{
  fuzz_check(!blankAtEnds(url));
  std::string name;
  if (!update_package_file_name(url, name)) return;
  fuzz_check(!name.empty() && name != "." && name != "..");
  fuzz_check(name.find_first_of("/\\:") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const char* family : {UPDATE_FAMILY, "301"}) {
    UpdateInfo info;
    const bool found = ParseUpdateDescription(body, family, info);
    if (found) fuzz_check(!info.full_update_zip.empty());
    if (info.full_update_zip.empty()) fuzz_check(info.small_update_zip.empty() && info.babile_update_zip.empty());
    for (const std::string* url : {&info.full_update_zip, &info.small_update_zip, &info.babile_update_zip})
      checkAddress(*url);
    update_url_is_https(info.full_update_zip);
  }
  return 0;
}
