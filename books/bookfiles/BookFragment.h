// One fragment of a talking book on a card: an audio file named by the book's information
// file or M3U list, numbered from 1 in the order of that file.
#pragma once

#include <cstdint>
#include <string>

struct BookFragment {
  std::string path;       // full device path of the audio file (Windows-1251)
  uint32_t size = 0;      // bytes, read when the book is opened
  int32_t duration = 0;   // milliseconds; 0 until known (from the M3U list or once played)
};
