// The wait-sound loop of the export and the import: the percentage announcer over
// "/Internal Card/sounds", its method taken from "long_oper_method" as the long operations
// read it. Everything that happens to the loop can be observed, so that tests see the method,
// the percentages and when the loop runs without waiting for its reports.
#pragma once

#include <functional>
#include <memory>
#include <string>

class SoundLoopThread;

class cSettingsProgress {
public:
  // Builds the loop (not started) with the method of the stored "long_oper_method".
  cSettingsProgress();
  // Stops and destroys the loop.
  ~cSettingsProgress();
  cSettingsProgress(const cSettingsProgress&) = delete;
  cSettingsProgress& operator=(const cSettingsProgress&) = delete;

  void start();
  // Ends the loop's thread, so that nothing it says mixes with what follows.
  void stop();
  void setPercent(int percent);

  // The method given to the loop: 0 silent, 1 progress sounds, 2 spoken percentage.
  int method() const { return m_method; }

private:
  std::unique_ptr<SoundLoopThread> m_loop;
  int m_method;
};

// Receives "method N", "start", "percent N", "stop" and "end" for every loop; empty: none.
// Returns the observer installed before. For tests.
using SettingsProgressObserver = std::function<void(const std::string& event)>;
SettingsProgressObserver settings_progress_observe(SettingsProgressObserver observer);
