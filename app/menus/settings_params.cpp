/*
 * Keeps the list settings in one table, whose rows and generated callbacks are both indexed by the
 * enum value. A step reads the stored value, works out the next one by the row's step kind, stores
 * it and then announces it through settings_param_say, which reads the setting afresh. Some
 * settings also have a live copy outside the store: store() and stepControlMode update theirs when
 * a step is made, while the announcement itself applies the speech scheme and the narrator choice.
 */
#include "app/menus/settings_params.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/message_file.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/number_words.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/speech/speech_speed.h"
#include "sound/volume/eq_presets.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

enum eStepKind {
  eStepRange,   // +-1 inside min..max
  eStepSleep,   // the list of sleep delays
  eStepRewind,  // multiples of 5 seconds
  eStepRing,    // 0, 1, 2 round
  eStepToggle,  // up 1, down 0
  eStepControl, // the control mode with its side effects
};

// min and max also bound the value that is spoken. flush is read only by store() and signalAtEnd
// only in the common ending of settings_param_step, so the ring and control kinds use neither, and
// the sleep list signals its ends by its own rule.
struct ParamSpec {
  const char* key;
  int defaultValue;
  eStepKind kind;
  int min;
  int max;
  bool signalAtEnd;  // error signal for a step beyond an end (else silence)
  bool flush;
};

constexpr int kGenderMasculine = 0;
constexpr int kGenderFeminine = 1;

// Indexed by eSettingParam, so the rows must keep the order of the enum. A parameter added to the
// enum without a row would leave the last row zeroed, with a null key.
const ParamSpec kParams[eParamCount] = {
    {"sleep_after", 900, eStepSleep, 15, 3600, true, false},
    {"rate_aloud", 7, eStepRange, 0, 15, false, true},
    {"rate_synth", 5, eStepRange, 0, 15, false, true},
    {"rate_books", 4, eStepRange, 0, 15, false, true},
    {"rel_narr_vol", 0, eStepRange, -6, 6, true, false},
    {"rel_synth_vol", 0, eStepRange, -6, 6, true, true},
    {"rel_signals_vol", 0, eStepRange, -6, 6, true, false},
    {"pitch_synth", 0, eStepRange, -4, 10, false, true},
    {"rewind_on_resume", 15, eStepRewind, 0, 15, true, false},
    {"long_oper_method", 2, eStepRing, 0, 2, false, true},
    {"skip_sym", 0, eStepToggle, 0, 1, false, false},
    {"kb_clicks", 1, eStepToggle, 0, 1, false, false},
    {"hide_loud_rewind", 0, eStepToggle, 0, 1, false, false},
    {"spell_daisy_headings", 0, eStepToggle, 0, 1, false, false},
    {"control_mode", 1, eStepControl, 0, 1, false, false},
    {"aloud_scheme", 0, eStepRange, 0, 3, true, false},
    {"keep_volume", 0, eStepToggle, 0, 1, false, false},
    {"narrator_select", 1, eStepRange, 0, 1, true, false},
};

// Must stay ascending: nextSleep takes the first larger value from the front and the first smaller
// one from the back. The ends equal the limits in the sleep_after row.
constexpr int kSleepValues[] = {15, 30, 60, 120, 300, 900, 1800, 3600};

// Messages of the values 0, 1, ... of the items that name their values.
const char* const kOnOff[] = {"MSGID_OFF", "MSGID_ON"};
const char* const kLongOper[] = {"MSGID_OFF", "MSGID_SOUND_BY_SYGNAL", "MSGID_BY_INFORMATOR"};
// The reverse order of kOnOff: the stored value 0 of hide_loud_rewind is spoken as on.
const char* const kFastRewind[] = {"MSGID_FAST_REWIND_ON", "MSGID_FAST_REWIND_OFF"};
const char* const kControl[] = {"MSGID_ADVANCED", "MSGID_SIMPLIFIED"};
const char* const kScheme[] = {"MSGID_DETAILED_F", "MSGID_DETAILED_NO_TITLES",
                               "MSGID_ABBREVIATED_F", "MSGID_NOVOICEACTING_F"};
const char* const kKeepVolume[] = {"MSGID_SAVE_VOLUME_OFF", "MSGID_SAVE_VOLUME_ON"};
const char* const kNarrator[] = {"MSGID_NARRAOR_INTERNAL", "MSGID_NARRAOR_YANDEX"};

// Both playback rates share one row, so "rate_mp3" has the default 4 and the range 0..15 of
// "rate_books". The context is tested as a bit, so other flags in it do not change the choice.
const char* keyOf(eSettingParam param, int context)
{
  if (param == eParamPlayRate && (context & SETTINGS_CTX_RATE_MP3) != 0) return "rate_mp3";
  return kParams[param].key;
}

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

int readValue(eSettingParam param, int context)
{
  return settings().getInt(keyOf(param, context), kParams[param].defaultValue);
}

