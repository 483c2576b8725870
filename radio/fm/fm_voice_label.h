// Where the voice label of an FM station lives: one MP3 per station, named by its number, in
// the folder of its list.
#pragma once

#include <string>

// The label path of `station` in list `list` (0 and 1 found, 2 favourite, any other the TV
// folder); also stored in `path`, which is returned.
std::string& FmVoiceLabelPath(std::string& path, int list, int station);
