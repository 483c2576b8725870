// The stations: their stream addresses from the catalogue, the quality, moving between them,
// what is said of them, and their removal.
#include "radio/inetradio/cInetRadio.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/text/url_redact.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "internet/menu/internet_mode.h"
#include "internet/nodes/internet_radiostation.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "platform/clock/clock.h"
#include "radio/inetradio/inet_radio_internal.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/dbInternetStations.h"

#include <atomic>
#include <cstdio>

namespace {

// Moves the radio between stored stations, refreshes their stream addresses from the catalogue and
// speaks about them. goNextStation and goFirstStation get a number from the store, enterStation
// makes it current, and selectQuality picks the address through _updateUrls before _start plays
// it. The shared state is _number, which selects the stored row, and _url, the address chosen for
// playing. A successful _updateUrls empties _url, so selectQuality has to run after it and before
// a stream is opened.
constexpr const char* kUpdateUrls = "cInetRadio::_updateUrls";
constexpr uint32_t kDescrWindowMs = 5000;

// The program time of the last Play, 0 before the first; kept for the 5 s description window.
std::atomic<uint32_t> g_lastPlayTick{0};
// A separate flag, because a tick of 0 alone would look like a Play at time 0: 3000 ms into the
// program the window would seem to be running.
std::atomic<bool> g_lastPlaySet{false};

// Announces a station reached by a station key, by the voicing scheme.
void announceStation(cInetRadio& radio, int direction)
{
  // In navigation mode the title and the position are spoken under every scheme. Otherwise scheme
  // 0 speaks both, 1 only the position ("3 из 12"), 2 only beeps, and higher ones stay silent.
  const int scheme = g_aloud_scheme.load();
  const bool nav = radio._navMode != 0;
  if (scheme == 0 || nav) radio.sayStationTitle(radio._station_id);
  if (scheme >= 2 && !nav) {
    if (scheme == 2) BeepSignal(direction < 0 ? eSignalPrevious : eSignalNext);
    return;
  }
  int position = 0;
  int total = 0;
  if (!radio.stations->inet_radio_get_number_and_totalcount(radio._station_id, position, total)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%d из %d", position, total);
  SayTextUtf8(text);
}

void sayStationText(const std::string& text)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendText(text.c_str());
  phrase.flush(eSoundProfileNarrator);
}

// Makes the station found (0: none) current with its address of the wanted quality. The old
// stream ends either way: it must not go on under another station's number. False when there
// is no station or no address.
bool enterStation(cInetRadio& radio, int number, const std::string& stationId)
{
  if (number == 0) {
    radio.freeStream();
    SayMessageOrSignal("MSGID_NO_STATIONS", false);
    return false;
  }
  // Both are set before selectQuality, because _updateUrls reads the stored row by _number.
  radio._number = number;
  radio._station_id = stationId;
  const bool selected = radio.selectQuality(radio._quality);
  // Freed even after a failed selection, which can return before it touches the stream. A second
  // free does nothing, since freeStream zeroes the handle.
  radio.freeStream();
  return selected;
}

}  // namespace

void inetRadioStartDescrCountdown()
{
  // The tick is stored before the flag, so a thread that sees the flag set also sees a real tick.
  g_lastPlayTick = GetTickCount();
  g_lastPlaySet = true;
}

bool inetRadioDescrCountdownRunning()
{
  // The unsigned difference survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
  // it gives 512 ms.
  return g_lastPlaySet && GetTickCount() - g_lastPlayTick < kDescrWindowMs;
}

// Returns 1 when the station was read, 0 when the catalogue answers 404, and -1 for no connection,
// a failed client set-up, another status or an unreadable body. The output strings are written
// only with 1, so a caller can tell a station that is gone from a failure that may pass.
int cInetRadio::getInetStationUrls(const std::string& stationId, std::string& title, std::string& descr,
                                   std::string& high, std::string& medium, std::string& low, std::string& userAgent)
{
  WiFiConnectorContextStack::getInstance().push("cInetRadio::getInetStationUrls");
  if (WiFiConnectorWithTimeout::Connect(eBreakStop, true, true) != eWifiConnected) {
    // The context pushed above has to be popped on this early return too, or the stack stays one
    // entry too deep.
    WiFiContextPop();
    return -1;
  }
  int result = -1;
  if (sivracatalog_init_api_context()) {
    // The id is the catalogue's, but it still must not change what the path names.
    const std::string url =
        serviceAddress(eServiceCatalog) + "/opds/internet_radiostation_by_uid/" + curlEscapeString(stationId);
    std::string body;
    long status = 0;
    GetWebPageDefault(body, url, status, std::string());
    InetStationInfo info;
    if (status == 404) {
      result = 0;
    } else if (status == 200 && parseInternetRadiostationXml(body, info)) {
      title = info.title;
      descr = info.desc;
      high = info.url_hi;
      medium = info.url_med;
      low = info.url_lo;
      userAgent = info.user_agent;
      inetRadioLog("getInetStationUrls: station_id = %s, title ='%s', descr = '%s', hi_url = '%s', dedium_url = "
                   "'%s', low_stream_url = '%s', user_agent = '%s'",
                   stationId.c_str(), title.c_str(), descr.c_str(), redact_url(high).c_str(),
                   redact_url(medium).c_str(), redact_url(low).c_str(), userAgent.c_str());
      result = 1;
    } else {
      inetRadioLog("getInetStationUrls: could not obtain internet_radiostation_info_by_uid_xml, HttpStatusCode = %d",
                   int(status));
    }
  }
  WiFiContextPop();
  return result;
}

