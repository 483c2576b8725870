// One run of the real vocamor for an end-to-end test: a temporary device root laid with the
// build's image, the board simulator's control socket, the transcript, the null audio device
// and a quick clock; the process is started, driven and awaited with bounds.
#pragma once

#include "testsupport/cSimControl.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include <sys/types.h>

#include <optional>
#include <string>

class cVocamorProcess {
public:
  // Lays the device root; nothing runs yet.
  cVocamorProcess();
  // Kills the program if it still runs.
  ~cVocamorProcess();

  // Starts vocamor and connects to its control socket; false when either failed.
  bool start();

  // The exit code once the program ended within the bound (host time), else none.
  std::optional<int> waitExit(uint32_t boundMs = 30000);

  // The text of the program's log files under "Internal Card/RUNTIME/LOGS".
  std::string logText() const;

  cTempDeviceRoot root;
  cSimControl control;
  cTranscriptReader transcript;

private:
  pid_t m_pid = -1;
  std::string m_socket;
};
