// The NFC exports as they answer while the board has no NFC reader object (other hardware
// kinds, or before the reader is made): the reader does not start.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"

extern "C" int nfc_Start(NFC_TAG_CALLBACK)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s+", __func__);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s- return false", __func__);
  return 0;
}

extern "C" void nfc_Stop()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_NFC, "%s+", __func__);
}
