// The USB-host event thread of hardware kind 230 ("boardctl:usbhost202"): the frame starts it
// at the end of the bring-up and ends it at shutdown through the named event it waits on.
#pragma once

// Starts the thread and registers it; false (logged) when it could not be made.
bool usb_host_thread_start();

// When the thread runs: tells it to end (event data 2), waits up to 1000 ms and forgets it.
void usb_host_thread_stop();
