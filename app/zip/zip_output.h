// Where the zip reader writes: folders and files below one host folder, reached name by name
// with descriptors and never through a symbolic link, so that no stored name leads outside
// that folder. Names are looked up without regard to case, as the device's file system does;
// new ones are created as given.
#pragma once

#include "app/zip/zip_meta.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An owned host descriptor (-1 none).
class cZipFd {
public:
  cZipFd() = default;
  explicit cZipFd(int fd) : m_fd(fd) {}
  ~cZipFd();
  cZipFd(cZipFd&& other) noexcept : m_fd(other.release()) {}
  cZipFd& operator=(cZipFd&& other) noexcept;
  cZipFd(const cZipFd&) = delete;
  cZipFd& operator=(const cZipFd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release();

private:
  int m_fd = -1;
};

// The UTF-8 names of a device path's components (either separator), empty and "." dropped.
std::vector<std::string> zip_path_components(std::wstring_view path);

// Opens the host folder `hostBase` (created, one level, when missing) and then each of
// `components` below it, creating those that are missing. Invalid when a folder cannot be
// reached: missing and not creatable, a file, or a symbolic link.
cZipFd zip_open_folder_chain(const std::string& hostBase, const std::vector<std::string>& components);

// Creates `name` in the folder anew (an existing file is emptied), for writing and held
// exclusively; invalid when it cannot be, or when the name is a link, folder or other
// non-regular file.
cZipFd zip_create_output_file(int folderFd, const std::string& name);

// Writes all `size` bytes; false on a failure or a full disk.
bool zip_write_all(int fd, const void* data, size_t size);

// Gives the written file its entry's times (the host keeps no creation time) and, for a
// read-only entry, drops its write permissions.
void zip_finish_output_file(int fd, const ZipTimes& times, bool readOnly);
