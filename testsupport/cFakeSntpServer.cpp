/*
 * A thread waits on the server's socket and on a pipe that tells it to stop. Each datagram is
 * either a drain() marker, which wakes the waiting test, or a request, which is noted if it looks
 * like a client's and then answered as the current behaviour says. The offset, behaviour and
 * request count are atomics shared with the test's thread; the noted timestamps and the drain
 * counters are guarded by the mutex. For an exact count, a test calls drain() first and reads the
 * count afterwards.
 */
#include "testsupport/cFakeSntpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Seconds from 1900, where NTP time starts, to 1970: 25567 days of 86400 seconds.
constexpr uint64_t kUnixEpochInNtp = 2208988800ULL;

int boundUdpSocket(int& port)
{
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is left at 0, so the system picks a free one and getsockname() reads it back. Binding
  // to loopback keeps the socket unreachable from other hosts.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Writes 32 bits of seconds and 32 bits of binary fraction, high byte first. For 1500000
// microseconds the seconds are 2208988801 and the fraction is 500000 * 4294967295 / 1000000 =
// 2147483647, about half of the range.
void writeTimestamp(uint8_t* at, int64_t unixMicros)
{
  const uint64_t seconds = static_cast<uint64_t>(unixMicros / 1000000 + static_cast<int64_t>(kUnixEpochInNtp));
  const uint64_t fraction = static_cast<uint64_t>(unixMicros % 1000000) * 4294967295ULL / 1000000;
  const uint64_t value = (seconds << 32) | (fraction & 0xFFFFFFFFULL);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

// The marker that drain() sends from the other socket to the server's own; it is no request.
constexpr char kDrainMarker[] = "drain";

// The reverse of writeTimestamp(). Both divisions round down, so a value can come back one
// microsecond lower: the fraction 2147483647 gives 499999, not 500000.
int64_t readTimestampMicros(const uint8_t* at)
{
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | at[i];
  const int64_t seconds = static_cast<int64_t>(value >> 32) - static_cast<int64_t>(kUnixEpochInNtp);
  return seconds * 1000000 + static_cast<int64_t>((value & 0xFFFFFFFFULL) * 1000000 / 4294967295ULL);
}

// A client's request: 48 bytes, mode 3, and no originate timestamp (a reply in client mode
// carries one).
bool isClientRequest(const uint8_t* datagram, ssize_t size)
{
  if (size != 48 || (datagram[0] & 0x07) != 3) return false;
  for (int i = 24; i < 32; ++i) {
    if (datagram[i] != 0) return false;
  }
  return true;
}

int64_t hostMicros()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct cFakeSntpServer::sState {
  int fd = -1;
  int otherFd = -1;
  int port = -1;
  int otherPort = -1;
  std::array<int, 2> wake{-1, -1};
  std::atomic<int64_t> offsetMs{0};
  std::atomic<int> behaviour{eAnswer};
  std::atomic<size_t> requests{0};
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<int64_t> clientTransmits;  // under mutex
  uint64_t drainsSeen = 0;               // under mutex
  mutable uint64_t drainsSent = 0;       // under mutex

  void answer(const uint8_t* request, ssize_t size, const sockaddr_in& from)
  {
    // Counted before the behaviour is looked at, so unanswered and undersized datagrams count as
    // well.
    ++requests;
    const int chosen = behaviour.load();
    if (chosen == eAnswerNothing || size < 48) return;
    const int64_t received = hostMicros() + offsetMs.load() * 1000;
    uint8_t reply[48] = {};
    reply[0] = chosen == eAnswerClientMode ? 0x23 : 0x24;  // leap 0, version 4, mode 3 or 4
    reply[1] = 2;
    reply[2] = request[2];
    reply[3] = 0xEC;
    std::memcpy(reply + 12, "LOCL", 4);
    writeTimestamp(reply + 16, received);
    // The client's transmit time goes back as the originate time, by which a client matches the
    // reply to its request.
    std::memcpy(reply + 24, request + 40, 8);
    writeTimestamp(reply + 32, received);
    // The clock is read again, so the transmit time reflects the moment just before sending, not
    // the arrival.
    writeTimestamp(reply + 40, hostMicros() + offsetMs.load() * 1000);
    const int sender = chosen == eAnswerOtherPort ? otherFd : fd;
    const size_t length = chosen == eAnswerShort ? 47 : 48;
    sendto(sender, reply, length, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }

  void run()
  {
    for (;;) {
      pollfd waiting[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(waiting, 2, -1) < 0) continue;
      // The stop signal is checked first, so datagrams still queued do not delay the end.
      if (waiting[1].revents != 0) return;
      if ((waiting[0].revents & POLLIN) == 0) continue;
      // Larger than a request, so that a longer datagram shows a size other than 48 instead of
      // being cut to look valid.
      uint8_t request[1024];
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t size = recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (size < 0) continue;
      // Both the sender's port and the content must match. The marker skips answer(), so it is
      // neither counted nor replied to.
      if (from.sin_port == htons(static_cast<uint16_t>(otherPort)) &&
          static_cast<size_t>(size) == sizeof kDrainMarker &&
          std::memcmp(request, kDrainMarker, sizeof kDrainMarker) == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        ++drainsSeen;
        changed.notify_all();
        continue;
      }
      if (isClientRequest(request, size)) {
        // Noted before the reply goes out, so a client that has its reply is already in the
        // record.
        std::lock_guard<std::mutex> lock(mutex);
        clientTransmits.push_back(readTimestampMicros(request + 40));
      }
      answer(request, size, from);
    }
  }
};

cFakeSntpServer::cFakeSntpServer() : m_state(std::make_unique<sState>())
{
  sState& state = *m_state;
  state.fd = boundUdpSocket(state.port);
  state.otherFd = boundUdpSocket(state.otherPort);
  // On failure no thread starts and running() stays false. The destructor closes whatever was
  // opened.
  if (state.fd < 0 || state.otherFd < 0 || pipe2(state.wake.data(), O_CLOEXEC) != 0) return;
  state.thread = std::thread([&state] { state.run(); });
}

cFakeSntpServer::~cFakeSntpServer()
{
  sState& state = *m_state;
  if (state.thread.joinable()) {
    const char stop = 1;
    while (write(state.wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // The thread must have ended before the descriptors are closed, since it polls and reads them.
    state.thread.join();
  }
  for (const int fd : {state.fd, state.otherFd, state.wake[0], state.wake[1]}) {
    if (fd >= 0) close(fd);
  }
}

bool cFakeSntpServer::running() const
{
  return m_state->thread.joinable();
}

int cFakeSntpServer::port() const
{
  return m_state->port;
}

std::string cFakeSntpServer::address() const
{
  return "127.0.0.1:" + std::to_string(m_state->port);
}

void cFakeSntpServer::setOffsetMs(int64_t offsetMs)
{
  m_state->offsetMs = offsetMs;
}

void cFakeSntpServer::setBehaviour(eBehaviour behaviour)
{
  m_state->behaviour = behaviour;
}

size_t cFakeSntpServer::requestCount() const
{
  return m_state->requests.load();
}

size_t cFakeSntpServer::clientRequestsBetween(int64_t fromMicros, int64_t toMicros) const
{
  std::lock_guard<std::mutex> lock(m_state->mutex);
  size_t count = 0;
  for (const int64_t transmit : m_state->clientTransmits) {
    // Both ends of the span are included.
    if (transmit >= fromMicros && transmit <= toMicros) ++count;
  }
  return count;
}

bool cFakeSntpServer::drain(int64_t boundMs) const
{
  sState& state = *m_state;
  if (!running()) return false;
  std::unique_lock<std::mutex> lock(state.mutex);
  // Each call waits for its own number: the second call wants 2, so the first marker alone does
  // not release it. The lock is held from here until the wait, and the thread needs it to count a
  // marker, so the wake-up cannot slip by in between.
  const uint64_t wanted = ++state.drainsSent;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(state.port));
  // Datagrams to one socket are read in the order they came, so the marker is read after all
  // that came before it.
  if (sendto(state.otherFd, kDrainMarker, sizeof kDrainMarker, 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != static_cast<ssize_t>(sizeof kDrainMarker)) {
    return false;
  }
  return state.changed.wait_for(lock, std::chrono::milliseconds(boundMs),
                                [&state, wanted] { return state.drainsSeen >= wanted; });
}
