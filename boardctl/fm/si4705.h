// The Si4705's command set as the tuner driver uses it: the command transport over the I2C
// bus (a write transfer, then a separate transfer for the answer), status polling, properties,
// power-up with its fixed property set, tune, seek and the tune status.
#pragma once

#include "boardctl/fm/fmradio.h"
#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

// The transport's failure code.
constexpr unsigned RADIO_E_I2COP = 7;

// Status bits: clear to send, and seek/tune complete.
constexpr uint8_t SI4705_STATUS_CTS = 0x80;
constexpr uint8_t SI4705_STATUS_STC = 0x01;

// Bits of the tune status' second byte: band limit reached, and a valid station.
constexpr uint8_t SI4705_RESP_BLTF = 0x80;
constexpr uint8_t SI4705_RESP_VALID = 0x01;

// Properties the driver writes.
constexpr uint16_t FM_ANTENNA_INPUT = 0x1107;
constexpr uint16_t FM_SEEK_TUNE_SNR_THRESHOLD = 0x1403;
constexpr uint16_t FM_SEEK_TUNE_RSSI_THRESHOLD = 0x1404;

// Sends the command (its bytes after the address) and, when responseLength is not 0, reads
// the answer into response: 0, or RADIO_E_I2COP when a transfer failed.
unsigned Si4705_I2C_Operation(HANDLE i2c, const uint8_t* command, size_t length, uint8_t* response,
                              size_t responseLength);

// Polls the interrupt status until the wanted bits are all set; false on a bus error or
// after 10 s.
bool Si4705_Get_Comand_Status(HANDLE i2c, uint8_t wanted);

// Sets one property (the status answer is read and not used); false when the bus failed.
bool Si4705_SetProperty(HANDLE i2c, uint16_t property, uint16_t value);

// Powers the chip up and programs its properties; false when it did not take POWER_UP or
// did not tell its revision.
bool Si4705_On(HANDLE i2c);

// Tunes; the tuned frequency from the tune status, or 0.
uint16_t Si4705_TUNE_FREQ(HANDLE i2c, uint16_t frequency, sFmTuneStatus* status);

// Seeks up or down, with or without wrap; the frequency from the tune status, or 0.
uint16_t Si4705_SEEK_START(HANDLE i2c, bool up, bool wrap, sFmTuneStatus* status);

// Reads the tune status into the record; its frequency, or 0 when the read failed.
uint16_t Si4705_TUNE_STATUS(HANDLE i2c, sFmTuneStatus* status);
