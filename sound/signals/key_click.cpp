#include "sound/signals/signals.h"

#include "app/log/sdlog.h"
#include "platform/audio/wav_file.h"
#include "platform/clock/clock.h"
#include "sound/signals/cWaveOutRing.h"
#include "sound/signals/signal_images.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

std::atomic<int> g_key_clicks_on{1};

namespace {

constexpr unsigned kClickRate = 22050;
constexpr DWORD kClickBufferBytes = 768;
// The click is the start of its image, header included: about 15 ms.
constexpr DWORD kClickBytes = 658;

struct sClickState {
  std::mutex lock;
  std::condition_variable wake;
  bool requested = false;
  bool started = false;
  bool quit = false;
  bool running = false;
  unsigned handled = 0;
  pthread_t thread{};
};

sClickState& clickState()
{
  static sClickState state;
  return state;
}

}  // namespace

void* ClickThreadProc(void*)
{
  sClickState& state = clickState();
  cWaveOutRing ring(wav_pcm16_format(kClickRate, 1), 1, kClickBufferBytes);
  std::unique_lock<std::mutex> lock(state.lock);
  state.started = true;
  for (;;) {
    // Waiting on the flags, not on the signal alone, so a request made while a click was
    // being written sounds right after it instead of at the next key.
    state.wake.wait(lock, [&] { return state.quit || state.requested; });
    if (state.quit) break;
    state.requested = false;
    // The keyboard may ask again while the click plays; it must not wait for the device.
    lock.unlock();
    if (g_key_clicks_on) {
      ring.writeStretched(key_click_image().data(), kClickBytes);
      ring.drain();
    }
    lock.lock();
    ++state.handled;
  }
  return nullptr;
}

bool ClickThreadStart()
{
  sClickState& state = clickState();
  {
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.running) return true;
    state.started = false;
    state.quit = false;
    state.requested = false;
    if (pthread_create(&state.thread, nullptr, &ClickThreadProc, nullptr) != 0) {
      sdlog_error("%s: pthread_create failed", __func__);
      return false;
    }
    state.running = true;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(state.lock);
      if (state.started) return true;
    }
    Sleep(10);
  }
}

void ClickRequest()
{
  sClickState& state = clickState();
  {
    std::lock_guard<std::mutex> lock(state.lock);
    state.requested = true;
  }
  state.wake.notify_one();
}

unsigned ClickRequestsHandled()
{
  sClickState& state = clickState();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.handled;
}

void ClickThreadStop()
{
  sClickState& state = clickState();
  {
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.running) return;
    state.quit = true;
  }
  state.wake.notify_one();
  pthread_join(state.thread, nullptr);
  std::lock_guard<std::mutex> lock(state.lock);
  state.running = false;
}
