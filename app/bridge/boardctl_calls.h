// The boardctl exports the bridge's worker calls, gathered in one table so that a test can put
// a scripted board (slow, failing) in place of the library before the bridge starts.
#pragma once

struct BoardCtlCalls {
  int (*user_init)(void (*callback)(int, int), void (*sink)(int, const char*), int level);
  int (*user_deinit)();
  int (*user_getver)(char* buffer, int size);
  void (*user_getHardware)(short* board, short* firmware);
  int (*user_setled)(int led, int state);
  int (*user_pushtime)();
  int (*user_setalarm)(int hour, int minute, int set);
  int (*user_GetExtDisk)(char* buffer, int size);
  int (*user_GetIntDisk)(char* buffer, int size);
  int (*user_GetUSBDisk)(char* buffer, int size);
  int (*user_GetCDDisk)(char* buffer, int size);
  int (*audio_IsPhoneJack)();
  int (*audio_IsLineInJack)();
  int (*audio_SelectOutput)(int output, int flag);
  int (*audio_SelectRecord)(int input);
  int (*audio_SetPassThrough)(int on);
  int (*audio_SetVolumeSpk)(int first, int second);
  int (*audio_SetVolumeHP)(int first, int second);
  int (*audio_SetEq)(const unsigned char* bands, int on);
  int (*power_sleep)();
  int (*power_off)();
  int* (*power_getstatus)(int* status);
  int (*fmradio_init)();
  void (*fmradio_deinit)();
  void (*fmradio_config)(int* config);
  int (*fmradio_scan)(unsigned short* frequencies, int maximum);
  unsigned short (*fmradio_setfreq)(unsigned short frequency);
  unsigned short (*fmradio_seek)(int up);
  int (*usbmodem_init)(const char* user, const char* password, const char* phone);
  int (*usbmodem_deinit)();
  int (*user_exsdinfo)(char* manufacturerId, char* serialNumber);
  unsigned (*user_usbinfo)(const char* folder);
  void (*usb_host)(int on);
  int (*user_loglevel_set)(int level);
};

// The table of the real library.
const BoardCtlCalls& boardctl_library_calls();
