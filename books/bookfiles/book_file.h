// Reading a talking book's file (".lgk" or ".m3u") into its fragments.
#pragma once

#include "books/bookfiles/BookFragment.h"

#include <string>
#include <vector>

// The largest book file that is read; a larger one is refused.
constexpr unsigned long long kMaxBookFileBytes = 5242880;

// Reads the book file at a device path and fills `fragments` by the reader its extension
// names, without regard to case. Returns 1 or more on success; 0 refused (too large, an
// extension of another kind, or refused by its reader); negative, or 0 for a missing file,
// after a file error, which leaves `fragments` as it was.
int readBookFile(const std::string& bookfile, std::vector<BookFragment>& fragments);

// The title that the M3U book file at a device path gives itself (m3uBookTitle), read
// without a spoken report; "" when it names none or cannot be read.
std::string readM3uBookTitle(const std::string& bookfile);
