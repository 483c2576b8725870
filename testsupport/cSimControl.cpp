/*
 * Speaks a newline-terminated text protocol over a Unix stream socket, with each wait bounded
 * through poll. Bytes flow from fill into m_buffer, and readLine cuts whole lines out of it,
 * moving those that start with "EVENT " to m_events. A reply and an event may therefore arrive in
 * either order. connect has to succeed before the other calls make sense, and m_closed stays set
 * once fill has seen the end of the stream.
 */
#include "testsupport/cSimControl.h"

#include "platform/clock/slow_build.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using tClock = std::chrono::steady_clock;

// The deadline of a bound on the program's work, which a slow build does slower.
tClock::time_point deadlineAfter(uint32_t boundMs)
{
  return tClock::now() + clock_host_bound(std::chrono::milliseconds(boundMs));
}

int remainingMs(tClock::time_point deadline)
{
  // The cast drops fractions, so 0.9 ms left counts as 0 and the next poll only looks without
  // waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - tClock::now()).count();
  // A negative time-out would make poll wait without limit, so a passed deadline becomes 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

cSimControl::~cSimControl()
{
  if (m_fd >= 0) ::close(m_fd);
}

bool cSimControl::connect(const std::string& socketPath, uint32_t boundMs)
{
  sockaddr_un address{};
  // ">=" keeps one byte for the terminating zero, which the zeroed address already holds.
  if (socketPath.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  const auto deadline = deadlineAfter(boundMs);
  for (;;) {
    // Each try takes a new socket, since the state of one whose connect failed is not specified.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      m_fd = fd;
      return true;
    }
    ::close(fd);
    if (tClock::now() >= deadline) return false;
    // The program makes its socket early in start-up; poll for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string cSimControl::command(const std::string& line, uint32_t boundMs)
{
  if (m_fd < 0 || m_closed) return {};
  const std::string text = line + "\n";
  // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the test
  // program.
  if (::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return {};
  std::string reply;
  return readLine(reply, boundMs) ? reply : std::string();
}

bool cSimControl::waitEvent(const std::string& name, uint32_t boundMs)
{
  const std::string wanted = "EVENT " + name;
  const auto deadline = deadlineAfter(boundMs);
  for (;;) {
    // Lines already read may hold the event; replies read meanwhile are not expected here.
    std::string line;
    while (m_buffer.find('\n') != std::string::npos) readLine(line, 0);
    // The event is not taken out, so a later wait for the same name succeeds at once.
    if (std::find(m_events.begin(), m_events.end(), wanted) != m_events.end()) return true;
    if (m_closed || !fill(static_cast<uint32_t>(remainingMs(deadline)))) return false;
  }
}

bool cSimControl::waitClosed(uint32_t boundMs)
{
  const auto deadline = deadlineAfter(boundMs);
  while (!m_closed) {
    // fill returns false for a time-out and for the end of the stream alike; m_closed tells them
    // apart.
    if (!fill(static_cast<uint32_t>(remainingMs(deadline))) && !m_closed) return false;
  }
  return true;
}

bool cSimControl::readLine(std::string& line, uint32_t boundMs)
{
  // The deadline is fixed once, so a run of events cannot stretch the wait for a reply.
  const auto deadline = deadlineAfter(boundMs);
  for (;;) {
    const size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      if (line.rfind("EVENT ", 0) == 0) {
        m_events.push_back(line);
        continue;
      }
      return true;
    }
    if (m_closed || !fill(static_cast<uint32_t>(remainingMs(deadline)))) return false;
  }
}

bool cSimControl::fill(uint32_t boundMs)
{
  pollfd fd{m_fd, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(boundMs)) <= 0) return false;
  char buffer[512];
  const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
  // recv returns 0 when the peer closed in an orderly way; errors are treated as the end too.
  if (n <= 0) {
    m_closed = true;
    return false;
  }
  m_buffer.append(buffer, static_cast<size_t>(n));
  return true;
}
