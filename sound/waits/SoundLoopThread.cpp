/*
 * Runs a worker thread that wakes at least once a second, or sooner on an event, and reports
 * progress once the current interval has passed. Setters leave requested values under m_lock;
 * run() copies method and percentage into working values, and tick() decides and reports.
 * SoundLoopThread only forwards to SoundLoopThreadImpl, which the thread co-owns. start() and
 * stop() use m_thread without the lock, so they must not run at the same time.
 */
#include "sound/waits/SoundLoopThread.h"

#include "app/log/sdlog.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"

#include <array>
#include <mutex>

namespace {

constexpr DWORD kWakeCheckMs = 1000;
constexpr DWORD kStopWaitMs = 10000;
constexpr int kThreadLedgerLine = 137;

constexpr std::array<const char*, 11> kProgressSounds{
    "run_00.wav", "run_10.wav", "run_20.wav", "run_30.wav", "run_40.wav", "run_50.wav",
    "run_60.wav", "run_70.wav", "run_80.wav", "run_90.wav", "complete.wav",
};

}  // namespace

// Estimates the whole length in seconds from the time used so far: 30000 ms at 10 % gives 30000 /
// 100 = 300 s, hence a 10 s interval. Below 1 % it assumes 600 s, where the interval grows with
// the reports: 10, 20, 40, then 60 s.
std::uint32_t sound_loop_interval(unsigned reports, int percent, std::uint32_t elapsedMs, std::uint32_t firstInterval)
{
  if (reports == 0) return firstInterval;
  const std::uint64_t expectedSeconds = percent >= 1 ? elapsedMs / (static_cast<std::uint64_t>(percent) * 10) : 600;
  if (expectedSeconds < 60) return 5000;
  if (reports == 1 || expectedSeconds < 600) return 10000;
  if (reports == 2) return 20000;
  if (reports == 3) return 40000;
  return 60000;
}

const char* sound_loop_file_name(int percent)
{
  // Without this test -10 would become a huge index and choose complete.wav.
  if (percent < 0) return kProgressSounds[0];
  const size_t tenth = static_cast<size_t>(percent / 10);
  // 57 gives entry 5, run_50.wav; 130 gives 13, which is held at the last entry.
  return kProgressSounds[tenth < kProgressSounds.size() ? tenth : kProgressSounds.size() - 1];
}

// Shared by the owner and the thread, so a thread left running after a timed-out stop never
// reads freed state.
class SoundLoopThreadImpl {
public:
  SoundLoopThreadImpl(ProgressCallback callback, std::string soundsFolder)
      : m_startTick(GetTickCount()),
        m_lastTick(m_startTick),
        m_callback(std::move(callback)),
        m_folder(std::move(soundsFolder)),
        m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr))
  {
  }

  ~SoundLoopThreadImpl()
  {
    freeStream();
    if (m_thread) CloseHandle(m_thread);
    CloseHandle(m_wake);
  }

  void start(const std::shared_ptr<SoundLoopThreadImpl>& self)
  {
    // The handle stays set after a stop() that timed out, so no second thread starts beside the
    // old one.
    if (m_thread) return;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Cleared before the thread exists; a flag left from an earlier stop() would end it on its
      // first wake.
      m_quit = false;
    }
    // CreateThread carries only a raw pointer, so the thread's share travels in a heap object.
    // threadProc takes it over; it is deleted here only when no thread was made.
    auto* owner = new std::shared_ptr<SoundLoopThreadImpl>(self);
    m_thread = CreateThread(nullptr, 0, &threadProc, owner, 0, &m_threadId);
    if (!m_thread) {
      delete owner;
      sdlog_error("%s: CreateThread failed", __func__);
      return;
    }
    ThrLedgerRegisterThread(__FILE__, kThreadLedgerLine, "SoundLoop", m_threadId);
  }

  void stop()
  {
    if (!m_thread) return;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_quit = true;
    }
    // Signalled after the flag is set, so the woken thread finds it.
    SetEvent(m_wake);
    if (WaitForSingleObject(m_thread, kStopWaitMs) != WAIT_OBJECT_0) {
      sdlog_warning("%s: the thread did not end", __func__);
      return;
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
  }

  // The owner's end: a thread that stop() left running may still be inside a report, which
  // speaks through the program's phrase builder; left running, it could outlive the program
  // and run into its static destruction, so its end is awaited here.
  void finish()
  {
    stop();
    // stop() clears the handle once the thread has ended, so one still set means its wait ran out.
    if (!m_thread) return;
    sdlog_warning("%s: waiting for the thread to end", __func__);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }

  void setMethod(int method)
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_requestedMethod = method;
    }
    SetEvent(m_wake);
  }

  void setPercent(int percent)
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Returning before the event keeps repeated calls with 100 from waking the thread each time.
      if (percent == m_requestedPercent) return;
      m_requestedPercent = percent;
    }
    // Lower values wait for the next wake. Even at 100 the report still has to wait for its
    // interval in tick().
    if (percent >= 100) SetEvent(m_wake);
  }

  void setFirstInterval(std::uint32_t ms)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_firstInterval = ms;
  }

  unsigned reports()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports;
  }

  void setHold(bool hold)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hold = hold;
  }

  bool held()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hold;
  }

  // Only leaves a flag, because m_lastTick belongs to the thread; the interval counts from the
  // next tick().
  void restartInterval()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_restart = true;
  }

