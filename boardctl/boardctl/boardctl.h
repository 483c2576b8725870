// boardctl's exported interface: the plain C calls through which the application reaches the
// board (codec, FM tuner, Wi-Fi, Bluetooth power, NFC, battery gauge, power, USB, disks, LED,
// clock and alarm). Until user_init has succeeded every call that touches the hardware refuses
// with its failure value. Boolean results are 32-bit integers, 1 for true and 0 for false.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "boardctl/clb/user_clb.h"
#include "boardctl/log/boardlog.h"

#define BOARDCTL_EXPORT __attribute__((visibility("default")))

// Records that cross the boundary by value; their layouts belong to the drivers that fill them.
struct BatteryState;

// The NFC reader's report on its discovery thread: event 0 tag activated, 1 NDEF message,
// 2 tag removed; the data is valid only during the call.
using NFC_TAG_CALLBACK = void (*)(int event, void* data);

extern "C" {

// ---- frame ----
// Brings the board up once: true when every stage succeeded; a second call, or a null
// callback or sink, is refused with false.
BOARDCTL_EXPORT int user_init(USER_CLB callback, LogSink sink, int level);
// Stops what user_init started (also after a failed user_init); always 1.
BOARDCTL_EXPORT int user_deinit();
// Writes the version text "kind.ver.checklist.id" cut to size; false while not initialised.
BOARDCTL_EXPORT int user_getver(char* buffer, int size);
// The hardware kind and microcontroller firmware version the link reported.
BOARDCTL_EXPORT void user_getHardware(short* kind, short* firmware);
// Sets boardctl's log threshold; always 1.
BOARDCTL_EXPORT int user_loglevel_set(int level);

// ---- microcontroller ----
// Sends the LED command; true when written.
BOARDCTL_EXPORT int user_setled(int led, int status);
// Sends the local time; true when acknowledged within 5 s.
BOARDCTL_EXPORT int user_pushtime();
// Sets the alarm (set nonzero) or clears it; true when acknowledged within 5 s.
BOARDCTL_EXPORT int user_setalarm(int hour, int minute, int set);

// ---- power ----
// Puts the board to sleep; true when it slept and woke; false on external power.
BOARDCTL_EXPORT int power_sleep();
// Switches the board off; returns false only when it could not.
BOARDCTL_EXPORT int power_off();
// Fills *status with the power status word (0 before the monitor runs) and returns status.
BOARDCTL_EXPORT int* power_getstatus(int* status);
// Requests the shared radio power for Bluetooth; true only on hardware kind 320.
BOARDCTL_EXPORT int bt_PowerOn();
// Drops the Bluetooth request (kind 320 only).
BOARDCTL_EXPORT void bt_PowerOff();

// ---- USB and disks ----
// Switches the USB host supply.
BOARDCTL_EXPORT void usb_host(int on);
// Dials the USB modem; true when connected.
BOARDCTL_EXPORT int usbmodem_init(const char* user, const char* password, const char* phone);
// Hangs up and switches the USB host off; always 1.
BOARDCTL_EXPORT int usbmodem_deinit();
// Whether the external (internal) SD card is present; the buffer gets its volume name.
BOARDCTL_EXPORT int user_GetExtDisk(char* buffer, int length);
BOARDCTL_EXPORT int user_GetIntDisk(char* buffer, int length);
// How many USB disks (optical drives) have a volume name; the buffer gets them joined by ';'.
BOARDCTL_EXPORT int user_GetUSBDisk(char* buffer, int length);
BOARDCTL_EXPORT int user_GetCDDisk(char* buffer, int length);
// The external SD card's manufacturer id and serial number; true when read.
BOARDCTL_EXPORT int user_exsdinfo(char* manufacturerId, char* serialNumber);
// The volume serial number of the first file under the folder on a USB disk; 0 when none.
BOARDCTL_EXPORT unsigned int user_usbinfo(const char* folder);

// ---- codec ----
// Whether headphones (line-in) are plugged.
BOARDCTL_EXPORT int audio_IsPhoneJack();
BOARDCTL_EXPORT int audio_IsLineInJack();
// Routes recording from the microphone (0) or line-in (1); remembered for the wake-up.
BOARDCTL_EXPORT int audio_SelectRecord(int input);
// Selects headphones or speaker; a nonzero flag keeps the jack thread from rerouting.
BOARDCTL_EXPORT int audio_SelectOutput(int output, int flag);
// Switches the line-in pass-through; remembered for the wake-up.
BOARDCTL_EXPORT int audio_SetPassThrough(int on);
// Speaker and headphone levels 0..31.
BOARDCTL_EXPORT int audio_SetVolumeSpk(int first, int second);
BOARDCTL_EXPORT int audio_SetVolumeHP(int first, int second);
// Mutes or unmutes the speaker; 1.
BOARDCTL_EXPORT int audio_SetMuteSpk(int mute);
// Loads 100 equaliser coefficient bytes (or none) and switches the equalisers.
BOARDCTL_EXPORT int audio_SetEq(const unsigned char* coefficients, int on);

// ---- FM tuner ----
// Powers the tuner up; true when it answered.
BOARDCTL_EXPORT int fmradio_init();
// Powers the tuner down.
BOARDCTL_EXPORT void fmradio_deinit();
// Sets the antenna and the seek sensitivity from two ints (low bytes used).
BOARDCTL_EXPORT void fmradio_config(int* config);
// Scans the band into the array; the number of stations found.
BOARDCTL_EXPORT int fmradio_scan(unsigned short* frequencies, int maxStations);
// Tunes in 10 kHz units; the tuned frequency, or 0.
BOARDCTL_EXPORT unsigned short fmradio_setfreq(unsigned short frequency);
// Seeks up or down; the frequency found, or 0.
BOARDCTL_EXPORT unsigned short fmradio_seek(int up);

// ---- battery gauge (kind 320 only; false on other kinds) ----
BOARDCTL_EXPORT int getBatteryState(BatteryState* state);
BOARDCTL_EXPORT int retrieveBatteryLearnedParams(char* buffer);
BOARDCTL_EXPORT int restoreBatteryLearnedParams(const char* text);
BOARDCTL_EXPORT int quickStartBattery(int designCapacity, int reinit);

// ---- NFC (kind 320 only) ----
// Starts the tag reader; true when it runs.
BOARDCTL_EXPORT int nfc_Start(NFC_TAG_CALLBACK callback);
// Stops the tag reader.
BOARDCTL_EXPORT void nfc_Stop();

// ---- Wi-Fi ----
// The connection state; 0 (WIFI_POWER_OFF) without a module.
BOARDCTL_EXPORT int wifi_GetStatus();
// Writes the total, then up to maxRecords scan records; the total number of networks.
BOARDCTL_EXPORT int wifi_GetScanList(int* out, int maxRecords);
// Hands the preferred networks over and connects; the outcome comes through the callback.
BOARDCTL_EXPORT void wifi_ConnectAsync(const WifiNetConfig* networks, int count);
BOARDCTL_EXPORT void wifi_StopScan();
BOARDCTL_EXPORT void wifi_Disconnect();
// The connected network and its IP address text (17 bytes); true when connected.
BOARDCTL_EXPORT int wifi_GetConnected(WifiScanRecord* network, char* ipAddress);
BOARDCTL_EXPORT void wifi_StartWps();
BOARDCTL_EXPORT void wifi_GetWps(WifiWpsConfig* config);
// Switches the module's mode; true when the module reports that mode.
BOARDCTL_EXPORT int wifi_SelectMode(int mode);
// Power-on in mode 1 normal, 2 WPS, 3 provisioning, 4 firmware programming: the firmware
// version or 0 on success; -1 not initialised, -2 no module, -3 power-on failed.
BOARDCTL_EXPORT int wifi_PowerOn();
BOARDCTL_EXPORT int wifi_PowerOnMode(int mode);
BOARDCTL_EXPORT int wifi_PowerOnForWps();
BOARDCTL_EXPORT int wifi_PowerOnForProvisioning();
BOARDCTL_EXPORT int wifi_PowerOnForFirmwareProgramming();
BOARDCTL_EXPORT void wifi_PowerOff();
// The module's firmware version (cached or live); 1 when a version was given.
BOARDCTL_EXPORT int wifi_GetEsp8266FirmwareVersion(int* version, int* flags, char* error, int errorSize, int live);
// The live firmware version without powering anything; 1 when read.
BOARDCTL_EXPORT int wifi_reg_from_chip_ver(int* version, int* flags, char* error, int errorSize);
// Logs the driver's statistics once.
BOARDCTL_EXPORT void wifi_EspLogDumpStatsOnce(int argument);

}
