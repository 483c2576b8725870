// Converts arbitrary containers as the ODT document "/External Card/fz/doc.odt" through the
// conversion front. An input that begins with "PK" is the archive itself; any other is split
// at the byte 0x1E into the "mimetype" (stored; none when empty) and "content.xml". The
// invariants are docdb_check.h's.
#include "fuzz/docdb_fb2/docdb_check.h"
#include "testsupport/cZipMaker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* const source = "/External Card/fz/doc.odt";
  const cTempDeviceRoot& root = docdb_fuzz::deviceRoot();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    root.writeFile(source, input);
  } else {
    const size_t split = input.find('\x1e');
    const std::string_view mimetype = input.substr(0, split);
    const std::string_view content = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    cZipMaker zip;
    if (!mimetype.empty()) zip.addStored("mimetype", std::string(mimetype));
    zip.add("content.xml", std::string(content));
    root.writeFile(source, "");
    fuzz_check(zip.write(root.hostPath(source)));
  }
  docdb_fuzz::convertAndCheck(source, {0, 3, 6}, 1, -1, false);
  return 0;
}
