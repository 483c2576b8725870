#include "app/main/proxy_import.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/win32any/io_path.h"
#include "internet/webclient/web_config.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <mutex>

const char kDefaultProxyEndpoint[] = "proxy.vocamor.kz:3128";

namespace {

constexpr char kProxyIniPath[] = "/External Card/proxy.ini";
// The device keeps the proxy in a buffer of 255 characters and a terminating zero.
constexpr size_t kProxyMaxLength = 255;

std::mutex g_proxyLock;
std::string g_proxy;

}  // namespace

std::string proxy_spoken_endpoint(const std::string& host)
{
  const size_t scheme = host.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = host.find_first_of("/?#", start);
  if (end == std::string::npos) end = host.size();
  // The last '@' ends the login: a password may hold an unescaped '@'.
  const size_t at = host.rfind('@', end == 0 ? 0 : end - 1);
  const size_t from = at != std::string::npos && at >= start ? at + 1 : start;
  return host.substr(from, end - from);
}

std::string read_proxy_ini()
{
  std::string hostPath;
  if (!io_host_path(kProxyIniPath, hostPath)) return kDefaultProxyEndpoint;
  CSimpleIniA ini(false, false, false);
  if (ini.LoadFile(hostPath.c_str()) < 0) return kDefaultProxyEndpoint;
  const char* host = ini.GetValue("Proxy", "host", nullptr);
  if (!host || !*host) return kDefaultProxyEndpoint;
  return host;
}

void import_proxy_ini()
{
  const std::string host = read_proxy_ini();
  kbd_take_pending_key();
  {
    // The text comes from a card and may hold more than the endpoint: neither the log nor the
    // transcript shows it.
    cComplexPhrase phrase(0);
    phrase.setSecret(true);
    phrase.appendString("Будет использован прокси сервер ");
    phrase.appendText1251(proxy_spoken_endpoint(host).c_str());
    phrase.flush(eSoundProfileNarrator);
  }
  SayMessage("MSGID_CONFIRM_PLEASE", false);
  if (WaitConfirm() != 1) {
    say_plain("MSGID_CANCELLED_1", ePhraseKeyUnbreakable);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(g_proxyLock);
    g_proxy = host.substr(0, kProxyMaxLength);
    WebClientSetProxy(g_proxy.c_str());
  }
  // The text may carry a user and password, so only its length goes to the log.
  sdlog_message("%s: proxy set (%zu characters)", __func__, host.size());
  SayMessage("MSGID_DONE", false);
}

std::string web_proxy()
{
  std::lock_guard<std::mutex> guard(g_proxyLock);
  return g_proxy;
}
