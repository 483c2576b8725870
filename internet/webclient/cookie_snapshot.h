// The cookies of a handle at one moment, read from libcurl's cookie list (one Netscape
// cookie-file line each), so that the perform wrapper can tell what a transfer changed.
#pragma once

#include <curl/curl.h>

#include <cstdint>

struct CookieEntry {
  char domain[128];
  char path[64];
  char name[64];
  char value[256];
  int32_t expiry;
  unsigned char secure;
  unsigned char httponly;
};

constexpr int COOKIE_SNAPSHOT_MAX = 64;

struct CookieSnapshot {
  CookieEntry entries[COOKIE_SNAPSHOT_MAX];
  int count;
};

// One line of the list: domain, subdomain flag, path, secure flag, expiry, name, value,
// separated by tabs, "#HttpOnly_" before the domain for HTTP-only cookies. Fields are cut to
// their buffers; the expiry is read from its leading digits. False for fewer than seven fields.
bool parseCookieLine(const char* line, CookieEntry& entry);

// The handle's cookies, at most COOKIE_SNAPSHOT_MAX; lines that do not parse are skipped.
void readCookieSnapshot(CURL* handle, CookieSnapshot& snapshot);
