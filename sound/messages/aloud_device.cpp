/*
 * Builds the two device reports, each as one phrase flushed at the end, so a single break silences
 * the rest of it. The Sleep-key report alternates between two contents by means of
 * g_time_status_repeat, which the report sets and the system tick counts down. The version report
 * asks the installed sources for its facts. Board data is required and its failure replaces the
 * whole report with an error word, while the Wi-Fi module, router and synthesiser answers are
 * optional.
 */
#include "sound/messages/aloud_device.h"

#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/win32any/plain_files.h"
#include "radio/clock/ClockDateTime.h"
#include "sound/messages/device_report_hooks.h"
#include "sound/numbers/cardinal.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cstdio>
#include <string>

std::atomic<int> g_time_status_repeat{0};

namespace {

// In ticks of 100 ms: 50 x 100 ms = 5 s.
constexpr int kRepeatWindowTicks = 50;
constexpr size_t kVersionTextMax = 128;

void append_battery(cComplexPhrase& phrase)
{
  for (const SpokenItem& item : cPlayerEvents::getInstance().batteryPhrase()) {
    switch (item.kind) {
      case SpokenItem::eItemMessage: phrase.appendMessage(item.msgid); break;
      // A negative value is raised to 0 before the cast; -1 would otherwise wrap to
      // 18446744073709551615 per cent.
      case SpokenItem::eItemPercent: phrase.appendPercent(static_cast<uint64_t>(item.value < 0 ? 0 : item.value)); break;
      case SpokenItem::eItemNumber: phrase.appendNumber(item.value, 0); break;
      case SpokenItem::eItemPause: phrase.appendPause(); break;
    }
  }
}

void append_router_status(cComplexPhrase& phrase)
{
  const DeviceReportSources sources = device_report_sources().get();
  if (!sources.routerStatus) return;
  // The hook fills a phrase of its own and so cannot disturb the date already gathered in the
  // caller's phrase.
  cComplexPhrase status(ePhraseKeyStandard);
  sources.routerStatus(status);
  phrase.append(status, true);
}

// The board and firmware versions as the version report reads them from the bridge.
struct BoardVersions {
  // board and firmware come from the cached hardware identity, the other three from the dotted
  // version text.
  unsigned board = 0;
  unsigned firmware = 0;
  unsigned system = 0;
  unsigned program = 0;
  unsigned long long serial = 0;
};

// Needs both the version text and the cached identity. On false `out` may be partly filled, so the
// caller must not speak from it.
bool read_board_versions(const DeviceReportSources& sources, BoardVersions& out)
{
  std::string text;
  if (!sources.boardVersionText || !sources.boardVersionText(text)) return false;
  // Keeps both the scan and the error log line below to a bounded length.
  if (text.size() > kVersionTextMax) text.resize(kVersionTextMax);
  if (!sources.cachedHardware || !sources.cachedHardware(out.board, out.firmware)) return false;
  unsigned first = 0;
  // "4.12.305.12345678901" gives system 12, program 305 and serial 12345678901; the leading 4 is
  // read only to get past it. sscanf returns the number of fields converted, so a text with three
  // parts gives 3 and is refused, as is an empty one.
  if (std::sscanf(text.c_str(), "%u.%u.%u.%llu", &first, &out.system, &out.program, &out.serial) < 4) {
    // "Функция userGetver вернула неверный ответ: %s"
    sdlog_error("\xd4\xf3\xed\xea\xf6\xe8\xff userGetver \xe2\xe5\xf0\xed\xf3\xeb\xe0 \xed\xe5\xe2\xe5\xf0\xed\xfb\xe9 "
                "\xee\xf2\xe2\xe5\xf2: %s",
                text.c_str());
    return false;
  }
  return true;
}

void append_hardware(cComplexPhrase& phrase, const BoardVersions& versions)
{
  phrase.appendMessage("MSGID_HARDWARE_VERSION");
  // Board 301 has an extra word spoken before its number.
  if (versions.board == 301) {
    phrase.appendMessage("MSGID_MEDIUM");
    append_cardinal(phrase, 301, 0);
  } else {
    // Board 320 is sold as model 302.
    append_cardinal(phrase, versions.board == 320 ? 302 : versions.board, 0);
  }
  // Joins board and firmware into one spoken version: board 320 with firmware 15 is heard as 302,
  // dot, 15.
  phrase.appendMessage("MSGID_DOT");
  append_cardinal(phrase, versions.firmware, 0);
  phrase.appendPause();
  phrase.appendMessage("MSGID_OS_VERSION");
  append_cardinal(phrase, versions.system, 0);
  phrase.appendPause();
  phrase.appendMessage("MSGID_PROGRAM_VERSION");
  append_cardinal(phrase, versions.program, 0);
  phrase.appendPause();
}

void append_wifi_module(cComplexPhrase& phrase, const DeviceReportSources& sources)
{
  static constexpr const char* kFunction = "AloudVersions";
  unsigned chip = 0;
  // Stays as the logged reason when no query is installed; an installed query receives the string
  // to put its own reason in.
  std::string error = "the query is not available";
  const bool chipKnown = sources.espChipFirmwareVersion && sources.espChipFirmwareVersion(chip, error);
  phrase.appendMessage("MSGID_ESP8266_VERSION");
  if (chipKnown) {
    phrase.appendPause();
    append_cardinal(phrase, chip, 0);
  } else {
    sdlog_error("%s: direct ESP8266 firmware version query failed: %s", kFunction, error.c_str());
    phrase.appendMessage("MSGID_UNKNOWN_NEUTRAL");
  }
  if (!sources.espManifestVersion) return;
  const std::optional<unsigned> manifest = sources.espManifestVersion("\\Internal Card\\ESP8266", "fw-manifest.txt");
  // The manifest's version is spoken only when it adds something. Chip 5 with manifest 5 is heard
  // once, chip 5 with manifest 7 gives both, and an unanswered chip with manifest 7 gives
  // "unknown" and then 7.
  if (manifest && (!chipKnown || *manifest != chip)) {
    phrase.appendPause();
    append_cardinal(phrase, *manifest, 0);
  }
}

}  // namespace

