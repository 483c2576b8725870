// The processor share of the null output device while it consumes one stream in real time:
// ten buffers of 100 ms of 44.1 kHz stereo, each queued again as soon as it comes back, the
// way a player keeps the device fed. Prints the process CPU time over the wall time.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"

namespace {

// Guards g_free, through which the callback hands finished headers to the main loop.
std::mutex g_lock;
std::condition_variable g_returned;
std::deque<WAVEHDR*> g_free;

void on_notice(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR header, DWORD_PTR)
{
  // Open and close notices arrive here too and carry no header to queue.
  if (message != WOM_DONE)
    return;
  std::lock_guard<std::mutex> guard(g_lock);
  g_free.push_back(reinterpret_cast<WAVEHDR*>(header));
  g_returned.notify_one();
}

double seconds(clockid_t clock)
{
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
  const double duration = argc > 1 ? std::atof(argv[1]) : 10.0;
  setenv("VOCAMOR_AUDIO", "null", 1);
  clock_set_time_scale(1);
  const WAVEFORMATEX format = wav_pcm16_format(44100, 2);
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&on_notice), 0, CALLBACK_FUNCTION) !=
      MMSYSERR_NOERROR) {
    std::fprintf(stderr, "cannot open the null device\n");
    return 1;
  }
  // 44100 frames of 4 bytes make 176400 bytes a second, so each block holds 17640 bytes, or 100
  // ms.
  std::vector<std::vector<char>> blocks(10, std::vector<char>(format.nAvgBytesPerSec / 10, 1));
  // Sized once and not resized afterwards, because the device keeps pointers to these headers
  // while they are queued.
  std::vector<WAVEHDR> headers(blocks.size());
  const double wallStart = seconds(CLOCK_MONOTONIC);
  // Both clocks start after the device is open, so opening it is not measured, while the first
  // queueing is.
  const double cpuStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (size_t i = 0; i < blocks.size(); ++i) {
    headers[i].lpData = blocks[i].data();
    headers[i].dwBufferLength = static_cast<DWORD>(blocks[i].size());
    waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
    waveOutWrite(device, &headers[i], sizeof(WAVEHDR));
  }
  unsigned long played = 0;
  while (seconds(CLOCK_MONOTONIC) - wallStart < duration) {
    std::unique_lock<std::mutex> lock(g_lock);
    // The condition covers a buffer that came back before the wait began, as well as spurious
    // wakeups.
    g_returned.wait(lock, [] { return !g_free.empty(); });
    WAVEHDR* header = g_free.front();
    g_free.pop_front();
    // Released before queueing, so the callback can take the lock while the write is in progress.
    lock.unlock();
    waveOutWrite(device, header, sizeof(WAVEHDR));
    // Counts buffers queued again, not the first ten.
    ++played;
  }
  const double wall = seconds(CLOCK_MONOTONIC) - wallStart;
  // Read before the reset and close below, which keeps the teardown out of the share.
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  MMTIME position{};
  position.wType = TIME_MS;
  waveOutGetPosition(device, &position, sizeof position);
  // Returns the buffers still queued, which must happen before their headers can be unprepared and
  // the device closed.
  waveOutReset(device);
  for (auto& header : headers)
    waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
  waveOutClose(device);
  std::printf("null device, 44.1 kHz stereo: %.2f s wall, %.1f s played (%lu buffers), CPU %.4f s = %.3f %%\n", wall,
              position.u.ms / 1000.0, played, cpu, 100.0 * cpu / wall);
  return 0;
}