// Reloads the address, title and agent members from the stored row of _number. Outside navigation
// mode, or when forced, the catalogue is asked first and any difference is saved. In navigation
// mode an unforced call uses the store alone, so browsing does not wait for the network.
bool cInetRadio::_updateUrls(bool force)
{
  if (_number == 0) {
    inetRadioLog("%s(%d): внутренняя ошибка 1", kUpdateUrls, 609);
    BeepSignal(eSignalError);
    return false;
  }
  std::string stationId, title, descr, high, medium, low, agent;
  if (stations->read_InternetStationByNumber(_number, stationId, title, descr, high, medium, low, agent) == 0) {
    SayMessageOrSignal("MSGID_STATION_REMOVED", false);
    // With navigation mode on, _start returns before it opens anything.
    _navMode = 1;
    return false;
  }
  _station_id = stationId;
  if (force || !_navMode) {
    if (_station_id.empty()) sdlog_assert_failed(".\\cInetRadio", 628, "_station_id.length()");
    std::string newTitle, newDescr, newHigh, newMedium, newLow, newAgent;
    const int found = getInetStationUrls(_station_id, newTitle, newDescr, newHigh, newMedium, newLow, newAgent);
    if (found < 0) {
      inetRadioLog("%s(%d): ошибка обновления ссылок на поток вещания станции %d(%s)", kUpdateUrls, 632, _number,
                   _station_id.c_str());
      AloudNoConnection();
      return false;
    }
    if (found == 0) {
      inetRadioLog("%s(%d): ошибка, похоже, такая станция больше не существует, %d(%s)", kUpdateUrls, 639, _number,
                   _station_id.c_str());
      SayMessageOrSignal("MSGID_NO_INET_STATION", true);
      return false;
    }
    bool changed = false;
    if (newTitle != title) {
      inetRadioLog("%s: Изменилось название станции %d (%s): старое '%s', новое '%s'", kUpdateUrls, _number,
                   _station_id.c_str(), title.c_str(), newTitle.c_str());
      changed = true;
    }
    // The entries refer to the strings themselves, so the comparison must come before the old
    // values are overwritten below.
    const struct {
      const char* name;
      const std::string& before;
      const std::string& after;
    } links[] = {{"низкого", low, newLow}, {"среднего", medium, newMedium}, {"высокого", high, newHigh}};
    for (const auto& link : links) {
      if (link.before == link.after) continue;
      inetRadioLog("%s: Изменилась ссылка на поток вещания станции %d (%s) %s качества: старая ссылка '%s', новая "
                   "'%s'",
                   kUpdateUrls, _number, _station_id.c_str(), link.name, redact_url(link.before).c_str(),
                   redact_url(link.after).c_str());
      changed = true;
    }
    if (newDescr != descr) {
      inetRadioLog("%s: Изменилось описание станции %d (%s)", kUpdateUrls, _number, _station_id.c_str());
      changed = true;
    }
    if (newAgent != agent) {
      inetRadioLog("%s: Изменился user_agent (%s)", kUpdateUrls, newAgent.c_str());
      changed = true;
    }
    if (changed) {
      stations->append_InternetStation(_station_id, newHigh, newMedium, newLow, newAgent, newTitle, newDescr, false,
                                       false);
      // The members are filled from these locals whether or not anything changed, so they must
      // take the new values here.
      title = newTitle;
      descr = newDescr;
      high = newHigh;
      medium = newMedium;
      low = newLow;
      agent = newAgent;
    }
  }
  _urlHigh = high;
  _urlMedium = medium;
  _urlLow = low;
  _title = title;
  _descr = descr;
  _userAgent = agent;
  // An address chosen earlier may no longer match the row, so it is dropped with its stream, even
  // when the catalogue reported no change.
  if (!_url.empty()) {
    freeStream();
    _url.clear();
    storeIndex();
  }
  return true;
}

