/*
 * Builds the pair as a chain of steps in which one failure skips the rest and ends in close(), so
 * that open() leaves either both descriptors and the path set or none of them.
 */
#include "platform/board/sim/cSimPty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

bool cSimPty::open(bool nonBlockingMaster)
{
  close();
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlockingMaster ? O_NONBLOCK : 0));
  bool ready = m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0;
  char path[128] = {};
  ready = ready && ptsname_r(m_master, path, sizeof path) == 0;
  if (ready) m_slaveHold = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  ready = ready && m_slaveHold >= 0 && tcgetattr(m_slaveHold, &tio) == 0;
  if (ready) cfmakeraw(&tio);
  ready = ready && tcsetattr(m_slaveHold, TCSANOW, &tio) == 0;
  if (!ready) {
    close();
    return false;
  }
  m_slavePath = path;
  return true;
}

void cSimPty::close()
{
  // Each descriptor goes back to -1, so a second close, such as the destructor's, does nothing.
  for (int* fd : {&m_slaveHold, &m_master}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  m_slavePath.clear();
}
