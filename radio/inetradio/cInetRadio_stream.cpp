// The stream of the current station: starting it over the web client's stream (or the AAC
// add-on), the answers to BASS's refusals, and the keep-alive that reconnects a stream that
// stopped or stalled.
#include "radio/inetradio/cInetRadio.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/url_redact.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/web_strings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_aac.h"
#include "platform/clock/clock.h"
#include "radio/inetradio/inet_radio_internal.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kStart = "cInetRadio::_start";
constexpr const char* kKeepAlive = "cInetRadio::_keep_alive";
constexpr DWORD kOptionNetAgent = 16;
constexpr const char* kDefaultAgent = "varuriduduvivu405";
constexpr uint32_t kFirstReconnectMs = 3000;
constexpr uint32_t kReconnectEveryMs = 30000;

std::string formatted(const char* format, va_list args)
{
  char line[2048];
  std::vsnprintf(line, sizeof line, format, args);
  return utf8_to_cp1251_str(line);
}

// Pops the Wi-Fi user of `_start` on every way out after the connect.
class cWifiUser {
public:
  cWifiUser() { WiFiContextPush(0, kStart); }
  ~cWifiUser() { WiFiContextPop(); }
  cWifiUser(const cWifiUser&) = delete;
  cWifiUser& operator=(const cWifiUser&) = delete;
};

}  // namespace

void inetRadioLog(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string line = formatted(format, args);
  va_end(args);
  sdlog_message("%s", line.c_str());
}

void inetRadioLogWarning(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string line = formatted(format, args);
  va_end(args);
  sdlog_warning("%s", line.c_str());
}

void inetRadioResume(cInetRadio& radio)
{
  if (radio._stream == 0) return;
  cBoardCtl::getInstance(true).UpdateVolumeRegisters();
  BASS_ChannelPlay(radio._stream, FALSE);
}

namespace {

// The encoder goes on before the stream plays, so that a recording misses nothing of it.
void playNewStream(cInetRadio& radio)
{
  if (radio._recState != eInetRecNone) radio._init_encoder();
  inetRadioResume(radio);
  radio._state = eInetNormal;
}

}  // namespace

void cInetRadio::freeStream()
{
  if (_stream != 0) BASS_StreamFree(_stream);
  _stream = 0;
  _state = eInetIdle;
}

bool cInetRadio::_start(bool retry)
{
  _state = eInetIdle;
  if (_navMode) {
    freeStream();
    inetRadioLog("%s: nav mode, exit", kStart);
    return true;
  }
  if (cBoardCtl::getInstance(true).audioIsLineInJack()) {
    freeStream();
    SayMessageOrSignal("MSGID_LINEAR_IN", false);
    _navMode = 1;
    inetRadioLog("%s: nav mode, exit", kStart);
    return true;
  }
  if (_number == 0) {
    SayMessageOrSignal("MSGID_NO_STATIONS", true);
    return false;
  }
  const cWifiUser wifiUser;
  // While recording, the station and mode keys are ignored: such a key must not break the
  // check either, for the failed start would take the stream from under the recording.
  const eAllowedBreaks breaks = _recState != eInetRecNone ? eBreakNone : eBreakNavigation;
  // Verbose as the internet mode is: without it a missing network was said only at the next
  // station key, after half a minute of silence.
  if (WiFiConnectorWithTimeout::Connect(breaks, !retry, true) != eWifiConnected) {
    inetRadioLog("%s: no connection, exit", kStart);
    _navMode = 1;
    return false;
  }
  if (_stream != 0) {
    // Resumed where it was paused: a live stream has nothing to restart from.
    inetRadioResume(*this);
    _state = eInetNormal;
    inetRadioLog("%s: continue playing stream 0x%8.8x, exit", kStart, _stream);
    return true;
  }
  if (!selectQuality(_quality)) {
    inetRadioLog("%s: cannot play at this stream quality, exit", kStart);
    _navMode = 1;
    return false;
  }
  if (_url.empty()) {
    freeStream();
    SayMessageOrSignal("MSGID_NOT_PROGRAMMED", false);
    _navMode = 1;
    return false;
  }
  if (!isWebUrl(_url)) {
    freeStream();
    inetRadioLog("%s: not a web address, exit", kStart);
    SayMessageOrSignal("MSGID_BAD_URL", true);
    _navMode = 1;
    return false;
  }
  // BASS 2.4.12 and later take the agent as 8-bit text, which is all this build links.
  const std::string agent = _userAgent.empty() ? kDefaultAgent : _userAgent;
  BASS_SetConfigPtr(kOptionNetAgent, agent.c_str());
  int openError = 0;
  _stream = BASS_StreamCreateCURL(_url.c_str(), 0, agent.c_str(), nullptr, &openError);
  if (_stream != 0) {
    playNewStream(*this);
    return true;
  }
  if (openError == BASS_ERROR_FILEOPEN) {
    // Nothing to play at the station's address (refused, an error page, no answer): the
    // station is unreachable. BASS was never asked, so its table below does not apply; the
    // keep-alive tries again.
    SayMessageOrSignal("MSGID_NO_INET_STATION", true);
    _navMode = 1;
    return false;
  }
  // The opener's own code first: BASS's is stale when BASS was never asked.
  switch (const int code = openError != 0 ? openError : BASS_ErrorGetCode()) {
  case 0:
    AloudNoConnection();
    break;
  case BASS_ERROR_MEM:
    AloudInternalError(8);
    break;
  case BASS_ERROR_FILEOPEN:
    SayMessageOrSignal("MSGID_BAD_URL", true);
    _updateUrls(true);
    break;
  case BASS_ERROR_FORMAT:
  case BASS_ERROR_CODEC:
    SayMessageOrSignal("MSGID_BASS_ERROR_CODEC", true);
    break;
  case BASS_ERROR_INIT:
    AloudInternalError(4);
    break;
  case BASS_ERROR_ILLPARAM:
    SayMessageOrSignal("MSGID_BAD_URL", true);
    break;
  case BASS_ERROR_NO3D:
    AloudInternalError(9);
    break;
  case BASS_ERROR_NONET:
    if (cSettingsRuntime::getInstance(true)->getInt("wifi_on", 1) == 0) {
      SayMessageOrSignal("MSGID_WIFI_OFF", true);
      inetRadioLog("cInetRadio::_start(328)BASS_ERROR_NONET: %s", redact_url(_url).c_str());
    } else {
      SayMessageOrSignal("MSGID_NO_CONNECTION", true);
      inetRadioLog("cInetRadio::_start(333)BASS_ERROR_NONET: %s", redact_url(_url).c_str());
    }
    break;
  case BASS_ERROR_NOTAVAIL:
    AloudInternalError(6);
    break;
  case BASS_ERROR_TIMEOUT:
    AloudNoConnection();
    break;
  case BASS_ERROR_FILEFORM:
    _stream = BASS_AAC_StreamCreateURL(_url.c_str(), 0, 0, nullptr, nullptr);
    if (_stream != 0) {
      playNewStream(*this);
      return true;
    }
    if (BASS_ErrorGetCode() == BASS_ERROR_FILEFORM) SayMessageOrSignal("MSGID_BAD_CONTENT", true);
    break;
  case BASS_ERROR_SPEAKER:
    AloudInternalError(7);
    break;
  default:
    inetRadioLog("%s: unknown BASS error code %d", kStart, code);
    break;
  }
  if (_stream != 0) return true;
  _navMode = 1;
  return false;
}

