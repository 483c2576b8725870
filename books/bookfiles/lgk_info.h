// The title and author of a book information file (".lgk"), as the readers speak them.
#pragma once

#include <string>

struct sLgkInfo {
  std::string title;   // Windows-1251
  std::string author;  // Windows-1251
};

// Reads the "#Title=" and "#Author=" key lines of the file at a device path, converted to
// Windows-1251 from the encoding its marker line names. False when the file cannot be opened
// (the record stays empty); true otherwise, also when no key was found.
bool get_lgk_info(const std::string& path, sLgkInfo& info);
