/*
 * Opens files and URLs as decoding streams and hands them out wrapped in tempo streams.
 * WRP_BASS_StreamCreate3 resolves a local playlist, then picks the URL route, the WMA add-on or a
 * user file stream; WRP_BASS_StreamCreateA takes a shorter way without playlists, the WMA add-on
 * or Wi-Fi. WRP_BASS_Init has to run first, since it initialises output, loads the add-ons and
 * turns on the playlist processing tested here. The add-on handles are the state kept in this
 * module, filled at start-up and cleared at shutdown.
 */
#include "sound/bassio/bass_wrapper.h"

#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "app/text/url_redact.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/basswma.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_playlist.h"
#include "sound/bassio/http_file.h"
#include "sound/bassio/url_path.h"
#include "sound/bassio/user_stream.h"

#include <array>
#include <cwctype>
#include <string>

namespace {

constexpr DWORD kVersion24 = 0x0204;
constexpr int kWifiAllowedBreaks = 3;

// The add-ons, in load order; 0 for one that did not load.
constexpr std::array<const char*, 4> kPlugins = {"bass_aac.dll", "bassopus.dll", "bassflac.dll", "basswv.dll"};
std::array<HPLUGIN, 4> g_plugins{};

// The path may be a URL, so it goes through redact_url before it reaches the log.
void logCreateError(const char* where, unsigned line, int code, const std::string& path)
{
  sdlog_error("%s(%u): BASS_ErrorGetCode() err=%d, errstr=%s, file '%s'\n", where, line, code,
              Bass_ErrorCodeName(code), redact_url(path).c_str());
}

// Wraps a decoding stream in a played tempo stream that owns it; 0 (the source freed) when the
// tempo stream cannot be made, with the library's error in `error`.
HSTREAM wrapInTempo(HSTREAM decoding, int& error)
{
  // With BASS_FX_FREESOURCE, freeing the tempo stream frees the decoding stream too, so callers
  // keep a single handle.
  const HSTREAM tempo = BASS_FX_TempoCreate(decoding, BASS_FX_FREESOURCE);
  if (!tempo) {
    // Fetched before the source is freed, because that call sets the library's error code anew.
    error = BASS_ErrorGetCode();
    BASS_StreamFree(decoding);
    return 0;
  }
  // No anti-alias filter and the quick algorithm: less processor work for the tempo change, at
  // some cost in quality.
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, 0);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, 1.0f);
  return tempo;
}

// Takes the text after the last dot, in any case. A dot in a folder name does no harm: "/a.b/song"
// yields "B/SONG", which matches nothing.
bool isWmaPath(const wchar_t* path)
{
  const std::wstring text(path);
  const size_t dot = text.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring extension = text.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towupper(c));
  return extension == L"WMA" || extension == L"WMV" || extension == L"ASF";
}

// A URL through the download cache, or by byte ranges from the server when no cache is installed.
HSTREAM urlStream(const std::string& url, const wchar_t* path, int breakByConditions, long* statusOut,
                  int64_t knownSize, FileCache** fileCacheOut)
{
  // A copy of the hooks, so the one tested is the one called.
  const BassNetHooks hooks = bass_net_hooks().get();
  if (hooks.streamCreateFileCache) {
    return hooks.streamCreateFileCache(url.c_str(), BASS_STREAM_DECODE, breakByConditions, statusOut, knownSize,
                                       fileCacheOut);
  }
  // Without a cache there is nothing to hand back, and breakByConditions and knownSize have no
  // effect on this route.
  if (fileCacheOut) *fileCacheOut = nullptr;
  const HSTREAM stream = UserStreamCreate(path, 0, 0);
  if (statusOut) *statusOut = http_file_last_status();
  return stream;
}

// The first location a local M3U list names, as the stream's path; null when `path` is no
// list or playlist processing is off. A list naming a list is not followed further.
bool playlistLocation(const wchar_t* path, std::wstring& location)
{
  // Below 2 the setting leaves local lists alone; WRP_BASS_Init sets it to 2.
  if (IsUrlPath(path) || BASS_GetConfig(BASS_CONFIG_NET_PLAYLIST) < 2) return false;
  const std::string path1251 = cu_unicode_to_cp1251(path);
  if (!bass_is_playlist_path(path1251)) return false;
  const std::string first = bass_playlist_first_location(path1251);
  if (IsUrlPath(first.c_str())) {
    location = cu_utf8_to_unicode(first);
  } else if (!first.empty() && !bass_is_playlist_path(first)) {
    location = cp1251_to_wstring(first);
  } else {
    // An empty location with a true result means "a list, but nothing playable in it", which the
    // caller reports as a file format error.
    location.clear();
  }
  sdlog_message("%s: playlist '%s' plays '%s'", "WRP_BASS_StreamCreate3", cu_unicode_to_utf8(path).c_str(),
                redact_url(cu_unicode_to_utf8(location)).c_str());
  return true;
}

}  // namespace

int WRP_BASS_Init()
{
  if ((BASS_GetVersion() >> 16) != kVersion24) return 0;
  if ((BASS_FX_GetVersion() >> 16) != kVersion24) {
    BASS_Free();
    return 0;
  }
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 0;
  BASS_SetConfig(BASS_CONFIG_CURVE_VOL, 0);
  // An add-on that fails to load leaves 0 in its place and does not fail start-up.
  for (size_t i = 0; i < kPlugins.size(); ++i) g_plugins[i] = BASS_PluginLoad(kPlugins[i], 0);
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 2);
  return 1;
}

