// The tuner's exports: refusals before the bring-up, and the operations they run after it.
#include "boardctl/fm/tests/tuner_fixture.h"

#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"

namespace {

TEST_F(TunerBench, ExportsRefuseBeforeTheBringUp)
{
  g_bInitialized = false;
  unsigned short out[4] = {};
  int config[2] = {1, 2};
  EXPECT_EQ(fmradio_init(), 0);
  EXPECT_EQ(fmradio_scan(out, 4), 0);
  EXPECT_EQ(fmradio_setfreq(10150), 0);
  EXPECT_EQ(fmradio_seek(1), 0);
  fmradio_config(config);
  fmradio_deinit();
  for (const char* line : {"fmradio_init- return false", "fmradio_config- return false", "fmradio_scan- return 0",
                           "fmradio_setfreq- return 0", "fmradio_seek- return 0"}) {
    EXPECT_TRUE(m_log.waitFor(std::string("API.FM:      [E] ") + line)) << line;
  }
  EXPECT_TRUE(m_log.waitFor("API.FM:      [V] fmradio_setfreq+ freq = 10150"));
  EXPECT_EQ(m_board.i2c().openCount(), 0u);
}

TEST_F(TunerBench, ExportsDriveTheTunerOnceInitialised)
{
  g_bInitialized = true;
  m_tuner->setStations({{9120, 30, 12}, {10150, 50, 25}});
  ASSERT_EQ(fmradio_init(), 1);
  unsigned short out[4] = {};
  EXPECT_EQ(fmradio_scan(out, 4), 2);
  EXPECT_EQ(out[1], 10150);
  EXPECT_EQ(fmradio_setfreq(10801), 0);
  EXPECT_EQ(fmradio_setfreq(9120), 9120);
  EXPECT_EQ(fmradio_seek(1), 10150);
  EXPECT_TRUE(m_log.waitFor("API.FM:      [V] fmradio_seek- return 10150"));

  // Only the low bytes count: antenna 0x100 is off, sensitivity 0x102 is level 2.
  int config[2] = {0x100, 0x102};
  fmradio_config(config);
  EXPECT_EQ(m_tuner->property(0x1107), 0);
  EXPECT_EQ(m_tuner->property(0x1404), 5);

  fmradio_deinit();
  EXPECT_EQ(m_board.gpio().level(kFmResetPin), 0);
  g_bInitialized = false;
}

}  // namespace
