// A card that fills up, for tests of what the program does when a write finds no room: a
// folder of a test's device root becomes a tmpfs of its own, holding what the folder held
// with a given room to spare, and can be filled up to a given remainder. The mount lives in a
// mount namespace of the test process (the programs it starts share it) and goes with it.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace small_card {

// Turns the host folder into a card of its own with `spareBytes` more room than what it
// holds; fails where the process may not mount (the caller skips its test then).
inline ::testing::AssertionResult makeSmallCard(const std::string& hostFolder, uint64_t spareBytes)
{
  static bool unshared = false;
  if (!unshared) {
    if (::unshare(CLONE_NEWNS) != 0) return ::testing::AssertionFailure() << "unshare: " << std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return ::testing::AssertionFailure() << "private mounts: " << std::strerror(errno);
    unshared = true;
  }
  uint64_t used = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder, error))
    if (entry.is_regular_file(error)) used += (entry.file_size(error) + 4095) / 4096 * 4096 + 4096;
  const std::string laid = hostFolder + ".laid";
  std::filesystem::rename(hostFolder, laid);
  std::filesystem::create_directory(hostFolder);
  const std::string options = "size=" + std::to_string(used + spareBytes + (1u << 20));
  if (::mount("tmpfs", hostFolder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return ::testing::AssertionFailure() << "mount: " << std::strerror(errno);
  std::filesystem::copy(laid, hostFolder, std::filesystem::copy_options::recursive, error);
  if (error) return ::testing::AssertionFailure() << "copy: " << error.message();
  std::filesystem::remove_all(laid);
  return ::testing::AssertionSuccess();
}

// Fills the card at the host folder until `leftBytes` (rounded to its blocks) stay free.
inline ::testing::AssertionResult fillCard(const std::string& hostFolder, uint64_t leftBytes)
{
  struct statvfs info {};
  if (::statvfs(hostFolder.c_str(), &info) != 0) return ::testing::AssertionFailure() << "statvfs";
  const uint64_t free = uint64_t{info.f_bavail} * info.f_frsize;
  if (free <= leftBytes) return ::testing::AssertionSuccess();
  std::ofstream filler(hostFolder + "/filler.bin", std::ios::binary | std::ios::app);
  const std::string block(1u << 16, '\0');
  for (uint64_t left = free - leftBytes; left > 0;) {
    const uint64_t count = std::min<uint64_t>(left, block.size());
    filler.write(block.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
  filler.close();
  return filler ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "filler";
}

// Takes the card away again (lazily: the program may still hold its files), leaving the
// folder empty; call it before the device root is removed.
inline void releaseCard(const std::string& hostFolder) { ::umount2(hostFolder.c_str(), MNT_DETACH); }

}  // namespace small_card
