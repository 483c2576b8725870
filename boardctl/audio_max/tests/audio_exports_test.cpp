// The codec's exports: refusals before the bring-up, the operations after it, and the
// wake-up restore of the recording route and pass-through asked for.
#include "boardctl/audio_max/tests/codec_fixture.h"

#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"

namespace {

TEST_F(CodecBench, ExportsRefuseBeforeTheBringUpWithoutTouchingTheCodec)
{
  // The fixture does not call user_init, so the flag that the exports check is set by hand.
  g_bInitialized = false;
  struct {
    const char* line;
    int (*call)();
  } const cases[] = {
      {"API.CORE:    [E] audio_IsPhoneJack- boardctl not init return false", [] { return audio_IsPhoneJack(); }},
      {"API.CORE:    [E] audio_IsLineInJack- boardctl not init return false", [] { return audio_IsLineInJack(); }},
      {"API.CORE:    [E] audio_SelectRecord- boardctl not init return false", [] { return audio_SelectRecord(0); }},
      {"API.CORE:    [E] audio_SelectOutput- boardctl not init return false", [] { return audio_SelectOutput(1, 0); }},
      {"API.CORE:    [E] audio_SetPassThrough- boardctl not init return false",
       [] { return audio_SetPassThrough(1); }},
      {"API.CORE:    [E] audio_SetVolumeSpk- boardctl not init return false",
       [] { return audio_SetVolumeSpk(3, 3); }},
      {"API.CORE:    [E] audio_SetVolumeHP- return false", [] { return audio_SetVolumeHP(3, 3); }},
      {"API.CORE:    [E] audio_SetMuteSpk- boardctl not init return false", [] { return audio_SetMuteSpk(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.call(), 0);
    EXPECT_TRUE(m_log.waitFor(c.line));
  }
  EXPECT_TRUE(m_codec->writes().empty());
  // Zero opens shows that the refusal comes before the bus is asked for, not after a failed
  // transfer.
  EXPECT_EQ(m_board.i2c().openCount(), 0u);
  // The level exports have no entry line.
  EXPECT_EQ(m_log.count("audio_SetVolumeSpk+"), 0u);
  EXPECT_EQ(m_log.count("audio_SetMuteSpk+"), 0u);
}

TEST_F(CodecBench, ExportsRunTheirOperationsOnceInitialised)
{
  g_bInitialized = true;
  EXPECT_EQ(audio_SetVolumeSpk(40, 3), 1);
  // 40 is clamped to 31. The first level goes to 0x3E and 0x3B, the second to 0x3D and 0x3C.
  EXPECT_EQ(takeWrites(), (tWrites{{0x3D, 3}, {0x3E, 31}, {0x3B, 31}, {0x3C, 3}}));
  EXPECT_EQ(audio_SetMuteSpk(1), 1);
  // Muting sets bit 7 on the stored levels: 3 becomes 0x83 and 31 becomes 0x9F, while 0x3B and
  // 0x3C are not rewritten.
  EXPECT_EQ(takeWrites(), (tWrites{{0x3D, 0x83}, {0x3E, 0x9F}}));
  m_jacks.setAtPowerOn(true, false);
  EXPECT_EQ(audio_IsPhoneJack(), 1);
  EXPECT_TRUE(m_log.waitFor("API.CORE:    [V] audio_IsPhoneJack- return true"));
  EXPECT_EQ(audio_SelectRecord(0), 1);
  EXPECT_TRUE(m_log.waitFor("API.CORE:    [V] audio_SelectRecord+ audio_sel = 0"));
  // The flag is global and outlives the fixture, so it is put back for the tests that follow.
  g_bInitialized = false;
}

TEST_F(CodecBench, EqualiserNeedsNoBringUp)
{
  g_bInitialized = false;
  EXPECT_EQ(audio_SetEq(nullptr, 1), 1);
  // A null table loads no coefficients; only the two low bits of 0x49 are set, between the 0x51
  // writes.
  EXPECT_EQ(takeWrites(), (tWrites{{0x51, 0x40}, {0x49, 0x03}, {0x51, 0xC0}}));
}

TEST_F(CodecBench, WakeUpRestoreReappliesTheRouteAskedFor)
{
  g_bInitialized = true;
  m_jacks.setAtPowerOn(false, true);
  ASSERT_EQ(audio_SelectRecord(0), 1);
  ASSERT_EQ(audio_SetPassThrough(1), 1);
  // Drains the writes of both calls together, so the restore must repeat the recording route first
  // and the pass-through second.
  const tWrites asked = takeWrites();

  // Argument 1 restores nothing, whereas 2 replays both settings.
  RestoreAudioRouting(1);
  EXPECT_TRUE(m_codec->writes().empty());
  RestoreAudioRouting(2);
  EXPECT_EQ(takeWrites(), asked);
  g_bInitialized = false;
}

}  // namespace
