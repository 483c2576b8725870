/*
 * Offers a downloaded list of time zones and sets the device clock to the chosen zone.
 * TimezonesListNode fetches the list, parseTimezoneList filters it, and each accepted entry
 * becomes a TimezoneNode that keeps just its title and offset. Executing that node asks for
 * confirmation, gets a clock correction from the network, adds the zone offset and writes time and
 * then date to the clock. The outcome is spoken either way.
 */
#include "internet/nodes/TimezonesListNode.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webtime/web_time.h"
#include "radio/clock/clock_set.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <libxml/xpath.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Real zones lie within -12 and +14 hours; a day either way bounds what a list may claim.
constexpr long kOffsetLimit = 24 * 3600;

// Leaves `value` alone and returns false when the attribute is missing; an attribute that is
// present but empty returns true.
bool attribute(xmlNodePtr node, const char* name, std::string& value)
{
  xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!text) return false;
  value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return true;
}

// Accepts the text only if strtol consumes it to the end: "10800" gives 10800, while "3h" stops at
// the h and is refused. Both limits are inclusive, so 86400 passes and 86401 does not.
bool readOffset(const std::string& text, int& offset)
{
  if (text.empty()) return false;
  // strtol signals overflow through errno and never resets it, so a value left by an earlier call
  // would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < -kOffsetLimit || value > kOffsetLimit)
    return false;
  offset = static_cast<int>(value);
  return true;
}

void logTime(const char* what, const std::tm& t)
{
  sdlog_message("TimezoneNode: %s %04d-%02d-%02d %02d:%02d:%02d", what, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

// Existing entries are dropped even when the body fails to parse. Well-formed XML without any
// timezone element gives true and an empty list.
bool parseTimezoneList(const std::string& body, std::vector<sTimezoneEntry>& entries)
{
  entries.clear();
  xmlDocPtr document = parseCatalogXml(body);
  if (!document) return false;
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  xmlXPathObjectPtr result =
      context ? xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("/timezones_list/timezone"), context) : nullptr;
  if (result && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr element = result->nodesetval->nodeTab[i];
      sTimezoneEntry entry;
      std::string offset;
      // The tests run left to right and stop at the first failure, so an incomplete or
      // out-of-range element is skipped while the rest of the list still loads.
      if (!attribute(element, "id", entry.id) || !attribute(element, "title", entry.title) ||
          !attribute(element, "offset", offset) || !readOffset(offset, entry.offset))
        continue;
      entries.push_back(entry);
    }
  }
  // libxml2 accepts null in both XPath free functions, so this also covers a context or result
  // that could not be made.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  xmlFreeDoc(document);
  return true;
}

TimezonesListNode::TimezonesListNode(const std::string& title, const std::string& listUrl)
    : VoiceMenuNode(title, std::string()), m_listUrl(listUrl)
{
}

TimezonesListNode::~TimezonesListNode() = default;

VoiceMenuNodeKind TimezonesListNode::nodeKind()
{
  return eNodeList;
}

void TimezonesListNode::createChildren()
{
  // The list is fetched once and kept while the children exist. A failed fetch leaves no children,
  // so the next call tries again.
  if (childCount() > 0) return;
  std::string body;
  long status = 0;
  GetWebPageDefault(body, m_listUrl, status, std::string());
  std::vector<sTimezoneEntry> entries;
  if (status != 200 || !parseTimezoneList(body, entries)) return;
  for (const sTimezoneEntry& entry : entries) {
    std::printf("%s %s %d\n", iconv_utf8_to_cp866(entry.id).c_str(), iconv_utf8_to_cp866(entry.title).c_str(),
                entry.offset);
    addChild(new TimezoneNode(speakable_name_cp1251(entry.title), entry.offset));
  }
}

TimezoneNode::TimezoneNode(const std::string& title, int offsetSeconds)
    : VoiceMenuNode(title, std::string()), m_offset(offsetSeconds)
{
}

VoiceMenuNodeKind TimezoneNode::nodeKind()
{
  return eNodeLeaf;
}

// Nothing is fetched or changed until the user confirms. From then on each path ends in speech:
// the failure message or the new time and date.
void TimezoneNode::execute()
{
  if (!AskConfirmWillBe("MSGID_TIME_WILLBE_SYNC")) return;
  int64_t correctionMs = 0;
  // The HTTP date is asked for only when SNTP gives no answer; the failure message needs both to
  // fail.
  if (!webTimeFromSntp(correctionMs) && !webTimeFromHttpDate(correctionMs)) {
    SayMessageOrSignal("MSGID_TIME_SYNC_FAILED", true);
    return;
  }
  // The correction is in milliseconds and the offset in seconds: a zone three hours east adds
  // 10800 * 1000 = 10800000.
  correctionMs += static_cast<int64_t>(m_offset) * 1000;

  const int64_t nowMicros = webTimeDeviceMicros();
  const std::time_t now = static_cast<std::time_t>(nowMicros / 1000000);
  std::tm utc{};
  gmtime_r(&now, &utc);
  logTime("UTC now", utc);
  sdlog_message("TimezoneNode: timezone offset (seconds) %d", m_offset);

  // In 100-nanosecond units, as the system's file times count.
  const int64_t adjustedTicks = nowMicros * 10 + correctionMs * 10000;
  // Adding before dividing keeps the fractions: a clock at 1.7 s with a correction of 0.5 s gives
  // 22000000 ticks and so 2 s, where truncating each part first would give 1.
  const std::time_t adjusted = static_cast<std::time_t>(adjustedTicks / 10000000);
  std::tm local{};
  // The zone offset is already in the value, so the UTC conversion yields the zone's wall time;
  // localtime_r would apply the system's own zone on top.
  gmtime_r(&adjusted, &local);
  logTime("adjusted time", local);

  ClockDateTime record{};
  // The record holds a two-digit year, so 2031 is stored as 31.
  record.year = static_cast<uint8_t>((local.tm_year + 1900) % 100);
  record.month = static_cast<uint8_t>(local.tm_mon + 1);
  record.day = static_cast<uint8_t>(local.tm_mday);
  record.hour = static_cast<uint8_t>(local.tm_hour);
  record.minute = static_cast<uint8_t>(local.tm_min);
  record.second = static_cast<uint8_t>(local.tm_sec);
  // tm_wday counts from Sunday as 0, the record from Monday as 0: Sunday becomes (0 + 6) % 7 = 6
  // and Monday (1 + 6) % 7 = 0.
  record.weekday = static_cast<uint8_t>((local.tm_wday + 6) % 7);
  const bool timeSet = SetTime(record);
  // The date only follows a time that was taken; the clock is then either whole or untouched
  // as far as the user was told.
  if (!timeSet || !SetDate(record)) {
    SayMessageOrSignal("MSGID_TIME_SYNC_FAILED", true);
    return;
  }
  // Built after both calls succeeded, so the time and date appended here come after the clock was
  // set.
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_TIME_OK");
  phrase.appendCurrentTime();
  phrase.appendPause();
  phrase.appendMessage("MSGID_DATE_OK");
  phrase.appendCurrentDate();
  phrase.flush(eSoundProfileNarrator);
}
