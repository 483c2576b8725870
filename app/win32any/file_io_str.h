// The file layer's operations for paths held in standard strings (Windows-1251), reporting
// their failures like the operations they forward to.
#pragma once

#include <cstdint>
#include <string>

// Copies a file: 1 on success, else the class of the failure reported on the source path.
int copy_file(const std::string& source, const std::string& target, bool failIfExists,
              int reportMode, bool log);

// create_dir_tree_a for a string path.
int create_dir_tree(const std::string& path, bool skipLast, int reportMode, bool log);

// Renames or moves: 1 on success, else the class of the failure, spoken and logged.
int move_file(const std::string& source, const std::string& target);

// delete_file_a for a string path.
int delete_file(const std::string& path, int reportMode, bool log);

// Returns whether the path is a folder; a missing path is a silent false, other failures are
// logged.
bool is_directory(const std::string& path);

// Returns whether the path exists and is not a folder; failures as is_directory_a.
bool is_regular_file(const std::string& path, int reportMode, bool log);

// The low 32 bits of a file's size by file_stat, speaking and logging every failure.
int get_file_size(const std::string& path, uint32_t* size);

// The whole size of a file by file_stat.
int get_file_size64(const std::string& path, uint64_t* size, int reportMode, bool log);
