// Log archiving at start-up: every numbered text log of the logs folder except the one
// being written is packed into a zip of the same name and deleted, then the oldest zipped
// logs are deleted while there are too many or they take too much room. Each pass is
// recorded in "logrotate.log" in the top folder of the device.
#pragma once

#include "storage/win32any/cRecursiveScan.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Zipped logs are trimmed (oldest first, the newest always kept) while they take more bytes
// than this...
constexpr uint64_t ZIPPED_LOGS_SIZE_LIMIT = 10485760;
// ...or while there are more of them than this.
constexpr uint32_t ZIPPED_LOGS_COUNT_LIMIT = 200;

class cRecursiveLogTreator : public cRecursiveScan {
public:
  // Returns the device path of the log file being written, "" when none is open.
  using CurrentLogFile = std::function<std::string()>;

  // `currentLogFile` tells which log to leave alone (the program passes the logger's
  // currentFileName); `logNameSuffix` is what the logger puts between number and ".TXT".
  explicit cRecursiveLogTreator(CurrentLogFile currentLogFile = {}, std::string logNameSuffix = "");

  // One pass of packing and trimming; always 0.
  int logRotate();

  // Zipped logs found by the last pass.
  uint32_t archiveCount() const { return m_archiveCount; }
  uint64_t archiveBytes() const { return m_archiveBytes; }

protected:
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override;

private:
  struct ZippedLog {
    std::string name;
    uint64_t size;
    std::string fullPath;
  };

  void openRecord();
  bool scanLogs();
  void writeFoundFiles();
  void trimArchives();
  void packTextLog(const std::string& fullPath);
  bool isLogInUse(const std::string& fullPath) const;

  uint32_t m_archiveCount = 0;
  uint64_t m_archiveBytes = 0;
  std::ofstream m_record;
  bool m_archiveMode = false;
  std::vector<ZippedLog> m_archives;
  CurrentLogFile m_currentLogFile;
  std::string m_logNameSuffix;
};
