// The reader of book information files (".lgk"): marker, key and GUID lines, and one fragment
// per other line, a path below the folder of the book file.
#pragma once

#include "books/bookfiles/BookFragment.h"

#include <string>
#include <string_view>
#include <vector>

// Reads the fragments of a book information text (ended by its first zero byte) into
// `fragments`, relative to `baseFolder`; fragments that lie directly in `listingFolder` (the
// book file's path without its extension) must be in its listing, which gives their sizes.
// Lines that would leave the base folder are skipped. `guid` gets the last GUID line's 32 digits,
// else stays empty. Returns 1 (also without fragments); 0 refused: a Unicode text, a listing
// folder that cannot be listed, a fragment missing from the listing or from the file system
// (the latter spoken as a bad book format); negative when the medium is gone.
int parseBookContentLgk(const std::string& baseFolder, const std::string& listingFolder, std::string_view text,
                        std::vector<BookFragment>& fragments, std::string& guid);
