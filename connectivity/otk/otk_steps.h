// The step procedures of the factory test's list; each runs on the main thread, speaks its own
// prompts and answers 1 when the step passed, 0 when it failed.
#pragma once

// Bluetooth: a headset's NFC label read within 30 s pairs it (or disconnects the linked one).
int OtkTestBt();

// Wi-Fi: the internet mode runs until the operator leaves it.
int OtkTestWifi();

// FM radio at 106.20 MHz recorded through the line input, and played back; also the line input
// itself, which the operator feeds.
int OtkTestFm();

// The microphone (internal, or the external one plugged in) recorded and played back.
int OtkTestMic();

// Sleep until the board's alarm wakes the device; passed only when the alarm woke it.
int OtkTestSleep();
