// The jack thread "boardctl:max": reports headphone and line-in plug changes to the
// application and routes the output to the headphones while they are plugged.
#include "boardctl/audio_max/max98089.h"
#include "boardctl/audio_max/max98089_io.h"
#include "boardctl/audio_max/max98089_state.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/log/boardlog.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"

// Written by max_SelectRecord and read by max_SetPassThrough; microphone until the first
// selection.
std::atomic<int> g_recordInput{0};
std::atomic<bool> g_bOutputOverride{false};

namespace {

// These four codes are the last argument of the MESSAGE_JACK messages.
constexpr int JACK_HEADPHONES_IN = 1;
constexpr int JACK_HEADPHONES_OUT = 2;
constexpr int JACK_LINE_IN_IN = 3;
constexpr int JACK_LINE_IN_OUT = 4;

// The two events live from max_CreateEvents to max_CloseEvents, the thread handle from
// max_global_init to max_global_deinit.
HANDLE g_hStopEvent = nullptr;
HANDLE g_hStartedEvent = nullptr;
HANDLE g_hJackThread = nullptr;
// A plain bool without a lock, so max_global_init and max_global_deinit must not run at the same
// time.
bool g_bJackThreadRunning = false;

// Holds the bus from the first read to the last, so an export cannot change the routing between
// reading and rewriting it. The message is sent even when an override or an unchanged routing
// means that nothing is written.
void onHeadphoneEvent()
{
  cCodecBus bus;
  if (!bus.held()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "UserHPThreadProc() error max_interface_init().");
    return;
  }
  const uint8_t routing = max98089ReadOrZero(REG_OUTPUT_ENABLE);
  const uint8_t jackStatus = max98089ReadOrZero(REG_JACK_STATUS);
  const uint8_t jackDetect = max98089ReadOrZero(REG_JACK_DETECT);
  const bool headphones = max_HeadphonesPresent(jackStatus, jackDetect);
  g_queue.put_message(MESSAGE_JACK, 0, headphones ? JACK_HEADPHONES_IN : JACK_HEADPHONES_OUT);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "UserHPThreadProc() phone jack %s (2).", headphones ? "select" : "unselect");
  const uint8_t wanted = max_OutputRouting(routing, headphones);
  // Skips the shutdown and restart of the codec when the routing already fits. After an init
  // without headphones the register holds 0x3F and nothing is written; after one with them it
  // holds 0xF3, so 0xC3 is written once.
  if (!g_bOutputOverride && wanted != routing) {
    max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_ENTER);
    max98089WriteRegister(REG_OUTPUT_ENABLE, wanted);
    max98089WriteRegister(REG_SHUTDOWN, SHUTDOWN_LEAVE);
  }
  max98089ReadOrZero(REG_STATUS);
}

DWORD UserHPThreadProc(LPVOID parameter)
{
  const HANDLE stopEvent = static_cast<HANDLE>(parameter);
  // Signalled when made here, so the headphones plugged before start are reported once.
  const HANDLE headphoneEvent = CreateEvent(nullptr, FALSE, TRUE, L"SOFTWARE/VOCAMOR/HEADPHONE");
  const HANDLE lineInEvent = CreateEvent(nullptr, FALSE, FALSE, L"SOFTWARE/VOCAMOR/LINEIN");
  if (headphoneEvent == nullptr || lineInEvent == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "UserHPThreadProc() cannot create the jack events, error=%u",
         static_cast<unsigned>(GetLastError()));
    if (headphoneEvent != nullptr) CloseHandle(headphoneEvent);
    if (lineInEvent != nullptr) CloseHandle(lineInEvent);
    // Signalled on failure too, since max_global_init waits for it without a timeout.
    SetEvent(g_hStartedEvent);
    return 1;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "UserHPThreadProc() start thread.");
  SetEvent(g_hStartedEvent);

  // When several events are signalled the wait returns the lowest index, so a stop goes ahead of
  // pending plug changes. Any result other than the two jack events, a failed wait included, ends
  // the loop.
  const HANDLE waits[] = {stopEvent, headphoneEvent, lineInEvent};
  for (;;) {
    const DWORD which = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0 + 1) {
      ResetEvent(headphoneEvent);
      onHeadphoneEvent();
    } else if (which == WAIT_OBJECT_0 + 2) {
      // Reset before the state is read: a change in between is then reported, not lost.
      ResetEvent(lineInEvent);
      // The event carries the socket state as its data; nonzero means plugged.
      const bool plugged = GetEventData(lineInEvent) != 0;
      g_queue.put_message(MESSAGE_JACK, 0, plugged ? JACK_LINE_IN_IN : JACK_LINE_IN_OUT);
    } else {
      break;
    }
  }
  CloseHandle(headphoneEvent);
  CloseHandle(lineInEvent);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CODEC, "UserHPThreadProc() stop thread.");
  return 0;
}

} // namespace

bool max_CreateEvents()
{
  if (gpio_handle() == INVALID_HANDLE_VALUE) return false;
  g_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  g_hStartedEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (g_hStopEvent != nullptr && g_hStartedEvent != nullptr) return true;
  // One of the two events may exist; max_CloseEvents closes just that one and leaves both null.
  max_CloseEvents();
  return false;
}

// Call it after max_global_deinit, because the jack thread waits on the stop event. Clearing the
// handles makes a second call do nothing and max_global_init refuse.
void max_CloseEvents()
{
  if (g_hStopEvent != nullptr) CloseHandle(g_hStopEvent);
  if (g_hStartedEvent != nullptr) CloseHandle(g_hStartedEvent);
  g_hStopEvent = nullptr;
  g_hStartedEvent = nullptr;
}

bool max_global_init()
{
  if (g_bJackThreadRunning || g_hStopEvent == nullptr) return false;
  // Must come before the thread starts: its headphone event is signalled from the beginning, so it
  // reads and may reroute the codec at once.
  if (!max98089CodecInit()) return false;
  DWORD threadId = 0;
  g_hJackThread = CreateThread(nullptr, 0, &UserHPThreadProc, g_hStopEvent, 0, &threadId);
  if (g_hJackThread == nullptr) return false;
  ThrLedgerRegisterThread(".\\boardctl\\audio_max", 328, "boardctl:max", threadId);
  // Returns once the thread has made its jack events or given up on them.
  WaitForSingleObject(g_hStartedEvent, INFINITE);
  g_bJackThreadRunning = true;
  return true;
}

void max_global_deinit()
{
  if (g_bJackThreadRunning) {
    SetEvent(g_hStopEvent);
    // Waits for a handler in progress to finish, so after this no jack message or codec access
    // comes from the thread.
    WaitForSingleObject(g_hJackThread, INFINITE);
    CloseHandle(g_hJackThread);
    g_hJackThread = nullptr;
  }
  g_bJackThreadRunning = false;
}
