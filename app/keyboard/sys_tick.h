// The 100 ms system tick: counts ticks, drives the keyboard layer's held keys, counts down
// the short timers of other parts, runs the sleep timer and flushes the log every 10 s.
// Also the LED switch and two time helpers that other parts share.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

// Ticks since start; readers use it modulo 2^31.
uint32_t sys_tick_count();

// Has the tick count `counter` down by one every tick while it is not 0 (menu timer, report
// windows). The counter must live until exit.
void sys_tick_register_down_counter(std::atomic<int>* counter);

// One tick; the tick thread calls it every 100 ms, tests call it to step held keys.
void sys_tick_step();

// Starts the tick thread (once).
void start_tick_thread();

// Stops the tick thread and waits for it.
void stop_tick_thread();

// Switches the LED through the bridge when its state changes; the bridge's answer, or `on`
// when nothing was sent.
bool set_led(bool on);

// The local time plus `ms` of program time, for timed waits on condition variables.
void abs_timespec_after_ms(timespec* out, uint32_t ms);

// The time since the system started: "hh:mm:ss.mmm", with the days in front after a day.
void format_uptime(std::string& out);

// format_uptime's text for `ms` milliseconds.
std::string format_uptime_ms(uint32_t ms);
