// The connects of the stack: the one entry of every mode, and the connect to one given
// network with the spoken description of the connection.
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"

#include "connectivity/wifi_bt_if/wifi_connect.h"

#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <algorithm>

// Two per cent for each dBm above -100: -75 gives 50, while -120 gives -40 and is raised to 0.
int wifiSignalPercent(int rssi)
{
  return std::clamp(2 * (rssi + 100), 0, 100);
}

void speakWifiConnection(const WifiConnectionInfo& info)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendSpellingUtf8(info.ssid.c_str());
  phrase.appendPause();
  phrase.appendMessage("MSGID_SIGNAL_LEVEL");
  // The percentage is never negative, so the conversion to unsigned cannot turn it into a huge
  // number.
  phrase.appendPercent(uint64_t(wifiSignalPercent(info.rssi)));
  phrase.appendPause();
  phrase.appendMessage("MSGID_WIFI_MAC");
  phrase.appendSpellingUtf8(info.mac.c_str());
  phrase.appendPause();
  phrase.appendMessage("MSGID_WIFI_IP");
  phrase.appendSpellingUtf8(info.ip.c_str());
  phrase.appendPause();
  phrase.flush(eSoundProfileNarrator);
}

int WiFiConnectorWithTimeout::Connect(eAllowedBreaks breaks, bool verbose, bool announceCancel)
{
  // Taken before the stack's lock is requested, so the elapsed time includes waiting for another
  // thread's connect.
  const uint32_t start = GetTickCount();
  sdlog_message("%s+: allowed=%d verbose=%d", "WiFiConnectorWithTimeout::Connect", int(breaks), int(verbose));
  const int result = WiFiConnectorContextStack::getInstance()._connect(breaks, verbose, announceCancel);
  sdlog_message("%s-: result=%d elapsed=%lu", "WiFiConnectorWithTimeout::Connect", result,
                static_cast<unsigned long>(GetTickCount() - start));
  return result;
}

int WiFiConnectorContextStack::_connect(eAllowedBreaks breaks, bool verbose, bool announceCancel)
{
  sdlog_message("%s+: allowed=%d verbose=%d", "WiFiConnectorContextStack::_connect", int(breaks), int(verbose));
  // The entry line above is logged before this lock, so it can appear while another connect is
  // still running; the closing line is logged with the lock held.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const int result = _wifiConnectInternal(breaks, verbose, false, announceCancel);
  // A failed connect leaves the flag as it was; _power_off is what clears it.
  if (result == eWifiConnected) m_connected = true;
  sdlog_message("%s-: result=%d connected=%d", "WiFiConnectorContextStack::_connect", result, int(m_connected));
  return result;
}

bool WiFiConnectorContextStack::connectTo(WifiNetConfig& network, bool verbose)
{
  // Spoken before the lock is taken, so the user hears it even if another connect has to finish
  // first.
  SayMessageOrSignal("MSGID_WIFI_CONN_TO", true);
  return _connect_to(network, verbose);
}

bool WiFiConnectorContextStack::_connect_to(WifiNetConfig& network, bool verbose)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A failed join adds no speech here, only a log line.
  if (!wifiConnectToNetInternal(network, verbose, false)) {
    sdlog_message("%s: wifiConnectToNet failed", "WiFiConnectorContextStack::_connect_to");
    return false;
  }
  WifiConnectionInfo info;
  // The result is false here too, although the join succeeded: the caller gets true only together
  // with the security and encryption read from the connection.
  if (!wifiGetConnectionInfo(info)) {
    sdlog_error("%s: wifiGetConnectionInfo failed", "WiFiConnectorContextStack::_connect_to");
    SayMessageOrSignal("MSGID_ERROR", false);
    return false;
  }
  // The verbose flag governs this description, but the success message below is spoken either way.
  if (verbose) speakWifiConnection(info);
  network.security = int32_t(info.security);
  network.encryption = int32_t(info.encryption);
  m_connected = true;
  SayMessageOrSignal("MSGID_SUCCESSFULLY", true);
  return true;
}
