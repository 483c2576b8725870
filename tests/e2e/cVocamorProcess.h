// One run of the real vocamor for an end-to-end test: a temporary device root laid with the
// build's image, the board simulator's control socket, the transcript, the null audio device
// and a quick clock; the process is started, driven and awaited with bounds.
#pragma once

#include "testsupport/cSimControl.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class cVocamorProcess {
public:
  // Lays the device root; nothing runs yet.
  cVocamorProcess();
  // Kills the program if it still runs; prints the transcript when the test has failed.
  ~cVocamorProcess();

  // Before start: how much faster than the host the program's clock runs (default 4).
  void setTimeScale(unsigned scale) { m_timeScale = scale; }
  // Once started: runs the program's clock `scale` times faster from now on; it goes on from
  // where it stands. The board's bring-up waits for the simulated microcontroller's replies on
  // the program's clock while the simulator answers in host time, so a test that needs a fast
  // clock starts at an easy pace and speeds up once the program is ready. The next start() runs
  // at setTimeScale's pace again.
  ::testing::AssertionResult changeTimeScale(unsigned scale);
  // Before start: the simulated board's clock, "YYYY-MM-DD hh:mm:ss" (default the host's).
  void setBoardTime(const std::string& time) { m_boardTime = time; }
  // Before start: the simulated board's number (VOCAMOR_BOARD_KIND; default the program's).
  void setBoardKind(unsigned kind) { m_boardKind = kind; }
  // Before start: an environment variable of the program's process only (the test process
  // keeps its own environment, so nothing leaks into the next test).
  void setEnvironment(const std::string& name, const std::string& value) { m_environment.emplace_back(name, value); }

  // Stores a setting in books2.db (before start, or after the program ended); false when the
  // key is not a plain settings name or the database could not be written.
  bool setSetting(const std::string& key, int value);
  // The same for a text value (no single quotes in it).
  bool setSetting(const std::string& key, const std::string& value) { return storeSetting(key, value); }
  // The setting's stored value; none when it has no row or cannot be read.
  std::optional<std::string> setting(const std::string& key) const;

  // Runs SQL on books2.db (before start, or after the program ended); false when it failed.
  bool runSql(const std::string& sql);
  // Runs a query on books2.db and returns what the sqlite3 tool printed; none when it failed.
  std::optional<std::string> query(const std::string& sql) const;
  // The same on another database of the device root (a host path).
  std::optional<std::string> queryDatabase(const std::string& hostDatabase, const std::string& sql) const;

  // Starts vocamor and connects to its control socket; false when either failed.
  bool start();

  // Stores advanced control and these settings, starts vocamor and hears the ready prompt and
  // the announcement of `mode`.
  ::testing::AssertionResult startInAdvancedControl(const std::vector<std::pair<std::string, int>>& settings = {},
                                                    const std::string& mode = "MSGID_MODE_BOOKS");

  // Presses and releases keys on the simulated board ("up", "function+stop"); false when the
  // simulator refused.
  bool tap(const std::string& keys);

  // Sends one datagram of the remote keyboard with the key word (0 releases); false when it
  // could not be sent (or the remote keyboard did not name its port within a bound).
  bool sendRemoteKeys(uint16_t word) const;

  // The port the running program's remote keyboard is bound to, waiting for it to be named;
  // 0 when it was not within the bound.
  uint16_t remotePort() const;

  // The next transcript line that contains `text` (lines before it are passed over); "" when
  // none came within the bound (host time).
  std::string spoken(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(20));

  // The next transcript line that is not a pause ("silence"); "" when none came in time.
  std::string nextSpoken(std::chrono::milliseconds bound = std::chrono::seconds(20));

  // The next line of synthesised text ("text ..."), other lines passed over; "" when none
  // came in time.
  std::string nextSpokenText(std::chrono::milliseconds bound = std::chrono::seconds(20));

  // Whether the next items spoken (pauses aside) begin with these texts, in order; a failure
  // names what was said instead.
  ::testing::AssertionResult speaks(const std::vector<std::string>& items,
                                    std::chrono::milliseconds bound = std::chrono::seconds(20));

  // Inserts the external card and hears the program say so.
  ::testing::AssertionResult insertCard();

  // Holds Stop in standby, confirms the switch-off with FuncPlay (a restart, exit code 2),
  // starts the program again on the same device root and hears the ready prompt.
  ::testing::AssertionResult restartBySwitchOff();

  // The simulated board's clock in seconds since 1970 (its time read as UTC); none when the
  // simulator did not tell it.
  std::optional<std::time_t> boardSeconds();

  // Waits until the simulated tuner is tuned to `mhz` ("88.30").
  ::testing::AssertionResult tunedTo(const std::string& mhz);

  // Kills the program where it stands, as when the battery is taken out; start() runs it
  // again on the same device root.
  void powerLoss();

  // The exit code once the program ended within the bound (host time), else none.
  std::optional<int> waitExit(uint32_t boundMs = 30000);

  // The text of the program's log files under "Internal Card/RUNTIME/LOGS".
  std::string logText() const;

  // This process's environment ("NAME=value" entries) with `settings` in place of its own.
  static std::vector<std::string> environmentWith(const std::map<std::string, std::string>& settings);

  cTempDeviceRoot root;
  cSimControl control;
  cTranscriptReader transcript;

private:
  // Stores a setting's text in books2.db; false for a key or value that is no plain text.
  bool storeSetting(const std::string& key, const std::string& value);

  pid_t m_pid = -1;
  std::string m_socket;
  unsigned m_timeScale = 4;
  std::string m_boardTime;
  unsigned m_boardKind = 0;
  std::vector<std::pair<std::string, std::string>> m_environment;
  std::string m_remotePortFile;
  // Read from the program's file on first use after a start.
  mutable uint16_t m_remotePort = 0;
};
