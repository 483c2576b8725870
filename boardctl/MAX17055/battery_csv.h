// The CSV trace of the gauge on the external card ("\external card\OTK\battery.csv"): one line
// per register access and per battery state, appended only when the OTK folder exists.
#pragma once

#include <cstdint>
#include <string>

// A register write and whether it succeeded.
void battery_csv_write(uint8_t reg, uint16_t value, bool success);

// A successful register read.
void battery_csv_read(uint8_t reg, uint16_t value);

// A bus that could not be taken for the caller.
void battery_csv_bus_error(const char* operation, uint8_t reg, const char* caller, const char* message);

// A battery state line; `fields` is the text after the date and time (ends with "\n").
void battery_csv_state(const std::string& fields);
