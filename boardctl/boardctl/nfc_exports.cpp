// The NFC exports: refused before the bring-up finished, then forwarded to the reader object
// (which only kind-320 boards have).
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/nfc_object.h"

extern "C" int nfc_Start(NFC_TAG_CALLBACK callback)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s+", __func__);
  if (board_refused(LOG_PREFIX_NFC, __func__)) return 0;
  const bool started = nfc_object_start(callback);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s- return %s", __func__, started ? "true" : "false");
  return started ? 1 : 0;
}

extern "C" void nfc_Stop()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s+", __func__);
  if (board_refused(LOG_PREFIX_NFC, __func__, "%s- boardctl not init return")) return;
  nfc_object_stop();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s-", __func__);
}
