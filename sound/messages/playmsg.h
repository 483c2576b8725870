// Saying one message id, or playing its signal instead while the abbreviated voicing scheme is
// chosen. Most of the program speaks its single prompts through these rather than building a
// phrase by hand.
#pragma once

#include <atomic>

// The voicing scheme (setting "aloud_scheme" clamped to 0..3): 0 detailed, 1 detailed without
// titles, 2 abbreviated (listed prompts become signals), 3 no voicing. Written by the main
// cycle and the settings menu.
extern std::atomic<int> g_aloud_scheme;

// Speaks one message with the narrator profile; breakable selects key mode 0, else 1.
void SayMessage(const char* msgid, bool breakable);

// The signal that replaces the message under the abbreviated scheme; 0 for messages that are
// always spoken.
int signal_for_message(const char* msgid);

// Nonzero when the abbreviated scheme replaced the message by its signal (which has played);
// 0 when the message is still to be spoken.
int IsReplacedBySignal(const char* msgid);

// 0 when the message's signal played instead, else speaks the message and returns 1.
int SayMessageOrSignal(const char* msgid, bool breakable);

// Speaks one message in a phrase of key mode `mode` with the narrator profile; the flush
// result (1 heard to the end, 0 broken or failed).
int say_plain(const char* msgid, int mode);

// Speaks a Windows-1251 text in a phrase of key mode 0 with the narrator profile; the flush
// result.
int SayTextCp1251(const char* text1251);

// The same for a UTF-8 text.
int SayTextUtf8(const char* utf8);
