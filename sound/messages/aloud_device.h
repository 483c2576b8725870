// The device reports: the Sleep key's time and battery report (date and router status on a
// second press within 5 s) and the version report of hardware, system, program, Wi-Fi module
// firmware, serial number, free space and synthesiser.
#pragma once

#include <atomic>

// The repeat window of the Sleep-key report in 100 ms ticks; the system tick counts it down.
extern std::atomic<int> g_time_status_repeat;

// The Sleep-key report: time and battery, or within the window date and router status.
void AloudTimeAndStatus();

// The version report; 1 when heard to the end, 0 when broken.
int AloudVersions();
