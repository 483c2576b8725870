// Start-up steps that run beside the main cycle's prologue: a step that only waits for a slow
// part of the board (the battery gauge's settle times) and says nothing runs on a worker, and
// the prologue awaits it before the ready prompt or before anything that needs its result.
#pragma once

#include <functional>

// Runs the step on the start-up worker. A step still running from an earlier call is awaited
// first.
void startup_background_run(std::function<void()> step);

// Waits for the start-up worker and joins it; returns at once when none runs.
void startup_background_join();

// Joins the start-up worker when the scope ends, whichever way it ends.
class cStartupBackgroundScope {
public:
  cStartupBackgroundScope() = default;
  cStartupBackgroundScope(const cStartupBackgroundScope&) = delete;
  cStartupBackgroundScope& operator=(const cStartupBackgroundScope&) = delete;
  ~cStartupBackgroundScope() { startup_background_join(); }
};

// Loads the decoding libraries on a worker of its own, so that the first sound after the start
// (a key's signal) does not wait for them; started while the main cycle waits before its
// first prompt, joined at shutdown. A second call while one runs starts nothing.
void startup_decoders_preload();

// Waits for that worker and joins it; returns at once when none runs.
void startup_decoders_preload_join();
