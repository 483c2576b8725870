// The answers of the ZTE MF920U pocket router's web interface (its login and status JSON) and
// how its status is told in words.
#pragma once

#include <string>

class cComplexPhrase;

// The status fields the router reports, each as the string it sent ("" when missing or not a
// string).
struct RouterStatusFields {
  std::string modemMainState;   // modem_main_state
  std::string networkType;      // network_type
  std::string networkProvider;  // network_provider
  std::string rssi;
  std::string rscp;
  std::string lteRsrp;          // lte_rsrp
  std::string batteryValue;     // battery_value
};

// Parses a login answer; false when the body is empty or not JSON. `accepted` is true when its
// "result" (any case) is the number 0 or a string holding the integer 0.
bool routerParseLoginAnswer(const std::string& body, bool& accepted);

// Parses a status answer into `fields`; false when the body is not a JSON object.
bool routerParseStatusAnswer(const std::string& body, RouterStatusFields& fields);

// The signal word of a level in dBm: p = (dBm + 110) x 100 / 35 clamped to 0..100; below 25
// "MSGID_VERY_WEAK", below 50 "MSGID_WEAK", below 57 "MSGID_STRONG", else "MSGID_VERY_STRONG".
const char* routerSignalWord(int dBm);

// Appends the spoken reason of a failed request: a curl failure, else the HTTP status class
// (3xx access denied, 4xx page not found, 5xx server error), each with a pause.
void routerHttpErrorPhrase(cComplexPhrase& phrase, int curlCode, unsigned short httpStatus);

// Appends the report of a parsed status: battery (full only), SIM and service state (full
// only), then the signal levels.
void routerAppendStatus(cComplexPhrase& phrase, const RouterStatusFields& fields, bool full);
