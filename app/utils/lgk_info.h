// The book information file of a talking-book folder (".lgk"): the title and the author that
// the talking-book reader shows and speaks. Files marked "#Bookvane OEM" are in CP866, files
// marked "#Bookvane UTF-8" in UTF-8, any other in Windows-1251.
#pragma once

#include <string>

// Title and author of a book, in Windows-1251.
struct BookInfo {
  std::string title;
  std::string author;
};

// Reads the "#Title=" and "#Author=" lines (the last of each wins) of the file at a
// Windows-1251 device path into `info`; values not found leave it unchanged. Returns false
// only when the file cannot be opened.
bool get_lgk_info(const std::string& path, BookInfo& info);
