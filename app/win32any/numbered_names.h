// Free numbered names in a folder ("Запись 00007.mp3", "RECORDS3"): the next number after the
// highest one that the folder's names already carry.
#pragma once

#include <cstddef>

// Lists the folder (files, or folders when `countFolders`), reads a number from each name
// with `scanfTemplate` and writes folder + "/" + `sprintfTemplate` filled with the highest
// number plus one (1 for an empty or missing folder) into `buffer` of `size` bytes. Returns
// true with the number stored in `number` when given; false when the folder cannot be listed
// or the name does not fit.
bool seek_next_filename(const char* folder, const char* scanfTemplate,
                        const char* sprintfTemplate, bool countFolders, char* buffer, size_t size,
                        unsigned* number);
