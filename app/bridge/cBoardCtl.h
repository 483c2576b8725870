// The hardware bridge: one worker thread owns boardctl and runs the requests that callers on
// any thread post one at a time under the bridge lock. It also keeps the board's identity,
// the last line pass-through state, and reads the serial and checklist numbers.
#pragma once

#include "app/bridge/boardctl_calls.h"
#include "app/keyboard/cBoardBridge.h"
#include "platform/wince/wintypes.h"
#include "sound/volume/cSoundBridge.h"

#include <cstdint>
#include <functional>
#include <string>

// Request ids of the bridge.
enum eFunc : int32_t {
  eFunc_none = 0,
  eFunc_user_getver = 1,
  eFunc_user_gethardware = 2,
  eFunc_user_setled = 3,
  eFunc_user_pushtime = 4,
  eFunc_user_setalarm = 5,
  eFunc_user_GetExtDisk = 6,
  eFunc_user_GetIntDisk = 7,
  eFunc_user_GetUsbDisk = 8,
  eFunc_user_GetCdDisk = 9,
  eFunc_audio_IsPhoneJack = 12,
  eFunc_audio_IsLineInJack = 13,
  eFunc_audio_SelectOutput = 14,
  eFunc_audio_SelectRecord = 15,
  eFunc_audio_SetPassThrough = 16,
  eFunc_audio_UpdateVolume = 17,
  eFunc_audio_SetEq = 18,
  eFunc_power_sleep = 19,
  eFunc_power_off = 20,
  eFunc_power_getstatus = 21,
  eFunc_fmradio_init = 22,
  eFunc_fmradio_deinit = 23,
  eFunc_fmradio_config = 24,
  eFunc_fmradio_scan = 25,
  eFunc_fmradio_setfreq = 26,
  eFunc_fmradio_seek = 27,
  eFunc_usbmodem_init = 28,
  eFunc_usbmodem_deinit = 29,
  eFunc_user_exsdinfo = 30,
  eFunc_user_usbinfo = 31,
  eFunc_usb_host = 32,
  eFunc_setLogLevel = 33,
  eFunc_nfcStartStopListen = 34,
  eFunc_nfcTrigger = 35,
  eFunc_nfcGetTtsString = 36,
  eFunc_nfcGetBtLabel = 37,
};

// The board kind derived from the board number.
enum eBoardKind : int {
  eBoardKindBasic = 0,   // below 300
  eBoardKindMiddle = 1,  // 300 to 319
  eBoardKindBt = 2,      // 320 up: Bluetooth and NFC
};

// The kind of a board number.
eBoardKind board_kind_of(unsigned board);

class cBoardCtl : public cBoardBridge, public cSoundBridge {
public:
  // The one instance; start: run the worker unless the bridge is dead; false: stop it.
  static cBoardCtl& getInstance(bool start);
  // Starts the worker; true once boardctl is up (false when its bring-up failed).
  static bool _init();
  // Stops the worker; no request may follow.
  static void _deinit();
  // Takes the bridge lock under `caller`, logging a wait over 1000 ms.
  static void _lock(const char* caller);
  static void _unlock();
  // The request id's name, "?" for unknown ids.
  static const char* funcName(int id);
  // Replaces boardctl's calls (tests, before the first start); null restores the library's.
  static void setCalls(const BoardCtlCalls* calls);
  // What must end before the board cuts the power, which ends the process at once (the
  // program's start-up workers are joined); empty installs nothing.
  static void setBeforePowerOff(std::function<void()> prelude);
  // Forgets every state of a run so that a test can start afresh; the worker must be stopped.
  static void resetForTest();

  // The cached board identity, queried once per run; true when the query succeeded.
  static bool getCachedHardware(uint16_t* board, uint16_t* firmware);
  // The board kind of the cached identity (0 until a successful query).
  static eBoardKind cachedBoardKind();
  // 1 with the 13-character serial in out (14 bytes), 0 for the unset serial, -1 on failure.
  static int GetFullSerialNumber(char* out);
  // As GetFullSerialNumber; on 1, out gets the serial's characters 8 to 12.
  static int GetShortSerialNumber(std::string& out);
  // The checklist number of the version text, 0 on failure.
  static unsigned GetCabNumericVer();

  // Requests; false, 0 or nothing when the board failed or the bridge is dead.
  bool userGetver(char* buffer, int size);
  bool userGetHardware(uint16_t* board, uint16_t* firmware);
  bool userSetled(bool on) override;
  bool userPushtime();
  bool userSetalarm(int hour, int minute, bool enabled);
  bool userGetExtDisk(char* buffer, int size);
  bool userGetUsbDisk(char* buffer, int size);
  bool userGetCdDisk(char* buffer, int size);
  bool audioIsPhoneJack() override;
  bool audioIsLineInJack() override;
  bool audioSelectOutput(int output, bool flag) override;
  bool audioSelectRecord(int input) override;
  // Skips the request when the last successful state equals `on`.
  bool audioSetPassThrough(bool on) override;
  void UpdateVolumeRegisters() override;
  bool audioSetEq(const std::uint8_t* bands, bool enable) override;
  // Returns after the device woke and the internal disk is back.
  bool powerSleep() override;
  // Runs what `setBeforePowerOff` installed, then asks the board to cut the power.
  bool powerOff() override;
  DWORD* powerGetstatus(DWORD* status) override;
  bool fmradioInit();
  void fmradioDeinit();
  void fmradioConfig(int* config);
  int fmradioScan(unsigned short* frequencies, int maximum);
  uint16_t fmradioSetfreq(unsigned frequency);
  uint16_t fmradioSeek(bool up);
  bool userExsdinfo(char* manufacturerId, char* serialNumber);
  void usbHost(bool on);
  void setLogLevel(int level);
  void nfc_start_listen();
  void nfc_stop_listen();
  bool nfc_get_tts_string(std::wstring* text, bool clear);
  bool nfc_get_bt_label(std::uint8_t* record);

  int boardKind() override { return cachedBoardKind(); }
  void setVolumeBytes(std::uint8_t speaker, std::uint8_t headphone) override;

  // Runs one request under `caller` with up to three argument words; the result word.
  static uintptr_t request(const char* caller, eFunc id, uintptr_t a0 = 0, uintptr_t a1 = 0, uintptr_t a2 = 0);

private:
  cBoardCtl() = default;
  static void _th_proc();
};

// The line-in jack through the started bridge.
bool IsLineInJackPlugged();

// Writes the board identity and version texts into the program log at start-up.
void report_sys_ver();
