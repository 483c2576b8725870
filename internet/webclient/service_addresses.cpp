#include "internet/webclient/service_addresses.h"

#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

#include <vector>

namespace {

struct sServiceRow {
  const wchar_t* valueName;
  const char* name;
  const char* fallback;
};

// The deployment's defaults; the registry values override them.
constexpr sServiceRow kServices[eServiceCount] = {
    {L"CatalogBase", "CatalogBase", "https://sivracatalog.ru"},
    {L"LinkProxyBase", "LinkProxyBase", "http://sivracatalog.ru:81"},
    {L"SntpServer", "SntpServer", "pool.ntp.org"},
    {L"TimeReferenceBase", "TimeReferenceBase", "https://www.google.com"},
    {L"MakerSecondBase", "MakerSecondBase", "https://vocamor.ru"},
    // Its host also matches the "www." and "m." sites.
    {L"VideoSiteBase", "VideoSiteBase", "https://youtube.com"},
    {L"YandexMusicBase", "YandexMusicBase", "https://music.yandex.ru"},
    {L"VritmeBase", "VritmeBase", "https://vritme.com"},
    {L"Mp3VcDefaultBase", "Mp3VcDefaultBase", "https://mp3vc.net"},
    {L"LimeHdBase", "LimeHdBase", "https://limehd.tv"},
    {L"LimeHdAppId", "LimeHdAppId", "com.infolink.limeiptv"},
    {L"SpeechRecognitionBase", "SpeechRecognitionBase", "https://www.google.com"},
    {L"DaisyAnnotationBase", "DaisyAnnotationBase", "http://annotation.bookvane.ru:83"},
    {L"BookshelfHostMarker", "BookshelfHostMarker", "bkvane"},
};

constexpr const wchar_t* kServicesKey = L"SOFTWARE\\VOCAMOR\\Services";

std::string registryValue(const wchar_t* valueName)
{
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::string value;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      value = regtext::toUtf8(text.data());
    }
  }
  RegCloseKey(key);
  return value;
}

bool valid(eService service)
{
  return service >= 0 && service < eServiceCount;
}

}  // namespace

const char* serviceValueName(eService service)
{
  return valid(service) ? kServices[service].name : "";
}

const char* serviceDefault(eService service)
{
  return valid(service) ? kServices[service].fallback : "";
}

std::string serviceAddress(eService service)
{
  if (!valid(service)) return {};
  std::string value = registryValue(kServices[service].valueName);
  return value.empty() ? kServices[service].fallback : value;
}

std::string serviceHost(eService service)
{
  const std::string address = serviceAddress(service);
  const size_t scheme = address.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  if (scheme == std::string::npos) return address;
  const size_t end = address.find_first_of("/:?", start);
  return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string catalogHost()
{
  return serviceHost(eServiceCatalog);
}
