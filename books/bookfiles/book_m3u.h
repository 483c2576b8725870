// The reader of M3U lists used as talking books: each local entry of an extended M3U list is a
// fragment, in list order, with the duration the list gives; the list's "#PLAYLIST:" line
// names the book.
#pragma once

#include "books/bookfiles/BookFragment.h"

#include <string>
#include <string_view>
#include <vector>

// Reads the local entries of an M3U text into `fragments` (emptied first), their locations
// resolved against `baseFolder`; entries that would leave it and URLs are skipped. Returns 1
// when every entry was sized (also for none); 0 when the text is no extended M3U list; else
// the failed size query's result, the fragments sized before it kept.
int parseBookContentM3u(const std::string& baseFolder, std::string_view text, std::vector<BookFragment>& fragments);

// The book's title from the "#PLAYLIST:" line of an extended M3U text, in Windows-1251 (a
// UTF-8 list is converted, an 8-bit one taken as Windows-1251); "" when the list names none.
std::string m3uBookTitle(std::string_view text);
