// The codec's exports: each refuses before the bring-up finished, then runs its operation.
// The recording input and pass-through asked for are remembered for the wake-up restore.
#include "boardctl/audio_max/max98089.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"

#include <atomic>

namespace {

// The bring-up selects line-in with the pass-through off.
std::atomic<int> g_rememberedInput{1};
std::atomic<bool> g_rememberedPassThrough{false};

// Turns an operation's bool into the 1 or 0 the C callers get and logs it under the export's own
// name. A refused export returns 0 without coming here, so 0 alone does not tell a refusal from a
// failed operation.
int logResult(const char* name, bool result)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %s", name, result ? "true" : "false");
  return result ? 1 : 0;
}

} // namespace

extern "C" int audio_IsPhoneJack()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  return logResult(__func__, max_IsPhoneJack());
}

extern "C" int audio_IsLineInJack()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  return logResult(__func__, max_IsLineInJack());
}

extern "C" int audio_SelectRecord(int input)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+ audio_sel = %d", __func__, input);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  // Stored before the operation runs and whatever its result, so a selection that failed on the
  // bus is tried again by RestoreAudioRouting. A refused call leaves the earlier choice in place.
  g_rememberedInput = input;
  return logResult(__func__, max_SelectRecord(input));
}

// A nonzero output means headphones, zero the speaker; a nonzero flag sets the override. Neither
// is remembered here, so RestoreAudioRouting does not bring them back.
extern "C" int audio_SelectOutput(int output, int flag)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  return logResult(__func__, max_SelectOutput(output != 0, flag != 0));
}

extern "C" int audio_SetPassThrough(int on)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+ bEnable = %d", __func__, on);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  g_rememberedPassThrough = on != 0;
  return logResult(__func__, max_SetPassThrough(on != 0));
}

extern "C" int audio_SetVolumeSpk(int first, int second)
{
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  return logResult(__func__, max_SetVolumeSpk(first, second));
}

extern "C" int audio_SetVolumeHP(int first, int second)
{
  if (board_refused(LOG_PREFIX_CORE, __func__, "%s- return false")) return 0;
  return logResult(__func__, max_SetVolumeHP(first, second));
}

extern "C" int audio_SetMuteSpk(int mute)
{
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  max_SetMuteSpk(mute != 0);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %d", __func__, 1);
  // max_SetMuteSpk has no result to pass on, so 1 says only that the call was not refused.
  return 1;
}

extern "C" int audio_SetEq(const unsigned char* coefficients, int on)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  return logResult(__func__, max_SetEq(coefficients, on != 0));
}

// Goes through the exports, so the refusal check and the logging apply here too. The input has to
// come first: max_SetPassThrough picks its registers by the input that max_SelectRecord stored.
void RestoreAudioRouting(int eventValue)
{
  if (eventValue != 2) return;
  audio_SelectRecord(g_rememberedInput);
  audio_SetPassThrough(g_rememberedPassThrough ? 1 : 0);
}
