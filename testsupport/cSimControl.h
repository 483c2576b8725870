// Client of the board simulator's control channel for end-to-end tests: connects to the
// socket of a running vocamor, sends one command line at a time and waits for the events
// ("EVENT poweroff", "EVENT sleep") the simulator announces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cSimControl {
public:
  cSimControl() = default;
  ~cSimControl();
  cSimControl(const cSimControl&) = delete;
  cSimControl& operator=(const cSimControl&) = delete;

  // Bounds are host time, longer in a slow build (clock_host_bound).

  // Connects, retrying until the socket answers or `boundMs` passed.
  bool connect(const std::string& socketPath, uint32_t boundMs = 30000);

  // Sends the command and returns its reply line ("OK ...", "ERR ..."); "" when the
  // connection is gone or no reply came within `boundMs`.
  std::string command(const std::string& line, uint32_t boundMs = 30000);

  // Waits for "EVENT <name>" (one seen earlier counts); false when the bound passed.
  bool waitEvent(const std::string& name, uint32_t boundMs = 10000);

  // Whether the server closed the connection (the program ended).
  bool waitClosed(uint32_t boundMs = 10000);

private:
  // Reads one line that is not an event; false on time-out or end.
  bool readLine(std::string& line, uint32_t boundMs);
  bool fill(uint32_t boundMs);

  int m_fd = -1;
  bool m_closed = false;
  std::string m_buffer;
  std::vector<std::string> m_events;
};
