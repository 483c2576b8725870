/*
 * Runs one thread that polls a data descriptor together with an eventfd and passes each chunk read
 * to the consumer. stop() writes to the eventfd to end the poll, then joins the thread, so it must
 * not be called from the consumer.
 */
#include "platform/wince/cFdPump.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

cFdPump::~cFdPump()
{
  stop();
}

bool cFdPump::start(int fd, Consumer consumer)
{
  // A second start keeps the first descriptor and consumer until stop() is called.
  if (m_thread.joinable()) return true;
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  if (m_stopFd < 0) return false;
  m_consumer = std::move(consumer);
  m_thread = std::thread([this, fd] { run(fd); });
  return true;
}

void cFdPump::stop()
{
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t signalled = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  // Closed only after the join, since the thread polls it.
  if (m_stopFd >= 0) ::close(m_stopFd);
  m_stopFd = -1;
}

void cFdPump::run(int fd)
{
  pollfd watched[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  uint8_t buffer[256];
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      m_consumer(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // The other side hung up: the line goes silent, as an unplugged UART would.
    return;
  }
}
