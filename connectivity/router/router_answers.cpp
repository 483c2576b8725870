/*
 * Turns the router's JSON answers into plain fields and those fields into spoken messages. The
 * parse functions copy what they need out of a cJSON tree that lives only for the call, so their
 * results stand alone. routerAppendStatus then walks from battery to SIM to service to signal and
 * stops at the first state that makes the rest meaningless. The functions share no state, and
 * numbers stay text until they are worded.
 */
#include "connectivity/router/router_answers.h"

#include "app/log/sdlog.h"
#include "sound/phrase/cComplexPhrase.h"

#include <cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

using cJsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Null when the text is not JSON. The tree owns its strings, so nothing may point into it once
// this pointer is gone.
cJsonPtr parse(const std::string& body) { return cJsonPtr(cJSON_ParseWithLength(body.data(), body.size()), cJSON_Delete); }

// A whole integer with optional blanks around it; anything else is no integer.
bool parseInteger(const char* text, long& value)
{
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  // Without the first test a text such as "ok" would read as 0, which the login answer takes for
  // success. errno catches a number too large for long.
  if (end == text || errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

// The integer at the start of a field, as the router's numbers are read; 0 when none.
int leadingInteger(const std::string& text)
{
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // strtol reports an overflow through errno, which it never clears itself, hence the reset above.
  // Such a value goes to the same limits as the clamp below.
  if (errno != 0) return value < 0 ? -1000000 : 1000000;
  // The limits keep later arithmetic within int: in routerSignalWord (1000000 + 110) * 100 is
  // 100011000. Text after the number is ignored, so "-85 dBm" gives -85.
  return static_cast<int>(std::clamp<long>(value, -1000000, 1000000));
}

std::string stringField(const cJSON* object, const char* name)
{
  const cJSON* item = cJSON_GetObjectItem(object, name);
  // A missing field gives a null item, which cJSON_IsString rejects. An unquoted number, such as
  // 80 for the battery, also ends up as "".
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : std::string();
}

std::string lower(std::string text)
{
  // Changes A to Z only, whatever the locale; other bytes pass through.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

// The return value says whether the answer could be read, accepted whether the login worked. JSON
// with no usable "result" is therefore true with accepted false, and so is {"result":"3"}.
bool routerParseLoginAnswer(const std::string& body, bool& accepted)
{
  accepted = false;
  if (body.empty()) return false;
  const cJsonPtr root = parse(body);
  if (!root) return false;
  const cJSON* result = cJSON_GetObjectItem(root.get(), "result");
  if (cJSON_IsNumber(result)) {
    // The double is compared because the integer form would cut 0.5 down to 0.
    accepted = result->valuedouble == 0;
  } else if (cJSON_IsString(result)) {
    long value = 0;
    accepted = parseInteger(result->valuestring, value) && value == 0;
  }
  return true;
}

bool routerParseStatusAnswer(const std::string& body, RouterStatusFields& fields)
{
  // Cleared first, so a failed parse leaves no values from an earlier answer.
  fields = RouterStatusFields{};
  const cJsonPtr root = parse(body);
  if (!root || !cJSON_IsObject(root.get())) return false;
  fields.modemMainState = stringField(root.get(), "modem_main_state");
  fields.networkType = stringField(root.get(), "network_type");
  fields.networkProvider = stringField(root.get(), "network_provider");
  fields.rssi = stringField(root.get(), "rssi");
  fields.rscp = stringField(root.get(), "rscp");
  fields.lteRsrp = stringField(root.get(), "lte_rsrp");
  fields.batteryValue = stringField(root.get(), "battery_value");
  return true;
}

const char* routerSignalWord(int dBm)
{
  // Integer division drops the fraction. -102 gives 800 / 35 = 22, very weak; -95 gives 42, weak;
  // -92 gives 51, strong; -90 gives 57, already very strong. From -75 upward the result is held at
  // 100.
  const int percent = std::clamp((dBm + 110) * 100 / 35, 0, 100);
  if (percent < 25) return "MSGID_VERY_WEAK";
  if (percent < 50) return "MSGID_WEAK";
  if (percent < 57) return "MSGID_STRONG";
  return "MSGID_VERY_STRONG";
}

void routerHttpErrorPhrase(cComplexPhrase& phrase, int curlCode, unsigned short httpStatus)
{
  const char* reason = nullptr;
  // Tested first because the HTTP status can be 0 or even 200 when the transfer itself failed.
  // With no curl error, a status outside 300 to 599 adds nothing.
  if (curlCode != 0) {
    reason = "MSGID_MROUTER_NOCONNECT";
  } else if (httpStatus >= 300 && httpStatus < 400) {
    reason = "MSGID_ACCESS_DENIED";
  } else if (httpStatus >= 400 && httpStatus < 500) {
    reason = "MSGID_PAGE_NOT_FOUND";
  } else if (httpStatus >= 500 && httpStatus < 600) {
    reason = "MSGID_INTERNAL_SERVER_ERROR";
  }
  if (reason == nullptr) return;
  phrase.appendMessage(reason);
  phrase.appendPause();
}

void routerAppendStatus(cComplexPhrase& phrase, const RouterStatusFields& fields, bool full)
{
  static constexpr const char* kFunction = "RouterMF920U::GetHumanReadableStatus";
  if (full) {
    phrase.appendMessage("MSGID_ROUTER_BATLEVEL");
    if (fields.batteryValue.empty()) {
      phrase.appendText("неизвестен");
    } else {
      // Clamped before the cast, since a negative number would become a huge unsigned one. "105"
      // is told as 100, and text with no leading number as 0.
      phrase.appendPercent(static_cast<uint64_t>(std::clamp(leadingInteger(fields.batteryValue), 0, 100)));
    }
    phrase.appendPause();
  }
  // The battery is already told at this point, as it does not depend on the SIM. From here on each
  // early return leaves the short form without any words.
  if (fields.modemMainState == "modem_sim_undetected") {
    if (full) {
      phrase.appendMessage("MSGID_ROUTER_NOSIMCARD");
      phrase.appendPause();
    }
    return;
  }
  // An empty state, from a missing field, lands here too. It is logged in the short form as well,
  // though not spoken.
  if (fields.modemMainState != "modem_init_complete") {
    sdlog_error("%s: modem_main_state %s is unknown", kFunction, fields.modemMainState.c_str());
    if (full) {
      phrase.appendMessage("MSGID_UNKNOWS_SIMCADRD_STATE");
      phrase.appendSpellingUtf8(fields.modemMainState.c_str());
      phrase.appendPause();
    }
    return;
  }
  // Lowered so that "LTE" and "lte" compare alike; the names below must be written in lower case.
  const std::string type = lower(fields.networkType);
  if (type == "no_service") {
    if (full) {
      phrase.appendMessage("MSGID_ROUTER_NOCONNECTION");
      phrase.appendPause();
    }
    return;
  }
  if (type == "limited service") {
    if (full) phrase.appendMessage("MSGID_ROUTER_LIMITEDSERVICE");
    return;
  }
  // An unknown type is told and logged but does not end the report; the signal levels still
  // follow.
  if (full) {
    if (type == "lte") {
      phrase.appendText("Тип мобильного подключения эл тэ йе");
    } else {
      phrase.appendText("Неизвестный тип мобильного подключения. Пожалуйста, отправьте разработчикам информацию о "
                        "работе плеера");
      // "Неизвестное состояние подключения %s"
      sdlog_message("%s: \xcd\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xee\xe5 \xf1\xee\xf1\xf2\xee\xff\xed\xe8\xe5 "
                    "\xef\xee\xe4\xea\xeb\xfe\xf7\xe5\xed\xe8\xff %s",
                    kFunction, type.c_str());
    }
    phrase.appendPause();
  }
  // The first words the short form can add. The emptiness test matters: an empty text would read
  // as 0 dBm and be told as very strong.
  if (!fields.rssi.empty()) {
    phrase.appendMessage("MSGID_ROUTER_NETWORK_LEVEL");
    phrase.appendMessage(routerSignalWord(leadingInteger(fields.rssi)));
    phrase.appendPause();
  }
  // Both levels are told when both are present. With rssi "-85" and lte_rsrp "-100" the
  // percentages are 71 and 28, so the phrase says very strong, then weak.
  if (!fields.lteRsrp.empty()) {
    phrase.appendMessage("MSGID_ROUTER_NETWORK_LEVEL");
    phrase.appendPause();
    phrase.appendMessage(routerSignalWord(leadingInteger(fields.lteRsrp)));
    phrase.appendPause();
  }
}