void WRP_BASS_FreePlugins()
{
  for (HPLUGIN& plugin : g_plugins) {
    if (plugin) BASS_PluginFree(plugin);
    // Zeroed so that a second call does not free the same add-on again.
    plugin = 0;
  }
}

int WiFiContextPush(int value, const char* name)
{
  if (const BassNetHooks hooks = bass_net_hooks().get(); hooks.wifiContextPush) hooks.wifiContextPush(name);
  return value;
}

void WiFiContextPop()
{
  if (const BassNetHooks hooks = bass_net_hooks().get(); hooks.wifiContextPop) hooks.wifiContextPop();
}

void FileCacheReleaseWaitSound(FileCache* cache)
{
  if (!cache) return;
  if (const BassNetHooks hooks = bass_net_hooks().get(); hooks.releaseWaitSound) hooks.releaseWaitSound(cache);
}

HSTREAM WRP_BASS_StreamCreate3(const wchar_t* path, int breakByConditions, long* statusOut, int64_t knownSize,
                               FileCache** fileCacheOut)
{
  if (!path) path = L"";
  const std::string utf8 = cu_unicode_to_utf8(path);
  sdlog_message("%s+ '%s'", "WRP_BASS_StreamCreate3(124)", redact_url(utf8).c_str());
  // Both outputs are set before any early return, so callers never read stale values.
  if (statusOut) *statusOut = 0;
  if (fileCacheOut) *fileCacheOut = nullptr;

  if (std::wstring location; playlistLocation(path, location)) {
    // Recurses once at most: the location is either a URL, which playlistLocation declines, or a
    // file that is not a list.
    if (!location.empty()) return WRP_BASS_StreamCreate3(location.c_str(), breakByConditions, statusOut, knownSize,
                                                         fileCacheOut);
    logCreateError("WRP_BASS_StreamCreate3(165)", 165, BASS_ERROR_FILEFORM, utf8);
    return 0;
  }
  HSTREAM stream = 0;
  if (IsUrlPath(path)) {
    // Every way out of this branch pops the name again; a new return here must do the same.
    WiFiContextPush(0, "WRP_BASS_StreamCreate3");
    const BassNetHooks hooks = bass_net_hooks().get();
    const bool cached = hooks.fileCacheIsUrlComplete && hooks.fileCacheIsUrlComplete(utf8.c_str());
    // A fully cached resource needs no network, so Wi-Fi stays as it is; a missing connect hook
    // counts as connected.
    const int connected = cached || !hooks.wifiConnect ? 0 : hooks.wifiConnect(kWifiAllowedBreaks, true, false);
    if (connected != 0) {
      WiFiContextPop();
      return connected == 3 || connected == 4 ? BASS_HANDLE_USER_CANCELLED_WIFI : 0;
    }
    stream = urlStream(utf8, path, breakByConditions, statusOut, knownSize, fileCacheOut);
    WiFiContextPop();
  } else if (isWmaPath(path)) {
    sdlog_debug("%s: WMA add-on", "WRP_BASS_StreamCreate3");
    stream = BASS_WMA_StreamCreateFile(FALSE, path, 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
  } else {
    sdlog_debug("%s: user file stream", "WRP_BASS_StreamCreate3");
    stream = UserStreamCreate(path, 0, 0);
  }

  // The marker is non-zero, so it has to be caught before the tempo wrapping, which would take it
  // for a real stream.
  if (stream == BASS_HANDLE_USER_CANCELLED) {
    sdlog_message("%s- %8.8x (cancelled)", "WRP_BASS_StreamCreate3(158)", stream);
    return stream;
  }
  if (!stream) {
    logCreateError("WRP_BASS_StreamCreate3(165)", 165, BASS_ErrorGetCode(), utf8);
  } else {
    int error = BASS_OK;
    stream = wrapInTempo(stream, error);
    if (!stream) logCreateError("WRP_BASS_StreamCreate3(178)", 178, error, utf8);
  }
  sdlog_message("%s- %8.8x", "WRP_BASS_StreamCreate3(182)", stream);
  return stream;
}

HSTREAM WRP_BASS_StreamCreateA(const char* path)
{
  sdlog_message("%s+", "WRP_BASS_StreamCreateA");
  HSTREAM stream = 0;
  if (IsUrlPath(path)) {
    const std::string url = cp1251_to_utf8_str(path);
    const std::wstring wide = cp1251_to_wstring(path);
    FileCache* unused = nullptr;
    stream = urlStream(url, wide.c_str(), 0, nullptr, 0, &unused);
  } else {
    const std::wstring wide = cp1251_to_wstring(path ? path : "");
    stream = UserStreamCreate(wide.c_str(), 0, 0);
  }
  int error = BASS_OK;
  if (stream) stream = wrapInTempo(stream, error);
  if (!stream) {
    sdlog_warning("%s- not created", "WRP_BASS_StreamCreateA");
    return 0;
  }
  sdlog_message("%s- success", "WRP_BASS_StreamCreateA");
  return stream;
}
