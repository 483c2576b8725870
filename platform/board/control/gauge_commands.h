// The control commands of the simulated fuel gauge of board 320, behind the verb "gauge". Takes
// the text after the verb and answers one reply line ("OK ..." or "ERR ...").
//   PERCENT MV [MA]   the battery it measures: charge 0..100 %, cell voltage, current (+ charges)
//   learn N           it learns over N charge cycles (1..100): Cycles, capacity, RComp0, TempCo move
//   learned           what it holds as learned, "OK RComp0,TempCo,FullCapRep,Cycles,FullCapNom",
//                     the layout in which the driver hands the values to the program
// A restart of the program starts the simulator anew, and with it a gauge that has forgotten
// everything it learned, as after the battery was out.
#pragma once

#include <string>

class cMax17055Model;

std::string sim_gauge_command(cMax17055Model& gauge, const std::string& arguments);
