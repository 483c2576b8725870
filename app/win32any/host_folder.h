// Reading a host folder the way every listing of the file layer sees it: names sorted by
// their bytes so that walks are the same on every file system, without "." and "..".
#pragma once

#include <string>
#include <vector>

// Fills `names` with the folder's entry names in byte order; false with errno set when the
// folder cannot be read.
bool io_list_host_folder(const std::string& hostFolder, std::vector<std::string>& names);
