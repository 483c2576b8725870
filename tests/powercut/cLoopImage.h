// An ext4 file system in a small sparse image file, mounted through a loop device: what the
// power-cut check runs the program on. A copy of the image file taken while it is mounted
// holds only what ext4 has handed to the block device, which is what a power cut leaves.
#pragma once

#include <string>

// Why loop devices cannot be attached and mounted here (not root, no loop devices, mount
// refused in a container); empty when they can.
std::string loopMountUnavailable();

// Makes `image` a sparse file of `megabytes` holding an ext4 file system with the content of
// the folder `from`; the error text when it failed, else empty.
std::string makeExt4Image(const std::string& image, unsigned megabytes, const std::string& from);

// Copies the image file as it stands, holes kept and nothing synced first (a sync would write
// out what a power cut loses); false when it could not be copied.
bool copyImageAsItStands(const std::string& image, const std::string& copy);

// Checks and mends the file system of an image as the device's own mount would (journal
// replayed, errors mended); e2fsck's exit code (0 clean, 1 mended, 4 and above: left damaged),
// its output in `report`.
int checkFileSystem(const std::string& image, std::string& report);

// The image attached to a free loop device and mounted read-write on `mountPoint`, unmounted and
// detached again when it goes, whatever failed in between.
class cLoopMount {
public:
  cLoopMount(const std::string& image, const std::string& mountPoint);
  ~cLoopMount();
  cLoopMount(const cLoopMount&) = delete;
  cLoopMount& operator=(const cLoopMount&) = delete;

  // Empty when mounted, else why not.
  const std::string& error() const { return m_error; }
  bool mounted() const { return m_mounted; }

  // Unmounts and detaches now; true when the mount is gone.
  bool release();

private:
  std::string m_mountPoint;
  std::string m_error;
  int m_loop = -1;
  bool m_mounted = false;
};
