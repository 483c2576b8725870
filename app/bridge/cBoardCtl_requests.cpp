// The plain request wrappers: each runs one request under its own caller name.
#include "app/bridge/cBoardCtl.h"

#include "app/hooks/cHookSlot.h"

namespace {

// Pointers cross to the worker as plain words. As request returns only after the worker has
// finished, a buffer on the caller's stack lives long enough.
uintptr_t word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Created on first use, so a prelude can be installed before the bridge is started.
cHookSlot<std::function<void()>>& bridgeBeforePowerOff()
{
  static cHookSlot<std::function<void()>> slot;
  return slot;
}

}  // namespace

bool cBoardCtl::userGetver(char* buffer, int size)
{
  return request("cBoardCtl::userGetver", eFunc_user_getver, word(buffer), uintptr_t(size)) != 0;
}

// The library call returns nothing and the worker stores 1 after it, so false means only that the
// request was not run.
bool cBoardCtl::userGetHardware(uint16_t* board, uint16_t* firmware)
{
  return request("cBoardCtl::userGetHardware", eFunc_user_gethardware, word(board), word(firmware)) != 0;
}

// The bool becomes the word 1 or 0, which the worker passes on as the LED state.
bool cBoardCtl::userSetled(bool on) { return request("cBoardCtl::userSetled", eFunc_user_setled, on) != 0; }

bool cBoardCtl::userPushtime() { return request("cBoardCtl::userPushtime", eFunc_user_pushtime) != 0; }

// The worker narrows hour and minute to one byte each, so pass values from 0 to 255 at most.
bool cBoardCtl::userSetalarm(int hour, int minute, bool enabled)
{
  return request("cBoardCtl::userSetalarm", eFunc_user_setalarm, uintptr_t(hour), uintptr_t(minute), enabled) != 0;
}

bool cBoardCtl::userGetExtDisk(char* buffer, int size)
{
  return request("cBoardCtl::userGetExtDisk", eFunc_user_GetExtDisk, word(buffer), uintptr_t(size)) != 0;
}

bool cBoardCtl::userGetUsbDisk(char* buffer, int size)
{
  return request("cBoardCtl::userGetUsbDisk", eFunc_user_GetUsbDisk, word(buffer), uintptr_t(size)) != 0;
}

bool cBoardCtl::userGetCdDisk(char* buffer, int size)
{
  return request("cBoardCtl::userGetCdDisk", eFunc_user_GetCdDisk, word(buffer), uintptr_t(size)) != 0;
}

bool cBoardCtl::audioIsPhoneJack() { return request("cBoardCtl::audioIsPhoneJack", eFunc_audio_IsPhoneJack) != 0; }

bool cBoardCtl::audioIsLineInJack()
{
  return request("cBoardCtl::audioIsLineInJack", eFunc_audio_IsLineInJack) != 0;
}

// The output number is handed on unchanged; the flag reaches the library as 1 or 0.
bool cBoardCtl::audioSelectOutput(int output, bool flag)
{
  return request("cBoardCtl::audioSelectOutput", eFunc_audio_SelectOutput, uintptr_t(output), flag) != 0;
}

bool cBoardCtl::audioSelectRecord(int input)
{
  return request("cBoardCtl::audioSelectRecord", eFunc_audio_SelectRecord, uintptr_t(input)) != 0;
}

// Only the pointer is passed on, so the bands must stay unchanged until the call returns.
bool cBoardCtl::audioSetEq(const std::uint8_t* bands, bool enable)
{
  return request("cBoardCtl::audioSetEq", eFunc_audio_SetEq, word(bands), enable) != 0;
}

void cBoardCtl::setBeforePowerOff(std::function<void()> prelude) { bridgeBeforePowerOff().install(std::move(prelude)); }

// The prelude runs on the caller's thread before the bridge lock is taken, so it may still make
// bridge requests of its own or wait for threads that do.
bool cBoardCtl::powerOff()
{
  if (const std::function<void()> prelude = bridgeBeforePowerOff().get()) prelude();
  // The worker stores 1 without looking at the library's answer.
  return request("cBoardCtl::powerOff", eFunc_power_off) != 0;
}

bool cBoardCtl::fmradioInit() { return request("cBoardCtl::fmradioInit", eFunc_fmradio_init) != 0; }

// This call stores no result word, so whatever request returns is left unused; the same holds for
// the other wrappers here that return void.
void cBoardCtl::fmradioDeinit() { request("cBoardCtl::fmradioDeinit", eFunc_fmradio_deinit); }

void cBoardCtl::fmradioConfig(int* config) { request("cBoardCtl::fmradioConfig", eFunc_fmradio_config, word(config)); }

// Gives the library's own return value, or 0 when the bridge is not running.
int cBoardCtl::fmradioScan(unsigned short* frequencies, int maximum)
{
  return int(request("cBoardCtl::fmradioScan", eFunc_fmradio_scan, word(frequencies), uintptr_t(maximum)));
}

// Only the low 16 bits of the frequency reach the library, and 0 comes back when the bridge is not
// running.
uint16_t cBoardCtl::fmradioSetfreq(unsigned frequency)
{
  return uint16_t(request("cBoardCtl::fmradioSetfreq", eFunc_fmradio_setfreq, frequency));
}

uint16_t cBoardCtl::fmradioSeek(bool up) { return uint16_t(request("cBoardCtl::fmradioSeek", eFunc_fmradio_seek, up)); }

bool cBoardCtl::userExsdinfo(char* manufacturerId, char* serialNumber)
{
  return request("cBoardCtl::userExsdinfo", eFunc_user_exsdinfo, word(manufacturerId), word(serialNumber)) != 0;
}

void cBoardCtl::usbHost(bool on) { request("cBoardCtl::usbHost", eFunc_usb_host, on); }

void cBoardCtl::setLogLevel(int level) { request("cBoardCtl::setLogLevel", eFunc_setLogLevel, uintptr_t(level)); }

// Start and stop share one request id; the argument picks the operation, 1 to start and 0 to stop.
void cBoardCtl::nfc_start_listen() { request("cBoardCtl::nfc_start_listen", eFunc_nfcStartStopListen, 1); }

void cBoardCtl::nfc_stop_listen() { request("cBoardCtl::nfc_stop_listen", eFunc_nfcStartStopListen, 0); }

// Also false when no such operation is installed, in which case the text is left as it was.
bool cBoardCtl::nfc_get_tts_string(std::wstring* text, bool clear)
{
  return request("cBoardCtl::nfc_get_tts_string", eFunc_nfcGetTtsString, word(text), clear) != 0;
}

bool cBoardCtl::nfc_get_bt_label(std::uint8_t* record)
{
  return request("cBoardCtl::nfc_get_bt_label", eFunc_nfcGetBtLabel, word(record)) != 0;
}
