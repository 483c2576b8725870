// A profiler for one long-running component: named checkpoints count how often a stretch of
// code ran and its total milliseconds, a stopwatch measures the component's running time,
// and a report lists every checkpoint with its hits, total, share and average. The report is
// appended to a profile file in the logs folder and handed back to the caller to log.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

class CMyProfiler {
public:
  // Receives the warning about a pass that took more than 1000 ms: the text and its length.
  using WarningSink = std::function<void(const char* text, size_t length)>;

  explicit CMyProfiler(const std::string& name);
  // Writes a report that was never taken to standard output.
  virtual ~CMyProfiler();
  CMyProfiler(const CMyProfiler&) = delete;
  CMyProfiler& operator=(const CMyProfiler&) = delete;

  // The tick count in milliseconds.
  virtual uint32_t currentTime();

  // Sets the warning sink (empty: none).
  void setWarningSink(WarningSink sink);

  // Starts the stopwatch.
  void timerStart();
  // Stops the stopwatch, adding the time since its start to the measured time.
  void timerStop();
  // The measured time in milliseconds.
  uint32_t measuredTime() const { return m_measured; }

  // Opens a pass of the checkpoint "<name>:<line>"; returns its key.
  std::string checkpoint_begin(const char* name, unsigned line);
  // Closes the pass of the key; nothing for an unknown key. The threshold is not used: the
  // warning limit is always 1000 ms.
  void checkpoint_end(const std::string& key, uint32_t threshold);

  // Writes the report into the stream and empties the checkpoint list.
  void writeReport(std::ostream& stream);

  // Writes the report into `stream` (a private one when null) and appends it to the logs
  // folder's file `fileName`, or "<escaped name>-profile.log" when null; the stream is
  // rewound for reading. False, with nothing written, when there is nothing to report and
  // `force` is false.
  bool saveReport(const char* fileName, bool force, std::iostream* stream);

private:
  struct Checkpoint {
    std::string key;
    uint32_t hits = 0;
    uint32_t start = 0;
    uint32_t total = 0;
    bool open = false;
  };

  Checkpoint* find(const std::string& key);

  const std::string m_name;
  WarningSink m_warningSink;
  std::mutex m_lock;
  std::vector<Checkpoint> m_checkpoints;
  uint32_t m_timerStart = 0;
  uint32_t m_measured = 0;
  bool m_running = false;
};

// Times the enclosing scope as one pass of a checkpoint.
class CMyProfilerCheckpoint {
public:
  // Opens the pass.
  CMyProfilerCheckpoint(CMyProfiler& profiler, const char* name, unsigned line);
  // Closes the pass.
  ~CMyProfilerCheckpoint();
  CMyProfilerCheckpoint(const CMyProfilerCheckpoint&) = delete;
  CMyProfilerCheckpoint& operator=(const CMyProfilerCheckpoint&) = delete;

private:
  CMyProfiler& m_profiler;
  const std::string m_key;
};
