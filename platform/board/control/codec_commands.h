// The control command of the simulated audio codec, behind the verb "codec":
//   status   what the program has set on the outputs, read back from the codec's registers:
//            "OK speaker=on|muted|mixed speaker_volume=A,B headphone_volume=C,D"; the speaker
//            is muted when bit 7 of both 0x3D and 0x3E is set (mixed when only one is), its
//            levels are 0x3B and 0x3C, the headphones' 0x39 and 0x3A
// It takes the text after the verb and answers one reply line ("OK ..." or "ERR ...").
#pragma once

#include <string>

class cMax98089Model;

std::string sim_codec_command(const cMax98089Model& codec, const std::string& arguments);
