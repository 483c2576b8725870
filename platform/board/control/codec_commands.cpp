// The simulator's "codec" command over the codec model; syntax in codec_commands.h.
#include "platform/board/control/codec_commands.h"

#include "platform/board/codec/cMax98089Model.h"

#include <cstdint>

namespace {

// This bit is tested in both speaker registers, 0x3D and 0x3E.
constexpr uint8_t kMuteBit = 0x80;

// Gives both registers as plain decimals with no scaling, so 5 and 9 read "5,9".
std::string levels(const cMax98089Model& codec, uint8_t first, uint8_t second)
{
  return std::to_string(codec.reg(first)) + "," + std::to_string(codec.reg(second));
}

}  // namespace

std::string sim_codec_command(const cMax98089Model& codec, const std::string& arguments)
{
  if (arguments != "status") return "ERR usage: codec status";
  const bool muted3D = (codec.reg(0x3D) & kMuteBit) != 0;
  const bool muted3E = (codec.reg(0x3E) & kMuteBit) != 0;
  // The two outputs are muted independently: with 0x3D at 0x80 and 0x3E at 0x00 the reply says
  // "mixed".
  const char* speaker = muted3D && muted3E ? "muted" : muted3D || muted3E ? "mixed" : "on";
  return std::string("OK speaker=") + speaker + " speaker_volume=" + levels(codec, 0x3B, 0x3C) +
         " headphone_volume=" + levels(codec, 0x39, 0x3A);
}
