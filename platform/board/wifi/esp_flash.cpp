// The registry side of a programming run and the MD5 check of the images.
#include "platform/board/wifi/esp_flash.h"

#include "platform/board/wifi/esp_driver.h"
#include "platform/devroot/devroot.h"
#include "platform/dynlib/crypto_api.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Closes the registry key on every way out of a function. The handle stays null when opening
// failed, and the destructor then does nothing. Do not copy an object that holds a key, as both
// copies would close it.
struct cKey {
  HKEY handle = nullptr;
  ~cKey()
  {
    if (handle != nullptr) RegCloseKey(handle);
  }
};

// A 32-bit value stored as a number or as binary data of at least 4 bytes.
std::optional<uint32_t> readDword(HKEY key, const wchar_t* name)
{
  // A value longer than this buffer makes the query fail and so counts as absent.
  BYTE data[64] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  if (RegQueryValueEx(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return std::nullopt;
  if ((type != REG_DWORD && type != REG_BINARY) || size < 4) return std::nullopt;
  // Assembled from the lowest byte up: 39 30 00 00 gives 0x3039, which is 12345. The top byte is
  // widened to unsigned first, because shifting a set high bit into a signed int would overflow.
  return static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
}

std::optional<std::wstring> readText(HKEY key, const wchar_t* name)
{
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  // The first query gave the size in bytes. The extra element keeps the text terminated even when
  // the value was stored without its NUL.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(text.data());
}

// Feeds the file to MD5 in blocks of 4096 bytes, so an image is never held in memory whole. hex is
// written only after the digest is final; on any failure it keeps its old content.
bool md5OfFile(const std::string& hostPath, std::string& hex)
{
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) return false;
  // A missing libcrypto is told once on stderr; the image then reads as unreadable.
  const sCryptoApi* crypto = dynlib_crypto_api();
  if (crypto == nullptr) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(crypto->EVP_MD_CTX_free)> context(crypto->EVP_MD_CTX_new(),
                                                                          crypto->EVP_MD_CTX_free);
  if (!context || crypto->EVP_DigestInit_ex(context.get(), crypto->EVP_md5(), nullptr) != 1) return false;
  std::vector<char> block(4096);
  while (file) {
    file.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = file.gcount();
    // The last block is usually short: read() then sets the stream's fail state but gcount() still
    // tells how much arrived, and those bytes must be hashed before the loop ends.
    if (got > 0 && crypto->EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(got)) != 1) return false;
  }
  // Reaching the end of the file is normal; only a real read error makes the sum worthless.
  if (file.bad()) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto->EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return false;
  static const char kDigits[] = "0123456789abcdef";
  hex.clear();
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0x3F becomes "3f". MD5's 16 bytes give 32 lower-case digits.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return true;
}

std::string lower(std::string text)
{
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty when the image is fine, else why not.
std::string checkImage(HKEY key, const wchar_t* pathValue, const wchar_t* sumValue, const std::string& label)
{
  const auto path = readText(key, pathValue);
  if (!path || path->empty()) return label + " image not configured";
  const auto sum = readText(key, sumValue);
  // Only the length is tested here. A text of 32 characters that are not hex digits fails later as
  // a mismatch.
  if (!sum || sum->size() != 32) return label + " MD5 not configured";
  std::string devicePath = regtext::toUtf8(*path);
  std::replace(devicePath.begin(), devicePath.end(), '\\', '/');
  std::string hostPath;
  std::string actual;
  if (!devroot_join(devicePath, hostPath) || !md5OfFile(hostPath, actual)) return label + " image unreadable";
  // The computed sum is lower case, so the configured one is lowered to let either spelling match.
  if (lower(regtext::toUtf8(*sum)) != actual) return label + " MD5 mismatch";
  return {};
}

}  // namespace

bool esp_flash_forced()
{
  cKey key;
  // A missing key means no programming run, and so does a value of another type: driverAppears
  // then goes straight to starting the runtime.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, 0, &key.handle) != ERROR_SUCCESS) return false;
  const auto force = readDword(key.handle, L"ForceUpdate");
  return force && *force != 0;
}

sEspFlashPlan esp_flash_plan()
{
  sEspFlashPlan plan;
  cKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, 0, &key.handle) != ERROR_SUCCESS) {
    plan.error = "firmware configuration missing";
    return plan;
  }
  const auto target = readDword(key.handle, L"TargetVersion");
  // Accepts 1 to 0xFFFE, the range in which a version in the driver's records is valid. 65534
  // passes; 0 and 65535 do not.
  if (!target || *target == 0 || *target > 0xFFFE) {
    plan.error = "TargetVersion invalid";
    return plan;
  }
  // Set before the images are checked, so a run that fails on an image can still report which
  // version it was meant to install.
  plan.target = *target;
  const struct {
    const wchar_t* path;
    const wchar_t* sum;
    const char* label;
  } images[] = {{L"Boot", L"BootMd5", "Boot"},
                {L"User1", L"User1Md5", "User1"},
                {L"InitData", L"InitDataMd5", "InitData"},
                {L"Blank", L"BlankMd5", "Blank"}};
  // Stops at the first bad image, so the order of the table decides which error is reported when
  // several are wrong.
  for (const auto& image : images) {
    plan.error = checkImage(key.handle, image.path, image.sum, image.label);
    if (!plan.error.empty()) return plan;
  }
  plan.ok = true;
  return plan;
}

// Creates the key when it is missing. If that fails the outcome is silently not recorded, as the
// function has no result.
void esp_flash_record(uint32_t state, const std::string& error)
{
  cKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, nullptr, 0, 0, nullptr, &key.handle, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueEx(key.handle, L"FlashState", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&state), sizeof state);
  const std::wstring text = regtext::fromUtf8(error);
  // The size is in bytes and includes the terminating NUL, so an empty error still stores one
  // character and replaces an older text.
  RegSetValueEx(key.handle, L"FlashError", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegFlushKey(key.handle);
}
