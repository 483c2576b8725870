// Voice labels of FM stations as files: whether a station has one, and its removal.
#pragma once

#include <string>

// The label path of the station when a label file is there; "" when it is missing or a folder
// (a failure of the query other than a missing file is reported by the file layer first).
std::string fmVoiceLabel(int list, int station);

// Deletes the station's label; true when it is gone or was never there (other failures are
// reported by the file layer).
bool fmDeleteVoiceLabel(int list, int station);
