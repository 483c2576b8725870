#include "app/win32ce/kbd_wince.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/debug_output.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint16_t kDefaultPort = 5051;
constexpr size_t kDatagramSize = 8;
constexpr size_t kWordOffset = 4;
constexpr unsigned kCodePage = 1251;

// Start and stop come from the main thread; the lock keeps a test's restart orderly.
std::mutex g_lifeLock;
std::thread g_thread;
// Written to by the stop call; the receiving thread polls it beside its socket.
int g_stopFd = -1;
std::mutex g_boundLock;
std::condition_variable g_boundChanged;
uint16_t g_boundPort = 0;

// Where the remote keyboard listens, as configured, and the texts that name it in an error.
struct sListenPlace {
  sockaddr_in address{};
  std::string addressText;
  std::string portText;
};

// The address to listen on: loopback, so that only this host can press keys, unless the
// environment opens it to a network on purpose. False when the environment's port or address
// does not parse; the texts name what was configured all the same.
bool listenPlace(sListenPlace& place)
{
  place.address = {};
  place.address.sin_family = AF_INET;
  place.address.sin_port = htons(kDefaultPort);
  place.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  place.addressText = "127.0.0.1";
  place.portText = std::to_string(kDefaultPort);
  bool valid = true;
  if (const char* port = std::getenv("VOCAMOR_REMOTE_KBD_PORT"); port && *port) {
    place.portText = port;
    char* end = nullptr;
    const unsigned long value = std::strtoul(port, &end, 10);
    valid = *end == '\0' && value <= 65535;
    if (valid) place.address.sin_port = htons(static_cast<uint16_t>(value));
  }
  if (const char* bind = std::getenv("VOCAMOR_REMOTE_KBD_BIND"); bind && *bind) {
    place.addressText = bind;
    valid = inet_pton(AF_INET, bind, &place.address.sin_addr) == 1 && valid;
  }
  return valid;
}

void printBindError(int error, const sListenPlace& place)
{
  debug_output_printf(kCodePage, false, "ERROR: Can't bind, error %d (address %s, port %s)\n", error,
                      place.addressText.c_str(), place.portText.c_str());
}

// A program started by another on port 0 tells it the port it got: the number is written to
// the file VOCAMOR_REMOTE_KBD_PORT_FILE names, whole (written aside, then renamed into place).
void writeBoundPortFile(uint16_t port)
{
  const char* path = std::getenv("VOCAMOR_REMOTE_KBD_PORT_FILE");
  if (path == nullptr || *path == '\0') return;
  const std::string aside = std::string(path) + ".part";
  FILE* file = std::fopen(aside.c_str(), "w");
  if (file == nullptr) return;
  const bool written = std::fprintf(file, "%u\n", static_cast<unsigned>(port)) > 0;
  if (std::fclose(file) == 0 && written) std::rename(aside.c_str(), path);
}

void publishBoundPort(uint16_t port)
{
  {
    std::lock_guard guard(g_boundLock);
    g_boundPort = port;
  }
  g_boundChanged.notify_all();
}

// Receives until the stop descriptor becomes readable.
void receiveLoop(int socketFd, int stopFd)
{
  uint8_t datagram[kDatagramSize];
  pollfd sources[2] = {{socketFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(sources, 2, -1) < 0) {
      if (errno == EINTR) continue;
      debug_output_printf(kCodePage, false, "ERROR: code = %d\r\n", errno);
      return;
    }
    if (sources[1].revents != 0) return;
    if (sources[0].revents == 0) continue;
    const ssize_t received = recv(socketFd, datagram, sizeof datagram, 0);
    if (received < 0) {
      debug_output_printf(kCodePage, false, "ERROR: code = %d\r\n", errno);
      continue;
    }
    if (const auto word = kbd_wince_datagram_word(datagram, static_cast<size_t>(received))) {
      int_kbdOnNewScancode(*word);
    }
  }
}

void remoteKeyboardThread(int stopFd)
{
  ThrLedgerRegisterThread(".\\win32ce\\kbd_wince", 70, "kbdWinCe", 0);
  const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
  if (socketFd < 0) {
    debug_output_printf(kCodePage, false, "ERROR: Can't create socket\n");
    return;
  }
  sListenPlace place;
  if (!listenPlace(place)) {
    printBindError(EINVAL, place);
    close(socketFd);
    return;
  }
  if (bind(socketFd, reinterpret_cast<const sockaddr*>(&place.address), sizeof place.address) != 0) {
    printBindError(errno, place);
    close(socketFd);
    return;
  }
  debug_output_printf(kCodePage, false, "Bind OK\n");
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(socketFd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  writeBoundPortFile(ntohs(bound.sin_port));
  publishBoundPort(ntohs(bound.sin_port));
  receiveLoop(socketFd, stopFd);
  close(socketFd);
  publishBoundPort(0);
}

}  // namespace

std::optional<uint16_t> kbd_wince_datagram_word(const uint8_t* data, size_t length)
{
  if (length < kWordOffset + 2) return std::nullopt;
  return static_cast<uint16_t>(data[kWordOffset] | (data[kWordOffset + 1] << 8));
}

void wince_kbd_init()
{
  std::lock_guard guard(g_lifeLock);
  if (g_thread.joinable()) return;
  g_stopFd = eventfd(0, EFD_CLOEXEC);
  if (g_stopFd < 0) {
    sdlog_error("%s: Cannot open socket", __func__);
    return;
  }
  g_thread = std::thread(remoteKeyboardThread, g_stopFd);
}

void wince_kbd_stop()
{
  std::lock_guard guard(g_lifeLock);
  if (!g_thread.joinable()) return;
  const uint64_t one = 1;
  // An eventfd write of 1 fails only on counter overflow, which a single stop cannot reach.
  if (write(g_stopFd, &one, sizeof one) < 0) sdlog_error("%s: stop not signalled, error %d", __func__, errno);
  g_thread.join();
  close(g_stopFd);
  g_stopFd = -1;
  publishBoundPort(0);
}

uint16_t wince_kbd_bound_port(uint32_t waitMs)
{
  std::unique_lock guard(g_boundLock);
  g_boundChanged.wait_until(guard, clock_deadline(waitMs), [] { return g_boundPort != 0; });
  return g_boundPort;
}
