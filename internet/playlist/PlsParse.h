// PLS playlists (an ini file with a [playlist] section of FileN, TitleN and LengthN keys).
#pragma once

#include "internet/playlist/M3uPlaylist.h"

#include <istream>
#include <string>

// Appends one entry per "File<n>" key of section "playlist", in the ini reader's key order
// (by name without regard to case, so File10 comes before File2). Network entries take their
// name from "Title<n>" ("Без названия " when empty) and their duration from "Length<n>"; a
// negative duration makes them "stream" entries. False when the text is no ini file.
bool PlsParse(M3uPlaylist& playlist, std::istream& text, std::string& errorText);
