/*
 * Keeps the module's flashing state and cached firmware version in one registry key. Two functions
 * reset the flashing values ahead of a power-on; the others store, read, delete and refresh the
 * version. Writing goes through a small owner of the key handle that creates the key when it is
 * absent, while reading and deleting the cached version only open an existing key. No handle is
 * kept between calls, so the registry itself is the only state these functions share.
 */
#include "boardctl/WiFiEx/wifi_firmware_state.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/log/boardlog.h"
#include "platform/registry/registry.h"

#include <cstring>

namespace {

// Owns one registry handle for its scope, so each early return closes it. Check status() before
// using the key: unless it is ERROR_SUCCESS there is no open key behind key().
class cFirmwareKey {
public:
  // Creates or opens the key; status() tells how it went.
  cFirmwareKey()
  {
    m_status = RegCreateKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
  }
  ~cFirmwareKey()
  {
    if (m_status == ERROR_SUCCESS) RegCloseKey(m_key);
  }
  // A copy would close the same handle twice.
  cFirmwareKey(const cFirmwareKey&) = delete;
  cFirmwareKey& operator=(const cFirmwareKey&) = delete;

  LONG status() const { return m_status; }
  HKEY key() const { return m_key; }

  // A 32-bit value stored as a number or as binary data of at least 4 bytes.
  bool readDword(const wchar_t* name, DWORD& value) const
  {
    // Data longer than 64 bytes makes the query fail and so reads as absent. On a false return
    // `value` keeps what the caller put there, which is why the callers start from 0.
    BYTE data[64] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueEx(m_key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    if (!((type == REG_DWORD && size == 4) || (type == REG_BINARY && size >= 4))) return false;
    std::memcpy(&value, data, 4);
    return true;
  }

  LONG writeDword(const wchar_t* name, DWORD value) const
  {
    return RegSetValueEx(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

  LONG writeEmptyText(const wchar_t* name) const
  {
    // REG_SZ data includes its terminator, so empty text is one wide zero character rather than
    // zero bytes.
    const wchar_t empty[1] = {0};
    return RegSetValueEx(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof empty);
  }

private:
  HKEY m_key = nullptr;
  LONG m_status;
};

}  // namespace

void WifiFirmwareClearFlashStateOnColdPowerOn()
{
  static const char* const kName = "WifiFirmwareClearFlashStateOnColdPowerOn";
  cFirmwareKey key;
  if (key.status() != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: RegCreateKeyEx failed: %ld", kName, static_cast<long>(key.status()));
    return;
  }
  DWORD force = 0;
  // A missing or unreadable ForceUpdate counts as not forced. A nonzero one returns ahead of the
  // writes, leaving both flash values as they are.
  if (key.readDword(L"ForceUpdate", force) && force != 0) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ForceUpdate=%lu, keep FlashState for programming", kName,
         static_cast<unsigned long>(force));
    return;
  }
  key.writeDword(L"FlashState", 0);
  key.writeEmptyText(L"FlashError");
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: cold power-on, stale FlashState cleared", kName);
}

void WifiFirmwarePrepareRuntimePowerOn(const char* reason)
{
  static const char* const kName = "WifiFirmwarePrepareRuntimePowerOn";
  cFirmwareKey key;
  if (key.status() != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: RegCreateKeyEx failed: %ld reason=%s", kName,
         static_cast<long>(key.status()), reason);
    return;
  }
  DWORD oldForce = 0;
  DWORD oldFlash = 0;
  // Read before the writes below wipe them, and used only in the log line; an absent value shows
  // there as valid 0 and value 0.
  const bool forceValid = key.readDword(L"ForceUpdate", oldForce);
  const bool flashValid = key.readDword(L"FlashState", oldFlash);
  key.writeDword(L"ForceUpdate", 0);
  key.writeDword(L"FlashState", 0);
  key.writeEmptyText(L"FlashError");
  // Registry writes may reach storage later; the flush forces them out before this function
  // returns.
  RegFlushKey(key.key());
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266,
       "%s: runtime power-on prepared reason=%s oldForceValid=%u oldForce=%lu oldFlashValid=%u oldFlash=%lu", kName,
       reason, forceValid ? 1u : 0u, static_cast<unsigned long>(oldForce), flashValid ? 1u : 0u,
       static_cast<unsigned long>(oldFlash));
}

bool WifiFirmwareCachedVersion(DWORD& version)
{
  // Cleared first, so a false return leaves 0 and not an older version.
  version = 0;
  HKEY key = nullptr;
  // Opens without creating, so a mere lookup leaves no empty key behind.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE data[64] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG status = RegQueryValueEx(key, L"CurrentVersion", nullptr, &type, data, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  if (!((type == REG_DWORD && size == 4) || (type == REG_BINARY && size >= 4))) return false;
  // Held in a local until esp_version_valid accepts it, so a rejected number never reaches the
  // caller.
  DWORD value = 0;
  std::memcpy(&value, data, 4);
  if (!esp_version_valid(value)) return false;
  version = value;
  return true;
}

bool WifiFirmwareWriteVersionCache(DWORD version)
{
  cFirmwareKey key;
  return key.status() == ERROR_SUCCESS && key.writeDword(L"CurrentVersion", version) == ERROR_SUCCESS;
}

void WifiFirmwareDeleteVersionCache()
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValue(key, L"CurrentVersion");
  RegCloseKey(key);
}

bool WifiFirmwareQueryChipVersion(DWORD& version, bool& cacheWritten)
{
  cacheWritten = false;
  sEspResult result;
  if (!esp_query_firmware_version(version, result)) {
    // The chip did not confirm a version, so the cached one is dropped and later lookups do not
    // report it as current.
    WifiFirmwareDeleteVersionCache();
    return false;
  }
  cacheWritten = WifiFirmwareWriteVersionCache(version);
  // A failed cache write is only logged: the version did come from the chip, so the call still
  // succeeds.
  if (!cacheWritten) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: failed to write firmware version cache %u",
         "WifiFirmwareQueryChipVersion", static_cast<unsigned>(version));
  }
  return true;
}
