// Feeds arbitrary bytes to the manifest parser and checks what it promises: values without
// blanks at their ends or line breaks, a version only from digits, and the image-name
// confinement answering for every name.
#include "connectivity/firmware/esp_manifest.h"
#include "connectivity/firmware/esp_package.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void checkValue(const std::wstring& value)
{
  if (value.empty()) return;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  fuzz_check(!blank(value.front()) && !blank(value.back()));
  fuzz_check(value.find(L'\n') == std::wstring::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EspFirmwareManifest manifest;
  EspParseManifest(text, manifest);
  if (!manifest.versionValid) fuzz_check(manifest.version == 0);
  for (const std::wstring* value : {&manifest.boot, &manifest.user1, &manifest.init, &manifest.blank,
                                    &manifest.bootMd5, &manifest.user1Md5, &manifest.initMd5, &manifest.blankMd5}) {
    checkValue(*value);
    const bool confined = EspIsConfinedName(*value);
    if (value->find(L"..") == std::wstring::npos && (value->empty() || (value->front() != L'\\' && value->front() != L'/')) &&
        (value->size() < 3 || (*value)[1] != L':'))
      fuzz_check(confined);
    (void)EspIsMd5Text(*value);
  }
  // Parsing the same text twice gives the same result.
  EspFirmwareManifest again;
  EspParseManifest(text, again);
  fuzz_check(again.version == manifest.version && again.boot == manifest.boot && again.blankMd5 == manifest.blankMd5);
  return 0;
}