void AloudTimeAndStatus()
{
  // A static initialiser runs once, so the counter is registered with the tick on the first report
  // and not again on later ones. It must come before the window is opened below, or nothing would
  // count it down.
  static const bool counted = (sys_tick_register_down_counter(&g_time_status_repeat), true);
  (void)counted;
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (g_time_status_repeat.load() == 0) {
    phrase.appendCurrentTime();
    phrase.appendPause();
    append_battery(phrase);
    // Set before the phrase is spoken, so the window runs from the key press and not from the end
    // of the speech: a report lasting 3 s leaves about 2 s for the second press.
    g_time_status_repeat.store(kRepeatWindowTicks);
  } else {
    ClockDateTime now{};
    GetLocalDateTime(now);
    phrase.appendDate(now);
    // Closes the window at once, so a third press starts again with time and battery.
    g_time_status_repeat.store(0);
    append_router_status(phrase);
  }
  phrase.flush(eSoundProfileNarrator);
}

int AloudVersions()
{
  const DeviceReportSources sources = device_report_sources().get();
  cComplexPhrase phrase(ePhraseKeyStandard);
  BoardVersions versions;
  // Without board data the error word is the entire report; serial number and free space are left
  // out as well.
  if (!read_board_versions(sources, versions)) {
    phrase.appendMessage("MSGID_ERROR");
    return phrase.flush(eSoundProfileNarrator);
  }
  append_hardware(phrase, versions);
  append_wifi_module(phrase, sources);
  phrase.appendPause();
  // For the serial value 12345678901 the division drops the final 1, and the remainder keeps the
  // last nine digits of what is left, 234567890.
  phrase.appendMessage("MSGID_SERIAL");
  // The device is named by the nine digits before the serial value's last one.
  phrase.appendDigits(versions.serial / 10 % 1000000000ull);
  phrase.appendPause();
  phrase.appendMessage("MSGID_FREE_SPACE");
  // The shift turns bytes into whole kilobytes: 5242880 becomes 5120.
  phrase.appendSizeKb(internal_card_free_bytes() >> 10);
  phrase.appendPause();
  // A source that is not installed gives an empty string, which skips this part just as a missing
  // synthesiser does.
  const std::string synthesiser = sources.synthesiserVersion ? sources.synthesiserVersion() : std::string();
  if (!synthesiser.empty()) {
    // "Версия синтезатора"
    phrase.appendText1251("\xc2\xe5\xf0\xf1\xe8\xff \xf1\xe8\xed\xf2\xe5\xe7\xe0\xf2\xee\xf0\xe0");
    phrase.appendText1251(synthesiser.c_str());
  }
  return phrase.flush(eSoundProfileNarrator);
}
