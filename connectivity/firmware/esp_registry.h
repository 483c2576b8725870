// The registry values the firmware update shares with boardctl and the module's driver, under
// HKEY_LOCAL_MACHINE. Every write creates its key when missing and is flushed.
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <string>

// The key of the flashing handshake and the module version cache.
constexpr const wchar_t* kEspFirmwareKey = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";
// The key where the module's driver keeps its own "CurrentVersion".
constexpr const wchar_t* kEspDriverKey = L"SOFTWARE\\VOCAMOR\\ESP8266\\driver";

// Writes a DWORD value; false (logged) when the key or the value cannot be written.
bool EspSetRegDword(const wchar_t* key, const wchar_t* name, DWORD value);

// Writes a string value; false (logged) when the key or the value cannot be written.
bool EspSetRegSzValue(const wchar_t* key, const wchar_t* name, const std::wstring& text);

// Writes a string value into a key the caller holds open; false (logged) on failure.
bool EspSetRegSz(HKEY open, const wchar_t* name, const std::wstring& text);

// Reads a value stored as a DWORD or as raw bytes of at least 4 (little-endian); false when
// the key or value is missing or of another kind.
bool EspGetRegDword(const wchar_t* key, const wchar_t* name, uint32_t& value);
