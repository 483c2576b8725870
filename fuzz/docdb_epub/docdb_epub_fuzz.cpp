// Converts arbitrary books as the EPUB "/External Card/fz/book.epub" through the conversion
// front. An input that begins with "PK" is the archive itself; any other is split at the byte
// 0x1E into, in this order, "META-INF/container.xml", "OEBPS/content.opf",
// "OEBPS/Text/ch1.xhtml" and "OEBPS/ch2.xhtml" (with a stored "mimetype" first). The
// invariants are docdb_check.h's; a finished book is paginated.
#include "fuzz/docdb_fb2/docdb_check.h"
#include "testsupport/cZipMaker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* const source = "/External Card/fz/book.epub";
  const cTempDeviceRoot& root = docdb_fuzz::deviceRoot();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    root.writeFile(source, input);
  } else {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= input.size() && parts.size() < 4) {
      size_t end = input.find('\x1e', start);
      if (end == std::string_view::npos) end = input.size();
      parts.emplace_back(input.substr(start, end - start));
      start = end + 1;
    }
    parts.resize(4);
    cZipMaker zip;
    zip.addStored("mimetype", "application/epub+zip").add("META-INF/container.xml", parts[0]);
    zip.add("OEBPS/content.opf", parts[1]).add("OEBPS/Text/ch1.xhtml", parts[2]).add("OEBPS/ch2.xhtml", parts[3]);
    root.writeFile(source, "");
    fuzz_check(zip.write(root.hostPath(source)));
  }
  docdb_fuzz::convertAndCheck(source, {0, 3}, 2, -1, true);
  return 0;
}
