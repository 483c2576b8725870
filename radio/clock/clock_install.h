// Start-up installs the clock's services: the alarm ring of the player events, the working
// alarm of the clock reports, and the time and alarm menus' callbacks.
#pragma once

void clockInstallServices();

// Start-up's check for an alarm missed while the program was not running: rings it when its
// time passed at most five minutes ago; otherwise arms the board for the alarm's next time.
void clockRingMissedAlarm();
