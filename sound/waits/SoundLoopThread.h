// Progress reports of a long operation: a thread that every few seconds plays the recorded
// progress sound of the current tenth or calls a progress callback (the percentage announcer).
// The interval grows with the operation's expected length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Report methods.
enum eProgressMethod {
  eProgressOff = 0,
  eProgressSounds = 1,
  eProgressCallback = 2,
};

// Called with (percent, 100) for each report of the callback method.
using ProgressCallback = std::function<void(unsigned percent, unsigned total)>;

// Milliseconds to wait after the last report, given the reports made so far, the percentage
// and the milliseconds since the operation began.
std::uint32_t sound_loop_interval(unsigned reports, int percent, std::uint32_t elapsedMs,
                                  std::uint32_t firstInterval = 5000);

// The file name of the progress sound of a percentage ("run_00.wav" .. "complete.wav").
const char* sound_loop_file_name(int percent);

class SoundLoopThreadImpl;

class SoundLoopThread {
public:
  // A reporter; the program passes the percentage announcer (or nothing) and "/Internal Card/sounds".
  SoundLoopThread(ProgressCallback callback, const std::string& soundsFolder);
  // Stops the thread as stop() does, then waits for one that stop() left running.
  ~SoundLoopThread();
  SoundLoopThread(const SoundLoopThread&) = delete;
  SoundLoopThread& operator=(const SoundLoopThread&) = delete;

  // Starts the thread unless it runs.
  void start();
  // Ends the thread, waiting up to 10 s; one that does not end is left running.
  void stop();
  // Chooses the method (eProgressMethod); the thread takes it at once.
  void setMethod(int method);
  // Sets the percentage; 100 or more is taken at once.
  void setPercent(int percent);
  // Sets the percentage from done and total; a total of 0 uses the stored total.
  void setProgress(std::uint32_t done, std::uint32_t total);
  void setProgress64(std::uint64_t done, std::uint64_t total);
  // The wait before the first report (5000 ms unless changed); set before start().
  void setFirstInterval(std::uint32_t ms);
  // The total the progress setters use when given 0.
  void setTotal(std::uint64_t total) { m_total = total; }
  // Reports made so far; for tests and logs.
  unsigned reports() const;
  // While held no report is made (the main cycle holds it while it handles a key).
  void setHold(bool hold);
  bool held() const;
  // The next report comes one interval after now.
  void restartInterval();

private:
  std::uint64_t m_total = 0;
  std::shared_ptr<SoundLoopThreadImpl> m_impl;
};
