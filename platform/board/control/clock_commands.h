// The control commands of the simulated board's clock and alarm, behind the verb "clock":
//   set YYYY-MM-DD hh:mm:ss   moves the microcontroller's clock and reports the new time to the
//                             program, as the board's answer to a time query does
//   now                       the microcontroller's clock, "OK YYYY-MM-DD hh:mm:ss"
//   alarm                     the armed alarm, "OK hh:mm", or "OK none" while it is cleared
//   scale N                   runs the program's clock N times faster than the host's from now
//                             on (1 to 100000, as VOCAMOR_TIME_SCALE); the clock goes on from
//                             where it stands, so a test can bring the board up at an easy pace
//                             and then speed its timers up
// Each takes the text after the verb and answers one reply line ("OK ..." or "ERR ...").
#pragma once

#include <string>

class cMcuPeer;

std::string sim_clock_command(cMcuPeer& mcu, const std::string& arguments);
