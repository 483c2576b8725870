// The two halves of reading a DAISY 3 book: its package (the SMIL files of the spine and the
// NCX's name) and its NCX (metadata, navigation map and page list). Failure texts come without
// the " Файл " that the conversion appends; malformed XML throws cDaisyXmlError.
#pragma once

#include "txtextract/daisy/daisy_book.h"

#include <string>
#include <vector>

// Reads the package: the device paths of the SMIL files of its spine, in order, and the NCX's
// href as written in the manifest (empty when there is none). `readBuffer` takes the package's
// text and serves the book's later files.
bool ReadDaisy3Package(const std::string& packagePath, std::vector<std::string>& smilPaths, std::string& ncxReference,
                       std::string& errorText, std::string& readBuffer);

// Reads the NCX named by `ncxReference` relative to the package's folder.
bool ReadDaisy3Ncx(const std::string& packagePath, const std::string& ncxReference, DaisyBookMeta& meta,
                   NavEntryMap& entries, std::string& errorText, std::string& readBuffer);
