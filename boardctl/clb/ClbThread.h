// The callback thread "boardctl:ht_clb": takes the event queue's messages in order and calls
// the application's callback for each, holding hUserMutex while it does. Also the posting
// helpers of the microcontroller link and the Wi-Fi manager.
#pragma once

#include "boardctl/clb/user_clb.h"
#include "platform/wince/wintypes.h"

// Stores the callback, clears the deinit flag, creates hUserMutex and hSTM32RcvEvent and
// starts the thread; false when something could not be made (clb_stop still cleans up).
bool clb_start(USER_CLB callback);

// Sets the deinit flag, posts the quit message, waits up to 200 ms for the thread, forgets
// the callback and closes hSTM32RcvEvent and hUserMutex.
void clb_stop();

// The thread's routine.
DWORD ClbThreadProc(LPVOID parameter);

// The link callback of the microcontroller link: sets hSTM32RcvEvent and posts the message.
void OnStm32Event(DWORD code, DWORD data);

// The Wi-Fi manager's report of a connection state change.
void wifi_callback(int bConnect, int dwParam);