// The next value of a step, or nothing at an end of the range.
std::optional<int> nextRange(const ParamSpec& spec, int value, int direction, int step)
{
  if (direction > 0) {
    // A value below the range counts as min, which is also what was spoken for it: up from -9 in
    // -6..6 gives -5.
    if (value < spec.min) return spec.min + step;
    if (value >= spec.max) return std::nullopt;
    return value + step;
  }
  // The same from above: 20 in 0..15 is spoken as 15 and steps down to 14.
  if (value > spec.max) return spec.max - step;
  if (value <= spec.min) return std::nullopt;
  return value - step;
}

std::optional<int> nextRewind(const ParamSpec& spec, int value, int direction)
{
  // With the step 5, a stored 20 goes down to 10 and a stored -2 goes up to 5.
  if (value < spec.min || value > spec.max) return nextRange(spec, value, direction, 5);
  if (direction > 0) return value >= spec.max ? std::nullopt : std::optional<int>((value / 5 + 1) * 5);
  // Integer division finds the multiple: 15 gives (3 - 1) * 5 = 10. For 1 to 4 the product is -5,
  // which max() turns into 0.
  return value <= spec.min ? std::nullopt : std::optional<int>(std::max(0, (value / 5 - 1) * 5));
}

// The sleep list always lands on one of its values; at an end it stores the end and signals.
int nextSleep(int value, int direction, bool& atEnd)
{
  // Judged on the old value, so arriving at 3600 is silent and only a further step up signals.
  // Values off the list go to their neighbour: 100 goes up to 120 or down to 60.
  atEnd = direction > 0 ? value >= kSleepValues[std::size(kSleepValues) - 1]
                        : value <= kSleepValues[0];
  if (direction > 0) {
    for (int candidate : kSleepValues)
      if (candidate > value) return candidate;
    return kSleepValues[std::size(kSleepValues) - 1];
  }
  for (auto it = std::rbegin(kSleepValues); it != std::rend(kSleepValues); ++it)
    if (*it < value) return *it;
  return kSleepValues[0];
}

void store(eSettingParam param, int context, int value)
{
  // The globals are set together with the setting, so that key clicks and the sleep delay follow
  // each step at once, not only after the menu is left.
  settings().setInt(keyOf(param, context), value, kParams[param].flush);
  if (param == eParamKbClicks) g_key_clicks_on = value;
  if (param == eParamSleepAfter) g_auto_sleep_time = value;
}

void stepControlMode(int direction)
{
  cSettingsRuntime& store = settings();
  // Switching to simplified control also resets play_mode. Both values are written unflushed and
  // then flushed together, before readControlMode runs. Switching back leaves play_mode as it is.
  if (direction > 0) {
    g_simplified_control = 1;
    store.setInt("control_mode", 1, false);
    store.setInt("play_mode", 0, false);
    store.flush();
    store.readControlMode();
    return;
  }
  g_simplified_control = 0;
  store.setInt("control_mode", 0, true);
}

// The index is not checked here; settings_param_say clamps it to the row's range, whose max must
// therefore be the last index of the name array.
void sayNamed(const char* const* names, int index) { SayMessageOrSignal(names[index], true); }

// The number and its unit in one phrase.
void sayCounted(int n, const char* const* unitForms)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(n, kGenderFeminine, nullptr, unitForms);
  phrase.flush(eSoundProfileNarrator);
}

void sayPercent(int percent)
{
  // The percentage must not be negative, as the unsigned cast would turn it into a huge number.
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendPercent(static_cast<uint64_t>(percent));
  phrase.flush(eSoundProfileNarrator);
}

void saySleep(int seconds)
{
  // Whole minutes only: 900 is spoken as 15 minutes, and a stored 90 as 1 minute.
  if (seconds >= 60)
    sayCounted(seconds / 60, kMinuteForms);
  else
    sayCounted(seconds, kSecondForms);
}

