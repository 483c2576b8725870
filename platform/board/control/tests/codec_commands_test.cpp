// The "codec" command reads back what the driver wrote on the outputs: the speaker's mute bits
// and the levels of both outputs.
#include "platform/board/codec/cMax98089Model.h"
#include "platform/board/control/codec_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct sCase {
  const char* name;
  std::vector<std::vector<uint8_t>> writes;  // each: the register, then its bytes
  std::string reply;
};

class CodecStatus : public testing::TestWithParam<sCase> {};

TEST_P(CodecStatus, ReadsTheOutputRegistersBack)
{
  cMax98089Model codec;
  for (const std::vector<uint8_t>& write : GetParam().writes) ASSERT_TRUE(codec.write(write.data(), write.size()));
  EXPECT_EQ(sim_codec_command(codec, "status"), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CodecStatus,
    testing::Values(
        sCase{"Untouched", {}, "OK speaker=on speaker_volume=0,0 headphone_volume=0,0"},
        // Levels as the driver writes them: headphones 0x39/0x3A, the speaker's shadow
        // 0x3D/0x3E, then 0x3B/0x3C.
        sCase{"Levels", {{0x39, 15, 14}, {0x3D, 13, 12}, {0x3B, 12, 13}},
              "OK speaker=on speaker_volume=12,13 headphone_volume=15,14"},
        sCase{"Muted", {{0x3D, 0x90, 0x90}, {0x3B, 0x10, 0x10}},
              "OK speaker=muted speaker_volume=16,16 headphone_volume=0,0"},
        sCase{"MutedThenUnmuted", {{0x3D, 0x90, 0x90}, {0x3D, 0x10, 0x10}},
              "OK speaker=on speaker_volume=0,0 headphone_volume=0,0"},
        // A half-done mute is told as such, not taken for either state.
        sCase{"OneMuteBit", {{0x3E, 0x90}}, "OK speaker=mixed speaker_volume=0,0 headphone_volume=0,0"}),
    [](const testing::TestParamInfo<sCase>& info) { return std::string(info.param.name); });

TEST(CodecCommand, RefusesAnythingButStatus)
{
  const cMax98089Model codec;
  for (const char* arguments : {"", "mute", "status now"})
    EXPECT_EQ(sim_codec_command(codec, arguments), "ERR usage: codec status") << arguments;
}

}  // namespace
