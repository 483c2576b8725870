// A raw pseudo-terminal that stands for a serial port of the simulated board: the program opens
// the slave path, the model reads and writes the master. The slave side stays open, so that
// the master never sees a hang-up before or between the program's opens.
#pragma once

#include <string>

class cSimPty {
public:
  cSimPty() = default;
  ~cSimPty() { close(); }
  cSimPty(const cSimPty&) = delete;
  cSimPty& operator=(const cSimPty&) = delete;

  // Opens the pair with the slave raw from the start (nothing written before the program opens
  // the port is echoed or cooked); false leaves it closed.
  bool open(bool nonBlockingMaster);
  void close();

  int master() const { return m_master; }
  int slaveHold() const { return m_slaveHold; }
  // The slave's path; empty while closed.
  const std::string& slavePath() const { return m_slavePath; }

private:
  int m_master = -1;
  int m_slaveHold = -1;
  std::string m_slavePath;
};
