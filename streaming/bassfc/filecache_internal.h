// What the download cache's files share inside the unit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class cWaitSound;

// Opens a Windows-1251 device path with fopen's mode; null (errno set) when the path is refused.
FILE* fc_fopen(const std::string& devicePath, const char* mode);
// The length of the file at the device path; -1 when it does not exist.
int64_t fc_file_length(const std::string& devicePath);

// The shared wait sound of the packets kind: started for one more user, or stopped for one.
// Made at the first start while any cache object lives, released with the last object.
void fc_wait_sound_play();
void fc_wait_sound_stop();
void fc_wait_sound_object_born();
void fc_wait_sound_object_gone();
// Users of the shared sound now (0 when it does not exist); for tests.
int fc_wait_sound_count();
