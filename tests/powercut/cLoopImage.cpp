#include "tests/powercut/cLoopImage.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a shell command line; its exit code (-1 when it could not run) and its output.
int runCaptured(const std::string& command, std::string& output)
{
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes around a path for the shell.
std::string quoted(const std::string& path)
{
  std::string text = "'";
  for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string makeExt4Image(const std::string& image, unsigned megabytes, const std::string& from)
{
  std::string output;
  // Inode tables and journal left unwritten (the mount does not fill them in either), so that
  // a large sparse image holds little more than its files and copies quickly.
  const int code = runCaptured("mkfs.ext4 -q -F -J size=16 -E lazy_itable_init=1,lazy_journal_init=1 -d " + quoted(from) +
                                   " " + quoted(image) + " " + std::to_string(megabytes) + "M",
                               output);
  return code == 0 ? std::string() : "mkfs.ext4 failed (" + std::to_string(code) + "): " + output;
}

bool copyImageAsItStands(const std::string& image, const std::string& copy)
{
  const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  struct stat info{};
  bool ok = ::fstat(in, &info) == 0 && ::ftruncate(out, info.st_size) == 0;
  // Only the extents that hold data: quick, so the copy is close to one moment.
  std::vector<char> buffer(1 << 20);
  for (off_t data = ok ? ::lseek(in, 0, SEEK_DATA) : -1; ok && data >= 0 && data < info.st_size;) {
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      ok = false;
      break;
    }
    for (off_t at = data; ok && at < hole;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
      const ssize_t got = ::pread(in, buffer.data(), want, at);
      ok = got > 0 && ::pwrite(out, buffer.data(), static_cast<size_t>(got), at) == got;
      at += got > 0 ? got : 0;
    }
    data = ::lseek(in, hole, SEEK_DATA);
  }
  ::close(in);
  return ::close(out) == 0 && ok;
}

int checkFileSystem(const std::string& image, std::string& report)
{
  return runCaptured("e2fsck -f -y " + quoted(image), report);
}

cLoopMount::cLoopMount(const std::string& image, const std::string& mountPoint) : m_mountPoint(mountPoint)
{
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    m_error = errnoText("/dev/loop-control");
    return;
  }
  const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (backing < 0) {
    m_error = errnoText(image);
    ::close(control);
    return;
  }
  // Another process may take the free device first: ask again.
  for (int attempt = 0; attempt < 20 && m_loop < 0; ++attempt) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      m_error = errnoText("LOOP_CTL_GET_FREE");
      break;
    }
    const std::string device = "/dev/loop" + std::to_string(number);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) {
      m_error = errnoText(device);
      break;
    }
    loop_config config{};
    config.fd = static_cast<uint32_t>(backing);
    // Detached by the kernel once unmounted and closed, even when this process dies.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    bool attached = ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
    if (!attached && (errno == EINVAL || errno == ENOTTY)) {
      // A kernel before 5.8: attach, then set the flags.
      attached = ::ioctl(loop, LOOP_SET_FD, backing) == 0;
      if (attached && ::ioctl(loop, LOOP_SET_STATUS64, &config.info) != 0) {
        ::ioctl(loop, LOOP_CLR_FD, 0);
        attached = false;
      }
    }
    if (attached) {
      m_loop = loop;
      // The card's default mount (ordered data, five-second commits), without the thread that
      // would zero the inode tables meanwhile.
      if (::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, "noinit_itable") == 0) {
        m_mounted = true;
        m_error.clear();
      } else {
        m_error = errnoText("mount " + device + " on " + mountPoint);
      }
      break;
    }
    m_error = errnoText("LOOP_CONFIGURE " + device);
    ::close(loop);
    if (errno != EBUSY) break;
  }
  ::close(backing);
  ::close(control);
}

cLoopMount::~cLoopMount() { release(); }

bool cLoopMount::release()
{
  if (m_mounted) {
    // A program just killed may still hold files for a moment.
    for (int attempt = 0; attempt < 100 && m_mounted; ++attempt) {
      if (::umount2(m_mountPoint.c_str(), 0) == 0) {
        m_mounted = false;
      } else if (errno == EBUSY) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else {
        break;
      }
    }
    // Still busy: take it out of the tree; the kernel lets it go with its last user.
    if (m_mounted && ::umount2(m_mountPoint.c_str(), MNT_DETACH) == 0) m_mounted = false;
  }
  if (m_loop >= 0) {
    ::ioctl(m_loop, LOOP_CLR_FD, 0);
    ::close(m_loop);
    m_loop = -1;
  }
  return !m_mounted;
}

std::string loopMountUnavailable()
{
  if (::geteuid() != 0) return "loop devices and mount need root; this test runs as uid " + std::to_string(::geteuid());
  if (::access("/dev/loop-control", R_OK | W_OK) != 0) return errnoText("no loop devices here: /dev/loop-control");
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(error) /
                                    ("vocamor-loopprobe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "mnt", error);
  std::filesystem::create_directories(dir / "from", error);
  const std::string image = (dir / "probe.img").string();
  std::string reason = makeExt4Image(image, 64, (dir / "from").string());
  if (reason.empty()) {
    cLoopMount mount(image, (dir / "mnt").string());
    if (!mount.mounted()) reason = "a loop device cannot be mounted here (" + mount.error() + ")";
  }
  std::filesystem::remove_all(dir, error);
  return reason;
}
