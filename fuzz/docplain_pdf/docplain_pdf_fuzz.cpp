// docplain over arbitrary bytes as a .pdf file; see docplain_fuzz.h for the invariants.
#include "fuzz/docplain_docx/docplain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  return docplain_fuzz::parseBytes(data, size, docplain_fuzz::ePdf);
}
