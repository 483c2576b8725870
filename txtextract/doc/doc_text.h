// The text of a Word document: the piece table inside the table stream's Clx says where each
// run of characters lies in "WordDocument" and whether it is stored in 8 or 16 bits.
#pragma once

#include "txtextract/doc/cfb.h"
#include "txtextract/frame/table_file.h"
#include "txtextract/txtextract.h"

#include <cstdint>

enum eDocText {
  eDocTextWritten,
  eDocTextDamaged,    // the Clx or a piece lies outside its stream, or a piece ends before it starts
  eDocTextCancelled,  // through the progress callback
  eDocTextWriteFailed
};

// Writes every piece's characters in document order into `destination`: 8-bit runs as they
// are, 16-bit runs as Windows-1251 bytes without the characters that code page lacks.
// `progress` (may be null) hears the percentage after every chunk read.
eDocText doc_write_text(cfb_stream& wordDocument, cfb_stream& table, uint32_t fcClx, uint32_t lcbClx,
                        cTableFile& destination, TxtProgressFn progress);
