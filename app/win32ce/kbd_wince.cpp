#include "app/win32ce/kbd_wince.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/debug_output.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint16_t kDefaultPort = 5051;
constexpr size_t kDatagramSize = 8;
constexpr size_t kWordOffset = 4;
constexpr unsigned kCodePage = 1251;

std::once_flag g_started;
std::mutex g_boundLock;
std::condition_variable g_boundChanged;
uint16_t g_boundPort = 0;

// The address to listen on: loopback, so that only this host can press keys, unless the
// environment opens it to a network on purpose.
bool listenAddress(sockaddr_in& address)
{
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(kDefaultPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (const char* port = std::getenv("VOCAMOR_REMOTE_KBD_PORT"); port && *port) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(port, &end, 10);
    if (*end != '\0' || value > 65535) return false;
    address.sin_port = htons(static_cast<uint16_t>(value));
  }
  if (const char* bind = std::getenv("VOCAMOR_REMOTE_KBD_BIND"); bind && *bind) {
    if (inet_pton(AF_INET, bind, &address.sin_addr) != 1) return false;
  }
  return true;
}

void publishBoundPort(uint16_t port)
{
  {
    std::lock_guard guard(g_boundLock);
    g_boundPort = port;
  }
  g_boundChanged.notify_all();
}

void receiveLoop(int socketFd)
{
  uint8_t datagram[kDatagramSize];
  for (;;) {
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

void remoteKeyboardThread()
{
  ThrLedgerRegisterThread(".\\win32ce\\kbd_wince", 70, "kbdWinCe", 0);
  const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
  if (socketFd < 0) {
    debug_output_printf(kCodePage, false, "ERROR: Can't create socket\n");
    return;
  }
  sockaddr_in address{};
  if (!listenAddress(address)) {
    debug_output_printf(kCodePage, false, "ERROR: Can't bind, error %d\n", EINVAL);
    close(socketFd);
    return;
  }
  if (bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    debug_output_printf(kCodePage, false, "ERROR: Can't bind, error %d\n", errno);
    close(socketFd);
    return;
  }
  debug_output_printf(kCodePage, false, "Bind OK\n");
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(socketFd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  publishBoundPort(ntohs(bound.sin_port));
  receiveLoop(socketFd);
}

}  // namespace

std::optional<uint16_t> kbd_wince_datagram_word(const uint8_t* data, size_t length)
{
  if (length < kWordOffset + 2) return std::nullopt;
  return static_cast<uint16_t>(data[kWordOffset] | (data[kWordOffset + 1] << 8));
}

void wince_kbd_init()
{
  std::call_once(g_started, [] { std::thread(remoteKeyboardThread).detach(); });
}

uint16_t wince_kbd_bound_port(uint32_t waitMs)
{
  std::unique_lock guard(g_boundLock);
  g_boundChanged.wait_until(guard, clock_deadline(waitMs), [] { return g_boundPort != 0; });
  return g_boundPort;
}