// Quality 0 is low, 2 is high, and any other value, such as 1 or 7, means medium. There is no
// fallback to another quality. True can still leave _url empty, which _start checks for.
bool cInetRadio::selectQuality(int quality)
{
  if (!_updateUrls(false)) return false;
  // Returns a reference to the member, so calling it again after a refresh gives the new address.
  const auto pick = [this, quality]() -> const std::string& {
    return quality == 0 ? _urlLow : quality == 2 ? _urlHigh : _urlMedium;
  };
  // The stored row may lack this address, and in navigation mode the first call did not ask the
  // catalogue, so this one is forced.
  if (pick().empty()) {
    if (!_updateUrls(true)) return false;
  }
  const std::string url = pick();
  if (url != _url) {
    freeStream();
    _url = url;
    storeIndex();
  }
  return true;
}

// When nothing lies in the wanted direction, the search is repeated forwards from the same number.
// True means a station was entered; the result of _start is not passed on.
bool cInetRadio::goNextStation(int direction)
{
  std::string stationId = _station_id;
  int number = stations->inet_radio_load_url(_number, stationId, direction, _urlHigh, _urlMedium, _urlLow, _userAgent);
  if (number == 0) {
    number = stations->inet_radio_load_url(_number, stationId, 1, _urlHigh, _urlMedium, _urlLow, _userAgent);
  }
  if (!enterStation(*this, number, stationId)) return false;
  // Spoken before _start, which may turn navigation mode on when it fails and so change what is
  // announced.
  announceStation(*this, direction);
  _start();
  return true;
}

bool cInetRadio::goFirstStation()
{
  std::string stationId;
  // Searching forwards from number 0 finds the first station; a result of 0 makes enterStation
  // report that there are none.
  const int number = stations->inet_radio_load_url(0, stationId, 1, _urlHigh, _urlMedium, _urlLow, _userAgent);
  if (!enterStation(*this, number, stationId)) return false;
  const int scheme = g_aloud_scheme.load();
  if (scheme <= 1) SayMessageOrSignal("MSGID_INET_STATION_1ST", false);
  else if (scheme == 2) BeepSignal(eSignalPrevious);
  _start();
  return true;
}

void cInetRadio::sayWhere()
{
  // This context spans all the prompts below; a return added between them would have to pop it as
  // well.
  SoundChannelPushContext(g_playCtxPrompts, "cInetRadio::sayWhere", __LINE__, PLAYCONTEXT_NO_HANDLER);
  SayMessageOrSignal("MSGID_INTERNET_STATIONS", false);
  sayStationTitle(_station_id);
  if (inetRadioDescrCountdownRunning()) sayStationDescr(_station_id);
  SoundChannelPopContext("cInetRadio::sayWhere", __LINE__);
}

void cInetRadio::sayStationTitle(const std::string& stationId)
{
  std::string title, descr;
  // An id the store does not know is passed over in silence.
  if (stations->read_InternetStationMeta(stationId, title, descr)) sayStationText(title);
}

void cInetRadio::sayStationDescr(const std::string& stationId)
{
  std::string title, descr;
  if (stations->read_InternetStationMeta(stationId, title, descr)) sayStationText(descr);
}

// False means the user did not confirm and the store is unchanged. After a removal _number,
// _station_id and the stream still belong to the removed station, so moving on is left to the
// caller.
bool cInetRadio::removeStation()
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendPause();
  phrase.appendMessage("MSGID_STATION_REMOVE");
  phrase.flush(eSoundProfileNarrator);
  sayWhere();
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", false);
  if (!WaitConfirm()) return false;
  stations->remove_InternetStation(_station_id);
  SayMessageOrSignal("MSGID_STATION_REMOVED", false);
  return true;
}

void cInetRadio::sayQuality(int quality)
{
  // The order must match the quality numbers in selectQuality. Unlike there, a value outside 0 to
  // 2 is refused with a beep, before it can index past the table.
  static constexpr const char* kNames[] = {"MSGID_STREAM_LOW", "MSGID_STREAM_MEDUIM", "MSGID_STREAM_HIGH"};
  if (quality < 0 || quality > 2) {
    BeepSignal(eSignalError);
    return;
  }
  SayMessageOrSignal(kNames[quality], false);
}
