// Ringing the alarm: the melody played over and over at a growing volume, the time announced
// every ten seconds, for at most three minutes; and playing a melody once, for the ring and
// for the melody chooser of the alarm menu.
#pragma once

#include <string>

// What ended a ring.
constexpr int kRingStopped = 0;
constexpr int kRingSnooze = 1;

// The device path of melody 0..3: "/Internal Card/ALARM/00001.MP3" for 0.
std::string AlarmMelodyPath(int melody);

// Rings from `level` (0..24, growing by 5 every 5 s); kRingSnooze when a key other than Stop
// ended it, kRingStopped for Stop, the three-minute limit or a melody that cannot be played.
// The volume in force before is restored.
int RingAlarm(int level, int melody);

// Plays the melody once from the start (melody 1 when its file is missing); the play result.
// In the chooser the menu's own keys do not interrupt it; in a ring every key does.
int PlayAlarmMelody(int melody, bool chooser);
