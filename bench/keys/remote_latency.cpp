// Latency from a remote-keyboard datagram leaving its sender on this host to kbd_get_key
// returning the key, over 10,000 presses; prints the median and the 99th percentile.
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32ce/kbd_wince.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 10000;

void sendWord(int socketFd, const sockaddr_in& address, uint16_t word)
{
  const uint8_t datagram[8] = {0, 0, 0, 0, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8), 0, 0};
  sendto(socketFd, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

double percentile(std::vector<double>& values, double fraction)
{
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
  return values[index];
}

}  // namespace

int main()
{
  setenv("VOCAMOR_REMOTE_KBD_PORT", "0", 1);
  // The program's logger keeps lines in memory; discard them here instead of printing.
  sdlog_set_sink([](int, const std::string&) {});
  kbd_init();
  wince_kbd_init();
  const uint16_t port = wince_kbd_bound_port(10000);
  if (port == 0) {
    std::fprintf(stderr, "remote keyboard did not bind\n");
    wince_kbd_stop();
    return 1;
  }
  const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  std::vector<double> micros;
  micros.reserve(kKeys);
  int lost = 0;
  int earlyWakes = 0;
  for (int i = 0; i < kKeys; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sendWord(socketFd, address, 0x0001);
    // A release wakes a waiting reader too; the loops then simply wait again.
    int key = kbd_get_key(0, false);
    for (int again = 0; key == eScanNone && again < 10; ++again) {
      ++earlyWakes;
      key = kbd_get_key(0, false);
    }
    const auto end = std::chrono::steady_clock::now();
    sendWord(socketFd, address, 0x0000);
    if (key != eScanPlay) {
      ++lost;
      continue;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  close(socketFd);
  // The receiving thread must not outlive main into static destruction.
  wince_kbd_stop();
  std::printf("keys: %d, lost: %d, early wakes: %d\n", kKeys, lost, earlyWakes);
  std::printf("median: %.1f us\n", percentile(micros, 0.5));
  std::printf("99th percentile: %.1f us\n", percentile(micros, 0.99));
  return lost == 0 ? 0 : 1;
}