void sayRewind(int seconds)
{
  if (seconds == 0) {
    SayMessageOrSignal("MSGID_OFF", true);
    return;
  }
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendSeconds(static_cast<uint64_t>(seconds));
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

bool settings_param_say(eSettingParam param, int context)
{
  const ParamSpec& spec = kParams[param];
  // Clamped for speech only; the stored value stays as it is. The clamp also keeps the name arrays
  // within bounds: a stored 5 in an on/off setting is spoken as on.
  const int value = std::clamp(readValue(param, context), spec.min, spec.max);
  switch (param) {
  case eParamSleepAfter:
    saySleep(value);
    break;
  case eParamRateAloud:
  case eParamRateSynth:
    sayPercent(speech_rate_percent(value));
    break;
  case eParamPlayRate:
    // Truncated on purpose: 0.595 is spoken as 59 per cent.
    sayPercent(static_cast<int>(message_rate_factor(value) * 100.0));
    break;
  case eParamRelNarrVol:
  case eParamPitch:
    AloudNumber(value, kGenderMasculine);
    break;
  case eParamRelSynthVol:
    AloudNumber(value, kGenderFeminine);
    break;
  case eParamRelSignalsVol:
    // The two signals after the number let the user hear the signal volume just chosen.
    AloudNumber(value, kGenderMasculine);
    BeepSignal(eSignalPlay);
    BeepSignal(eSignalStop);
    break;
  case eParamRewindOnResume:
    sayRewind(value);
    break;
  case eParamLongOperMethod:
    sayNamed(kLongOper, value);
    break;
  case eParamSkipSym:
  case eParamKbClicks:
  case eParamSpellDaisyHeadings:
    sayNamed(kOnOff, value);
    break;
  case eParamFastRewind:
    sayNamed(kFastRewind, value);
    break;
  case eParamControlMode:
    sayNamed(kControl, value);
    break;
  case eParamAloudScheme:
    // The new scheme is heard at once, by this very announcement too.
    g_aloud_scheme = value;
    sayNamed(kScheme, value);
    break;
  case eParamKeepVolume:
    sayNamed(kKeepVolume, value);
    break;
  case eParamNarratorSelect:
    // Set before speaking, as with the scheme above, so pressing Play on the item applies the
    // stored choice as well.
    phrase_set_narrator_select(value);
    sayNamed(kNarrator, value);
    break;
  case eParamCount:
    break;
  }
  return true;
}

void settings_param_step(eSettingParam param, int context, int direction)
{
  const ParamSpec& spec = kParams[param];
  // Read unclamped, because the step functions handle values outside the range themselves.
  const int value = readValue(param, context);
  std::optional<int> next;
  switch (spec.kind) {
  case eStepRange:
    next = nextRange(spec, value, direction, 1);
    break;
  case eStepRewind:
    next = nextRewind(spec, value, direction);
    break;
  case eStepSleep: {
    bool atEnd = false;
    // Stored even at an end, which brings a value beyond the list back to 15 or 3600. This kind
    // and the next two that return early do their own storing.
    store(param, context, nextSleep(value, direction, atEnd));
    if (atEnd) BeepSignal(eSignalError);
    settings_param_say(param, context);
    return;
  }
  case eStepRing:
    settings().longOperMethod(direction);
    settings_param_say(param, context);
    return;
  case eStepToggle:
    // The direction sets the value outright, so a second step up stores 1 again and there is no
    // end to signal.
    next = direction > 0 ? 1 : 0;
    break;
  case eStepControl:
    stepControlMode(direction);
    settings_param_say(param, context);
    return;
  }
  if (next)
    store(param, context, *next);
  else if (spec.signalAtEnd)
    BeepSignal(eSignalError);
  // Spoken even when nothing was stored, so at an end the user hears the current value again,
  // after the error signal if the row asks for one.
  settings_param_say(param, context);
}

namespace {

// The menu's callbacks are plain function pointers that receive only a context and an object, so
// the parameter is fixed at compile time, with one instance for each enum value.
template <int P>
bool sayCallback(int context, void*)
{
  return settings_param_say(static_cast<eSettingParam>(P), context);
}

template <int P>
void upCallback(int context, void*)
{
  settings_param_step(static_cast<eSettingParam>(P), context, 1);
}

template <int P>
void downCallback(int context, void*)
{
  settings_param_step(static_cast<eSettingParam>(P), context, -1);
}

struct ParamCallbacks {
  MenuPlayFn say;
  MenuStepFn up;
  MenuStepFn down;
};

template <size_t... P>
constexpr std::array<ParamCallbacks, sizeof...(P)> makeCallbacks(std::index_sequence<P...>)
{
  return {ParamCallbacks{&sayCallback<P>, &upCallback<P>, &downCallback<P>}...};
}

// Sized by eParamCount, so a new enum value gets its callbacks without a change here; its table
// row and its case in settings_param_say are written by hand.
constexpr auto kCallbacks = makeCallbacks(std::make_index_sequence<eParamCount>());

}  // namespace

MenuElement settings_param_element(const char* msgid, eSettingParam param, int context)
{
  MenuElement element;
  element.m_type = eMenuList;
  element.m_msg_on_select = msgid;
  // Comes back as the context of the callbacks, where keyOf uses it to choose the playback-rate
  // key.
  element.m_context = context;
  element.m_onUp = kCallbacks[param].up;
  element.m_onDown = kCallbacks[param].down;
  element.m_onPressPlayButton = kCallbacks[param].say;
  return element;
}

MenuElement eq_settings_element()
{
  MenuElement element;
  element.m_type = eMenuList;
  element.m_msg_on_select = "MSGID_EQ_SETTINGS";
  element.m_onUp = EqPresetNext;
  element.m_onDown = EqPresetPrevious;
  element.m_onPressPlayButton = EqPresetSay;
  return element;
}
