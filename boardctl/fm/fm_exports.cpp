// The FM tuner's exports: each refuses before the bring-up finished, then runs its operation.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/fm/fmradio.h"
#include "boardctl/log/boardlog.h"

namespace {

int logNumber(const char* name, int result)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s- return %d", name, result);
  return result;
}

} // namespace

extern "C" int fmradio_init()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+", __func__);
  if (board_refused(LOG_PREFIX_FM, __func__, "%s- return false")) return 0;
  const bool ready = FMRadioInit();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s- return %s", __func__, ready ? "true" : "false");
  return ready ? 1 : 0;
}

extern "C" void fmradio_deinit()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+", __func__);
  if (g_bInitialized) FMRadioDeinit();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s-", __func__);
}

extern "C" void fmradio_config(int* config)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+", __func__);
  if (board_refused(LOG_PREFIX_FM, __func__, "%s- return false")) return;
  if (config == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s- no configuration", __func__);
    return;
  }
  FMRadioSetAntenna(static_cast<uint8_t>(config[0]));
  FMRadioSetSensitivity(static_cast<uint8_t>(config[1]));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s-", __func__);
}

extern "C" int fmradio_scan(unsigned short* frequencies, int maxStations)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+ maxStation = %d", __func__, maxStations);
  if (board_refused(LOG_PREFIX_FM, __func__, "%s- return 0")) return 0;
  if (frequencies == nullptr) return logNumber(__func__, 0);
  return logNumber(__func__, FMRadioScan(frequencies, maxStations));
}

extern "C" unsigned short fmradio_setfreq(unsigned short frequency)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+ freq = %d", __func__, frequency);
  if (board_refused(LOG_PREFIX_FM, __func__, "%s- return 0")) return 0;
  sFmTuneStatus status;
  return static_cast<unsigned short>(logNumber(__func__, FMRadioSetFreq(frequency, &status)));
}

extern "C" unsigned short fmradio_seek(int up)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_FM, "%s+ bUp = %d", __func__, up);
  if (board_refused(LOG_PREFIX_FM, __func__, "%s- return 0")) return 0;
  return static_cast<unsigned short>(logNumber(__func__, FMRadioSeek(up != 0)));
}
