/*
 * Turns libcurl's cookie list into a fixed-size snapshot that needs no freeing. readCookieSnapshot
 * walks the list and has parseCookieLine fill the next free entry from each line, with copyField
 * cutting text to its buffer.
 */
#include "internet/webclient/cookie_snapshot.h"

#include <cstring>
#include <string>

namespace {

constexpr const char kHttpOnlyPrefix[] = "#HttpOnly_";

// Writes at most size - 1 characters and a terminator; size must not be 0, or the subtraction
// wraps.
void copyField(char* out, size_t size, const char* start, size_t length)
{
  if (length > size - 1) length = size - 1;
  memcpy(out, start, length);
  out[length] = '\0';
}

}  // namespace

bool parseCookieLine(const char* line, CookieEntry& entry)
{
  // Cleared first, so a rejected line leaves no fields of an earlier cookie.
  memset(&entry, 0, sizeof(entry));
  if (!line) return false;
  const size_t prefix = strlen(kHttpOnlyPrefix);
  if (strncmp(line, kHttpOnlyPrefix, prefix) == 0) {
    entry.httponly = 1;
    line += prefix;
  }
  // Seven fields: the last takes the rest of the line, tabs included.
  const char* fields[7];
  size_t lengths[7];
  const char* at = line;
  for (int field = 0; field < 7; ++field) {
    fields[field] = at;
    const char* tab = field < 6 ? strchr(at, '\t') : nullptr;
    if (field < 6 && !tab) return false;
    lengths[field] = tab ? static_cast<size_t>(tab - at) : strlen(at);
    at = tab ? tab + 1 : at + lengths[field];
  }
  copyField(entry.domain, sizeof(entry.domain), fields[0], lengths[0]);
  copyField(entry.path, sizeof(entry.path), fields[2], lengths[2]);
  // Exact and case-sensitive; the length check keeps out longer words that begin with "TRUE".
  entry.secure = lengths[3] == 4 && strncmp(fields[3], "TRUE", 4) == 0;
  uint32_t expiry = 0;
  for (size_t i = 0; i < lengths[4] && fields[4][i] >= '0' && fields[4][i] <= '9'; ++i) {
    expiry = expiry * 10 + static_cast<uint32_t>(fields[4][i] - '0');
  }
  entry.expiry = static_cast<int32_t>(expiry);
  copyField(entry.name, sizeof(entry.name), fields[5], lengths[5]);
  copyField(entry.value, sizeof(entry.value), fields[6], lengths[6]);
  return true;
}

void readCookieSnapshot(CURL* handle, CookieSnapshot& snapshot)
{
  // Set before the query, so a failed one leaves an empty snapshot.
  snapshot.count = 0;
  struct curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
  for (struct curl_slist* item = cookies; item && snapshot.count < COOKIE_SNAPSHOT_MAX; item = item->next) {
    // The count moves only on success, so the next line reuses a rejected line's slot.
    if (parseCookieLine(item->data, snapshot.entries[snapshot.count])) ++snapshot.count;
  }
  // The caller owns the list and frees all of it, even when the loop stopped at the limit.
  curl_slist_free_all(cookies);
}
