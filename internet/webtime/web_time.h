// The offset between a reference clock on the network and the device's UTC clock, for setting
// the clock with the time zone: one SNTP exchange with the time server, or the Date header of
// an HTTPS answer of the reference site. Both come from the service address table.
#pragma once

#include <cstddef>
#include <cstdint>

// How long the SNTP exchange waits for the server's reply, in milliseconds of program time.
constexpr uint32_t WEB_TIME_SNTP_WAIT_MS = 5000;

// The device clock: microseconds since 1970-01-01 UTC.
int64_t webTimeDeviceMicros();

// Reference minus device in milliseconds from one SNTP exchange (the server row "host" or
// "host:port", port 123 by default); false when no usable reply came in time.
bool webTimeFromSntp(int64_t& offsetMs);

// Reference minus device in milliseconds from the Date header of a HEAD request to the
// reference site's root; false when the transfer failed or no readable Date header came.
bool webTimeFromHttpDate(int64_t& offsetMs);

// libcurl's header callback of the Date method; `userdata` is a time_t that a "Date:" line sets
// to curl_getdate of its text (-1 when unreadable). Accepts every line whole.
size_t dateHeaderCallback(char* buffer, size_t size, size_t count, void* userdata);
