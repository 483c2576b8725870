// Converts arbitrary bytes as the FictionBook file "/External Card/fz/book.fb2" through the
// conversion front; the invariants are docdb_check.h's.
#include "fuzz/docdb_fb2/docdb_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* const source = "/External Card/fz/book.fb2";
  docdb_fuzz::deviceRoot().writeFile(source, std::string_view(reinterpret_cast<const char*>(data), size));
  docdb_fuzz::convertAndCheck(source, {0, 3, 8}, 1, 8, false);
  return 0;
}
