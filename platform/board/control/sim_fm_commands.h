// The control commands of the simulated FM tuner, behind the verb "fm": the stations on the air
// that its tunes, seeks and scans find. Takes the text after the verb and answers one reply
// line ("OK ..." or "ERR ..."). Frequencies are written in MHz ("101.5", "104.75") or in
// 10 kHz units ("10150"), inside 64.00 to 108.00 MHz.
//   stations FREQ[:RSSI[:SNR]] ...  replaces every station (default RSSI 40 dBuV, SNR 15 dB)
//   add FREQ [RSSI [SNR]]           adds a station or replaces the one on that frequency
//   remove FREQ                     takes a station off the air
//   clear                           no station at all
//   demo                            the stations a new tuner hears
//   stuck on|off                    tunes and seeks never complete
//   status                          one line: power, tuned frequency, the stations
#pragma once

#include <string>

class cSi4705Model;

std::string sim_fm_command(cSi4705Model& tuner, const std::string& arguments);
