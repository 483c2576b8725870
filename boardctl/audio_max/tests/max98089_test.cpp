// The codec's register sequences: init with its retry, recording routes, pass-through,
// output, levels, mute, equaliser and probe, on the simulated codec.
#include "boardctl/audio_max/tests/codec_fixture.h"

#include "platform/wince/lasterror.h"
#include "testsupport/cerr_capture.h"

namespace {

// The init table as the codec must receive it, before the jack-dependent routing.
const tWrites kInitWrites = {
    {0x51, 0x40}, {0x4E, 0xF0}, {0x4B, 0x80}, {0x0F, 0x02}, {0x47, 0x00}, {0x10, 0x20}, {0x4C, 0x00},
    {0x11, 0x70}, {0x12, 0x60}, {0x13, 0x00}, {0x14, 0x10}, {0x15, 0x00}, {0x16, 0x43}, {0x19, 0x70},
    {0x1A, 0x60}, {0x1B, 0x00}, {0x1C, 0x90}, {0x1D, 0x02}, {0x1E, 0x91}, {0x50, 0x0F}, {0x4D, 0x33},
    {0x2B, 0x80}, {0x2C, 0x80}, {0x22, 0x84}, {0x25, 0x80}, {0x26, 0x80}, {0x27, 0x00}, {0x39, 0x10},
    {0x3A, 0x10}, {0x3D, 0x10}, {0x3E, 0x10},
};

// Appends the two writes that end a good init. 0x4D is thus written twice, first with the table's
// 0x33 and then with the jack's routing, and 0x51 gets bit 7 back last, so the codec leaves
// shutdown only when it is fully set up.
tWrites initWritesRouting(uint8_t routing)
{
  tWrites writes = kInitWrites;
  writes.push_back({0x4D, routing});
  writes.push_back({0x51, 0xC0});
  return writes;
}

// Concatenates in the order given, because the comparisons are order-sensitive. An empty part adds
// nothing, which lets a case say that no route is written.
tWrites joined(std::initializer_list<tWrites> parts)
{
  tWrites all;
  for (const tWrites& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Written before the route whatever the input is, so a new route does not start from what the
// previous one left in these registers.
const tWrites kRecordPrologue = {{0x51, 0x40}, {0x15, 0x00}, {0x1D, 0x02}, {0x18, 0x90}};
const tWrites kEpilogue = {{0x51, 0xC0}};

TEST_F(CodecBench, InitWritesTheTableAndRoutesToTheJackFound)
{
  struct {
    bool headphones;
    // Starting from the table's 0x33, headphones add the top two bits (0x33 | 0xC0 = 0xF3) and the
    // speaker adds bits 2 and 3 (0x33 | 0x0C = 0x3F).
    uint8_t routing;
    const char* line;
  } const cases[] = {
      {true, 0xF3, "MAX98089:    [I] max98089CodecInit() phone jack select"},
      {false, 0x3F, "MAX98089:    [I] max98089CodecInit() phone jack unselect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headphones);
    m_jacks.setAtPowerOn(c.headphones, false);
    // Empties the write log so that the comparison below sees the init alone.
    takeWrites();
    ASSERT_TRUE(max98089CodecInit());
    EXPECT_EQ(takeWrites(), initWritesRouting(c.routing));
    EXPECT_TRUE(m_log.waitFor(c.line));
    EXPECT_EQ(m_codec->reg(0x4D), c.routing);
  }
}

TEST_F(CodecBench, InitRetriesAnUnansweredFirstWriteOnce)
{
  cCerrCapture debugOutput;
  // One failure hits only the first write. The model does not log a write it refused, so the
  // expected list still holds 0x51=0x40 once, from the retry. No headphones are plugged, hence
  // routing 0x3F.
  m_codec->faults().failNext(ERROR_GEN_FAILURE, 1);
  ASSERT_TRUE(max98089CodecInit());
  EXPECT_EQ(takeWrites(), initWritesRouting(0x3F));
  EXPECT_NE(debugOutput.text().find("MAX98089: initial I2C transfer timed out; retry once after driver reset"),
            std::string::npos);
  EXPECT_NE(debugOutput.text().find("MAX98089: retry after driver reset succeeded"), std::string::npos);
  EXPECT_TRUE(m_log.waitFor("max98089WriteRegister(0x51) = 0x40 failed: packetResult=-1 elapsed="));
}

TEST_F(CodecBench, InitGivesUpWhenTheRetryIsUnansweredToo)
{
  cCerrCapture debugOutput;
  // Two failures use up the first attempt and its single retry, so init must stop before the rest
  // of the table.
  m_codec->faults().failNext(ERROR_GEN_FAILURE, 2);
  EXPECT_FALSE(max98089CodecInit());
  EXPECT_TRUE(takeWrites().empty());
  EXPECT_TRUE(m_log.waitFor("MAX98089 did not respond to the initial register write"));
  EXPECT_NE(debugOutput.text().find("MAX98089: retry after driver reset failed"), std::string::npos);
  // The bus was given back: the next operation has it.
  EXPECT_TRUE(max_SetVolumeHP(5, 6));
  EXPECT_EQ(takeWrites(), (tWrites{{0x39, 5}, {0x3A, 6}}));
}

TEST_F(CodecBench, EveryOperationFailsWithoutTheBusAndWritesNothing)
{
  // The driver refuses master mode at every open, so the bus is never had.
  m_board.i2c().faults().failNext(ERROR_GEN_FAILURE, 100);
  EXPECT_FALSE(max98089CodecInit());
  EXPECT_FALSE(max_SelectRecord(1));
  EXPECT_FALSE(max_SelectOutput(true, false));
  EXPECT_FALSE(max_SetPassThrough(true));
  EXPECT_FALSE(max_SetVolumeSpk(10, 10));
  EXPECT_FALSE(max_SetVolumeHP(10, 10));
  EXPECT_FALSE(max_SetEq(nullptr, true));
  EXPECT_FALSE(max_Enable());
  EXPECT_FALSE(max_IsPhoneJack());
  EXPECT_FALSE(max_IsLineInJack());
  // The mute call's result is not looked at here; the empty write log below covers it.
  max_SetMuteSpk(true);
  EXPECT_TRUE(m_codec->writes().empty());
}

// The first level goes to 0x3E and 0x3B, the second to 0x3D and 0x3C, each held within 0..31: 40
// becomes 31 and -4 becomes 0. While muted, only 0x3D and 0x3E carry bit 7 (3 | 0x80 = 0x83, 31 |
// 0x80 = 0x9F).
TEST_F(CodecBench, SpeakerLevelsAreClampedAndCarryTheMuteBit)
{
  ASSERT_TRUE(max98089CodecInit());
  struct {
    int first;
    int second;
    bool muted;
    tWrites writes;
  } const cases[] = {
      {40, 3, false, {{0x3D, 3}, {0x3E, 31}, {0x3B, 31}, {0x3C, 3}}},
      {0, 31, false, {{0x3D, 31}, {0x3E, 0}, {0x3B, 0}, {0x3C, 31}}},
      {-4, 7, false, {{0x3D, 7}, {0x3E, 0}, {0x3B, 0}, {0x3C, 7}}},
      {40, 3, true, {{0x3D, 0x83}, {0x3E, 0x9F}, {0x3B, 31}, {0x3C, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.second << " muted " << c.muted);
    // A change of mute rewrites 0x3D and 0x3E itself, so it comes first and its writes are dropped
    // before the level call is measured.
    max_SetMuteSpk(c.muted);
    takeWrites();
    ASSERT_TRUE(max_SetVolumeSpk(c.first, c.second));
    EXPECT_EQ(takeWrites(), c.writes);
  }
}

TEST_F(CodecBench, MuteRewritesTheShadowOnlyWhenItChanges)
{
  ASSERT_TRUE(max98089CodecInit());
  ASSERT_TRUE(max_SetVolumeSpk(20, 9));
  takeWrites();
  // The speaker is expected to be unmuted after init, so this asks for no change and must cost no
  // bus traffic.
  max_SetMuteSpk(false);
  EXPECT_TRUE(takeWrites().empty());
  max_SetMuteSpk(true);
  // The levels come back from the shadow with bit 7 added: 9 gives 0x89 and 20 (0x14) gives 0x94.
  // Unmuting later writes the plain 9 and 20 again, so muting loses no level.
  EXPECT_EQ(takeWrites(), (tWrites{{0x3D, 0x89}, {0x3E, 0x94}}));
  EXPECT_TRUE(m_log.waitFor("bMuted: 1"));
  max_SetMuteSpk(true);
  EXPECT_TRUE(takeWrites().empty());
  max_SetMuteSpk(false);
  EXPECT_EQ(takeWrites(), (tWrites{{0x3D, 9}, {0x3E, 20}}));
}

TEST_F(CodecBench, HeadphoneLevelsAreClamped)
{
  // Tries both sides of the limit: 31 passes unchanged and 32 is cut to 31. Unlike the speaker
  // pair, the first level goes to the lower register.
  ASSERT_TRUE(max_SetVolumeHP(31, 32));
  EXPECT_EQ(takeWrites(), (tWrites{{0x39, 31}, {0x3A, 31}}));
}

TEST_F(CodecBench, EqualiserLoadsWordsHighByteFirstAndSwitchesOnlyTheLowBits)
{
  // 0xA5 has bits outside the low two set, which shows a read-modify-write: off gives 0xA4, on
  // gives 0xA7, and the upper six bits stay.
  m_codec->setReg(0x49, 0xA5);
  ASSERT_TRUE(max_SetEq(nullptr, false));
  EXPECT_EQ(takeWrites(), (tWrites{{0x51, 0x40}, {0x49, 0xA4}, {0x51, 0xC0}}));

  uint8_t coefficients[100];
  // Distinct values from 1 to 100 make a swapped or shifted byte visible.
  for (int i = 0; i < 100; ++i) coefficients[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(max_SetEq(coefficients, true));
  tWrites expected = {{0x51, 0x40}};
  for (int i = 0; i < 50; ++i) {
    // Each pair of input bytes is a word with its low byte first, while the codec takes the high
    // byte at the lower address. For i = 0 the bytes 1, 2 become 0x52=2 and 0x53=1.
    expected.push_back({static_cast<uint8_t>(0x52 + 2 * i), coefficients[2 * i + 1]});
    expected.push_back({static_cast<uint8_t>(0x53 + 2 * i), coefficients[2 * i]});
  }
  expected.push_back({0x49, 0xA7});
  expected.push_back({0x51, 0xC0});
  EXPECT_EQ(takeWrites(), expected);
  // Index 0 is the 0x51 write, so index 100 is the last coefficient write: 0x53 + 2 * 49 = 0xB5.
  EXPECT_EQ(expected[100].reg, 0xB5);
}

// Four routes come from two inputs, each with the line-in plug in or out. Input 2 is accepted but
// routes nothing, leaving the prologue and epilogue. The selector pin ends high only for input 0
// with line-in plugged.
TEST_F(CodecBench, RecordingRoutesFollowTheInputAndTheLineInPlug)
{
  constexpr DWORD kSelectorPin = 53;
  struct {
    int input;
    bool lineIn;
    int selector;
    tWrites route;
  } const cases[] = {
      {0, false, 0, {{0x48, 0x30}, {0x4C, 0x03}, {0x1E, 0x81}, {0x15, 0x40}, {0x1D, 0x42}, {0x33, 0x00}, {0x34, 0x00}}},
      {0, true, 1, {{0x4C, 0x0B}, {0x48, 0x00}, {0x36, 0x34}, {0x3F, 0x42}, {0x40, 0x8F}, {0x4A, 0x00},
                    {0x23, 0x40}, {0x24, 0x40}, {0x1E, 0x81}, {0x33, 0x00}, {0x34, 0x00}}},
      {1, false, 0, {{0x4C, 0x00}, {0x19, 0x70}, {0x1A, 0x60}, {0x1B, 0x00}, {0x1C, 0x90}, {0x1D, 0x02}, {0x1E, 0x91}}},
      {1, true, 0, {{0x37, 0x07}, {0x38, 0x07}, {0x48, 0x00}, {0x4C, 0x83}, {0x23, 0x04}, {0x24, 0x08},
                    {0x1E, 0x81}, {0x33, 0x00}, {0x34, 0x00}}},
      {2, true, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "input " << c.input << " line-in " << c.lineIn);
    m_jacks.setAtPowerOn(false, c.lineIn);
    // Starts the pin high, so a case that expects 0 proves the driver drove it low.
    m_board.gpio().setLevel(kSelectorPin, 1);
    ASSERT_TRUE(max_SelectRecord(c.input));
    EXPECT_EQ(takeWrites(), joined({kRecordPrologue, c.route, kEpilogue}));
    EXPECT_EQ(m_board.gpio().level(kSelectorPin), c.selector);
    EXPECT_EQ(m_board.gpio().direction(kSelectorPin), cGpioModel::eDirectionOutput);
  }
}

TEST_F(CodecBench, PassThroughFollowsTheStoredInputAndTheLineInPlug)
{
  const tWrites prologue = {{0x51, 0x40}, {0x16, 0x43}};
  // Also what input 0 gets without a line-in plug, there preceded by a second write of 0x16, now
  // 0x63. Switching off uses this list even with input 1 selected and the plug in.
  const tWrites off = {{0x2B, 0x80}, {0x2C, 0x80}, {0x28, 0x80}, {0x29, 0x80},
                       {0x22, 0x84}, {0x25, 0x80}, {0x26, 0x80}, {0x27, 0x00}};
  struct {
    bool on;
    int input;
    bool lineIn;
    tWrites route;
  } const cases[] = {
      {false, 1, true, off},
      {true, 0, false, joined({{{0x16, 0x63}}, off})},
      {true, 0, true, {{0x2B, 0x40}, {0x2C, 0x40}, {0x25, 0x40}, {0x26, 0x40}, {0x28, 0x40}, {0x29, 0x40}, {0x27, 0x30}}},
      {true, 1, false, {{0x2B, 0x80}, {0x2C, 0x80}, {0x28, 0x80}, {0x29, 0x80}, {0x22, 0x21}, {0x25, 0x80},
                        {0x26, 0x80}, {0x27, 0x00}}},
      {true, 1, true, {{0x2B, 0x02}, {0x2C, 0x04}, {0x25, 0x04}, {0x26, 0x02}, {0x28, 0x02}, {0x29, 0x04}, {0x27, 0x30}}},
      // An input that routes nothing leaves the pass-through with its prologue and epilogue only.
      {true, 2, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << " input " << c.input << " line-in " << c.lineIn);
    m_jacks.setAtPowerOn(false, c.lineIn);
    // Pass-through takes no input argument; it uses the one stored here. The writes of this call
    // are then dropped, so only the pass-through's own are compared.
    ASSERT_TRUE(max_SelectRecord(c.input));
    takeWrites();
    ASSERT_TRUE(max_SetPassThrough(c.on));
    EXPECT_EQ(takeWrites(), joined({prologue, c.route, kEpilogue}));
  }
}

TEST_F(CodecBench, Kind230UsesItsOwnPinsAndPassThroughLevels)
{
  useBoardKind(230);
  // The fixture's m_jacks is wired for kind 0, so this board needs its own jacks on the same codec
  // and GPIO models.
  cAudioJacks jacks(*m_codec, m_board.gpio(), 230);
  jacks.setAtPowerOn(false, true);
  EXPECT_TRUE(max_IsLineInJack());
  ASSERT_TRUE(max_SelectRecord(0));
  EXPECT_EQ(m_board.gpio().level(50), 1);  // the selector of this board
  takeWrites();

  // Against kind 0 with the plug in, the values of 0x2B and 0x2C and those of 0x25 and 0x26 are
  // exchanged, while 0x28 and 0x29 stay the same.
  struct {
    int input;
    bool lineIn;
    tWrites route;
  } const cases[] = {
      {1, true, {{0x2B, 0x04}, {0x2C, 0x02}, {0x25, 0x02}, {0x26, 0x04}, {0x28, 0x02}, {0x29, 0x04}, {0x27, 0x30}}},
      // Without the plug this board leaves 0x27 alone.
      {1, false, {{0x2B, 0x01}, {0x2C, 0x01}, {0x28, 0x80}, {0x29, 0x80}, {0x22, 0x21}, {0x25, 0x01}, {0x26, 0x01}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineIn);
    jacks.setAtPowerOn(false, c.lineIn);
    ASSERT_TRUE(max_SelectRecord(c.input));
    takeWrites();
    ASSERT_TRUE(max_SetPassThrough(true));
    EXPECT_EQ(takeWrites(), joined({{{0x51, 0x40}, {0x16, 0x43}}, c.route, kEpilogue}));
  }
}

// Only bits 0 and 1 of 0x4D survive. From 0x33 they give 3, so headphones write 0xC0 | 3 = 0xC3
// and the speaker 0x3C | 3 = 0x3F. Init differs: it keeps the table's upper bits and writes 0xF3
// for headphones.
TEST_F(CodecBench, OutputSelectionKeepsTheLowRoutingBits)
{
  m_codec->setReg(0x4D, 0x33);
  ASSERT_TRUE(max_SelectOutput(true, false));
  EXPECT_EQ(takeWrites(), (tWrites{{0x51, 0x40}, {0x4D, 0xC3}, {0x2A, 0x80}, {0x51, 0xC0}}));
  ASSERT_TRUE(max_SelectOutput(false, false));
  EXPECT_EQ(takeWrites(), (tWrites{{0x51, 0x40}, {0x4D, 0x3F}, {0x2A, 0x80}, {0x51, 0xC0}}));
}

TEST_F(CodecBench, JackQueriesReadThePlugs)
{
  // Ends with both plugs out, so the register values set below decide the later answers.
  for (const bool plugged : {true, false}) {
    m_jacks.setAtPowerOn(plugged, plugged);
    EXPECT_EQ(max_IsPhoneJack(), plugged);
    EXPECT_EQ(max_IsLineInJack(), plugged);
  }
  // With the detect bit of 0x4C set only bit 6 of the status counts.
  m_codec->setReg(0x4C, 0x08);
  m_codec->setReg(0x02, 0x40);
  EXPECT_TRUE(max_IsPhoneJack());
  m_codec->setReg(0x4C, 0x00);
  // The status still reads 0x40, but with the detect bit clear, bit 6 alone no longer counts as
  // plugged.
  EXPECT_FALSE(max_IsPhoneJack());
}

TEST_F(CodecBench, ProbeTellsWhetherTheCodecAnswers)
{
  {
    cCerrCapture debugOutput;
    EXPECT_TRUE(max_ProbeI2C("after STM32 initialization"));
    EXPECT_NE(debugOutput.text().find("MAX98089 PROBE: after STM32 initialization begin"), std::string::npos);
    EXPECT_NE(debugOutput.text().find("MAX98089 PROBE: after STM32 initialization ok revision=0x40"),
              std::string::npos);
  }
  // From here the codec's address goes unacknowledged. The probe reads register 0xFF, and the
  // failed read is logged with the value 0x00.
  m_board.i2c().setNack(I2C_ADDRESS_MAX98089, true);
  cCerrCapture debugOutput;
  EXPECT_FALSE(max_ProbeI2C("after power monitor"));
  EXPECT_NE(debugOutput.text().find("MAX98089 PROBE: after power monitor failed"), std::string::npos);
  EXPECT_TRUE(m_log.waitFor("max98089ReadRegister(0xff) = 0x00 failed"));
}

TEST_F(CodecBench, EnableTakesTheCodecOutOfShutdown)
{
  ASSERT_TRUE(max_Enable());
  EXPECT_EQ(takeWrites(), (tWrites{{0x51, 0xC0}}));
}

}  // namespace
