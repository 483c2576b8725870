/*
 * Binds the bridge's call table to the functions of the linked boardctl library.
 */
#include "app/bridge/boardctl_calls.h"

#include "boardctl/boardctl/boardctl.h"

const BoardCtlCalls& boardctl_library_calls()
{
  // The initialisers are positional, so they must follow the field order of BoardCtlCalls;
  // swapping two entries of the same signature, such as user_deinit and user_pushtime, would still
  // build.
  static const BoardCtlCalls calls{
      user_init,          user_deinit,        user_getver,         user_getHardware,
      user_setled,        user_pushtime,      user_setalarm,       user_GetExtDisk,
      user_GetIntDisk,    user_GetUSBDisk,    user_GetCDDisk,      audio_IsPhoneJack,
      audio_IsLineInJack, audio_SelectOutput, audio_SelectRecord,  audio_SetPassThrough,
      audio_SetVolumeSpk, audio_SetVolumeHP,  audio_SetEq,         power_sleep,
      power_off,          power_getstatus,    fmradio_init,        fmradio_deinit,
      fmradio_config,     fmradio_scan,       fmradio_setfreq,     fmradio_seek,
      usbmodem_init,      usbmodem_deinit,    user_exsdinfo,       user_usbinfo,
      usb_host,           user_loglevel_set,
  };
  return calls;
}