void cInetRadio::_keep_alive()
{
  const uint32_t now = GetTickCount();
  switch (_state) {
  case eInetNormal: {
    if (_stream == 0) return;
    const DWORD activity = BASS_ChannelIsActive(_stream);
    if (activity == BASS_ACTIVE_PLAYING || activity == BASS_ACTIVE_PAUSED) return;
    if (activity != BASS_ACTIVE_STOPPED && activity != BASS_ACTIVE_STALLED) {
      sdlog_assert_failed(".\\cInetRadio", 174, "activity <= BASS_ACTIVE_PAUSED");
      return;
    }
    inetRadioLogWarning(activity == BASS_ACTIVE_STOPPED ? "%s: channel stopped. First reconnect in %d seconds."
                                                        : "%s: channel stalled. First reconnect in %d seconds.",
                        kKeepAlive, int(kFirstReconnectMs / 1000));
    _state = eInetReconnectPending;
    _stateSince = now;
    return;
  }
  case eInetReconnectPending: {
    if (_stream == 0) return;
    const DWORD activity = BASS_ChannelIsActive(_stream);
    if (activity == BASS_ACTIVE_PLAYING || activity == BASS_ACTIVE_PAUSED) {
      inetRadioLog("%s: channel transited to normal state wthout re-connect", kKeepAlive);
      _state = eInetNormal;
      return;
    }
    if (now - _stateSince < kFirstReconnectMs) return;
    freeStream();
    _start(true);
    _state = eInetReconnecting;
    _stateSince = GetTickCount();
    return;
  }
  case eInetReconnecting: {
    if (_stream != 0) {
      const DWORD activity = BASS_ChannelIsActive(_stream);
      if (activity == BASS_ACTIVE_PLAYING || activity == BASS_ACTIVE_PAUSED) {
        inetRadioLog("%s: channel transited to normal state after re-connect", kKeepAlive);
        _state = eInetNormal;
        return;
      }
      if (now - _stateSince < kReconnectEveryMs) return;
      freeStream();
      _start(true);
      _stateSince = GetTickCount();
      return;
    }
    if (now - _stateSince < kReconnectEveryMs) return;
    // A failed attempt left navigation mode on, which would make this one a silent no-op.
    _navMode = 0;
    _state = eInetIdle;
    _start(true);
    _stateSince = GetTickCount();
    if (_state != eInetNormal) {
      _state = eInetReconnecting;
      _navMode = 0;
    }
    return;
  }
  case eInetIdle:
  default:
    return;
  }
}
