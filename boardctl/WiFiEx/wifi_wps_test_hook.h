// For tests only: a function the WPS thread runs first, before it takes the WPS lock, so that a
// test can hold the thread there until the manager is being destroyed. The program never sets it.
#pragma once

using WifiWpsThreadHook = void (*)();

// Sets the hook for WPS threads started from now on; null (the default) runs nothing.
void wifi_set_wps_thread_hook(WifiWpsThreadHook hook);
