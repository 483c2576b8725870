// The board simulator's control channel: a Unix socket on which vocamor-sim and end-to-end
// tests script the simulated board of a running vocamor with one text line per command
// (keys, cards and USB disks, jacks, supply, the legacy boards' battery voltage, the fuel
// gauge's charge, voltage, current and learning, the microcontroller's clock) and query
// what the microcontroller was told. Replies are one line, "OK ..." or "ERR ...". When the
// program switches the board off or puts it to sleep, every connected client gets
// "EVENT poweroff" or "EVENT sleep".
// VOCAMOR_SIM_TIME ("YYYY-MM-DD hh:mm:ss") sets the microcontroller's clock when the server
// starts, before the program first asks the board for the time.
#pragma once

#include "platform/wince/systime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class cBoardSimulator;

// The key word of "play", "stop+function" ... (names of the scan-code bits); none when a
// name is unknown.
std::optional<uint16_t> sim_key_word(const std::string& names);

// A "YYYY-MM-DD hh:mm:ss" text as a calendar record with its day of the week; none when the
// text is not such a date and time or the date does not exist.
std::optional<SYSTEMTIME> sim_parse_time(const std::string& text);

class cSimControlServer {
public:
  // Serves commands for `board`, which must outlive the server.
  explicit cSimControlServer(cBoardSimulator& board);
  // Stops serving and removes the socket.
  ~cSimControlServer();
  cSimControlServer(const cSimControlServer&) = delete;
  cSimControlServer& operator=(const cSimControlServer&) = delete;

  // Called (on the server's thread, after the event went out) once the microcontroller got the
  // power-off command; the program ends the process there, as the board cuts its power.
  void setPowerOffHandler(std::function<void()> handler);

  // Sets the microcontroller's clock from VOCAMOR_SIM_TIME (when set) and listens on the
  // socket path (an old socket file there is replaced); false when either cannot be done.
  bool start(const std::string& socketPath);

  // Stops the thread, closes every connection and removes the socket; harmless when stopped.
  void stop();

  // Runs one command line; the reply line without its newline.
  std::string execute(const std::string& line);

private:
  void serve();
  void serveClient(size_t index);
  void watchBoard();
  void broadcast(const std::string& line);

  cBoardSimulator& m_board;
  std::function<void()> m_powerOff;
  std::string m_path;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::mutex m_clientsLock;
  struct sClient {
    int fd;
    std::string pending;
  };
  std::vector<sClient> m_clients;
  size_t m_powerOffsSeen = 0;
  size_t m_sleepsSeen = 0;
};
