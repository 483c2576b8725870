// The registry file on the host: reading it with the identity of what was read (so that a
// change made by another process is noticed), replacing it atomically, and the lock that
// writers of every process hold over its folder.
#pragma once

#include "platform/wince/wintypes.h"

#include <ctime>
#include <string>
#include <sys/types.h>

// What tells one version of the file from another: a replaced file is a new inode.
struct RegistryFileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  // Same file, unchanged since (both missing counts as the same).
  bool operator==(const RegistryFileStamp& other) const;
};

// The identity of the file as it is now (`exists` false when it is missing).
DWORD registry_file_stamp(const std::string& hostPath, RegistryFileStamp& stamp);

// The file's text and identity; a missing file reads as empty. ERROR_SUCCESS or the error.
DWORD registry_file_read(const std::string& hostPath, std::string& text, RegistryFileStamp& stamp);

// Writes the text to a temporary file beside the registry file, syncs it and renames it over
// the file, so readers see the old or the new text whole. Gives the new file's identity.
DWORD registry_file_replace(const std::string& hostPath, const std::string& text,
                            RegistryFileStamp& stamp);

// An exclusive lock over the registry file's folder (made when missing) for one change.
class cRegistryFileLock {
public:
  explicit cRegistryFileLock(const std::string& hostPath);
  ~cRegistryFileLock();
  cRegistryFileLock(const cRegistryFileLock&) = delete;
  cRegistryFileLock& operator=(const cRegistryFileLock&) = delete;

  // ERROR_SUCCESS when the lock is held.
  DWORD error() const { return m_error; }

private:
  int m_folder = -1;
  DWORD m_error = ERROR_SUCCESS;
};