private:
  static DWORD threadProc(LPVOID parameter)
  {
    std::unique_ptr<std::shared_ptr<SoundLoopThreadImpl>> owner(static_cast<std::shared_ptr<SoundLoopThreadImpl>*>(parameter));
    (*owner)->run();
    return 0;
  }

  void run()
  {
    for (;;) {
      // A timeout goes on like a signal, which is what drives the regular check.
      if (WaitForSingleObject(m_wake, kWakeCheckMs) == WAIT_FAILED) break;
      bool quit;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        quit = m_quit;
        if (!quit) {
          m_method = m_requestedMethod;
          m_percent = m_requestedPercent;
        }
      }
      // Also runs on the way out, then with the values copied at the wake before.
      tick();
      if (quit) break;
    }
    freeStream();
  }

  void tick()
  {
    int method;
    int percent;
    unsigned reports;
    std::uint32_t firstInterval;
    bool hold;
    const std::uint32_t now = GetTickCount();
    {
      std::lock_guard<std::mutex> lock(m_lock);
      method = m_method;
      percent = m_percent;
      reports = m_reports;
      firstInterval = m_firstInterval;
      hold = m_hold;
      // Taken before the hold test, so a restart during a hold counts from this tick and not from
      // the release.
      if (m_restart) m_lastTick = now;
      m_restart = false;
    }
    if (hold || method == eProgressOff || percent < 0) return;
    // Unsigned subtraction stays right when the tick count wraps. With 5000 ms and a last report
    // at 1000, a tick at 5900 returns and one at 6100 reports.
    if (now - m_lastTick < sound_loop_interval(reports, percent, now - m_startTick, firstInterval)) return;
    freeStream();
    // Set before the report, so the time a callback takes counts towards the next interval.
    m_lastTick = now;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Counted before the sound is opened, so a failed one also moves the interval on.
      ++m_reports;
    }
    if (method == eProgressSounds) {
      const std::string path = m_folder + "\\" + sound_loop_file_name(percent);
      m_stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
      if (m_stream) BASS_ChannelPlay(m_stream, FALSE);
    } else if (method == eProgressCallback && m_callback) {
      // Called with m_lock released, so a long announcement does not block the setters.
      m_callback(static_cast<unsigned>(percent), 100);
    }
  }

  void freeStream()
  {
    if (!m_stream) return;
    BASS_ChannelStop(m_stream);
    BASS_StreamFree(m_stream);
    m_stream = 0;
  }

  // Taken at construction, not in start(), and declared before m_lastTick, which is initialised
  // from it.
  const std::uint32_t m_startTick;
  std::uint32_t m_lastTick;
  // Not reset by start(), so a restarted thread continues with the longer intervals.
  unsigned m_reports = 0;
  ProgressCallback m_callback;
  std::string m_folder;
  HSTREAM m_stream = 0;
  DWORD m_threadId = 0;
  HANDLE m_thread = nullptr;
  std::mutex m_lock;
  // Auto-reset: a signal set while the thread is busy is kept for its next wait.
  HANDLE m_wake;
  int m_requestedMethod = eProgressOff;
  int m_method = eProgressOff;
  std::uint32_t m_firstInterval = 5000;
  int m_requestedPercent = 0;
  int m_percent = 0;
  bool m_quit = false;
  bool m_hold = false;
  bool m_restart = false;
};

SoundLoopThread::SoundLoopThread(ProgressCallback callback, const std::string& soundsFolder)
    : m_impl(std::make_shared<SoundLoopThreadImpl>(std::move(callback), soundsFolder))
{
}

SoundLoopThread::~SoundLoopThread()
{
  m_impl->finish();
}

void SoundLoopThread::start()
{
  // Passes the shared_ptr itself, so the thread can hold its own share.
  m_impl->start(m_impl);
}

void SoundLoopThread::stop()
{
  m_impl->stop();
}

void SoundLoopThread::setMethod(int method)
{
  m_impl->setMethod(method);
}

void SoundLoopThread::setPercent(int percent)
{
  m_impl->setPercent(percent);
}

void SoundLoopThread::setProgress(std::uint32_t done, std::uint32_t total)
{
  setProgress64(done, total);
}

void SoundLoopThread::setProgress64(std::uint64_t done, std::uint64_t total)
{
  if (total == 0) total = m_total;
  // With neither total known the percentage stays as it was, and the division by zero is avoided.
  // Otherwise 30 of 40 gives 3000 / 40 = 75.
  if (total == 0) return;
  // 64 bits: done x 100 leaves 32 bits for files beyond 42 MB.
  setPercent(static_cast<int>(done * 100 / total));
}

void SoundLoopThread::setFirstInterval(std::uint32_t ms)
{
  m_impl->setFirstInterval(ms);
}

unsigned SoundLoopThread::reports() const
{
  return m_impl->reports();
}

void SoundLoopThread::setHold(bool hold)
{
  m_impl->setHold(hold);
}

bool SoundLoopThread::held() const
{
  return m_impl->held();
}

void SoundLoopThread::restartInterval()
{
  m_impl->restartInterval();
}
