/*
 * Speaks one prompt or text at a time, or plays a signal in a prompt's place. The speaking
 * functions build a phrase, append one item and flush it with the narrator profile.
 * SayMessageOrSignal first asks IsReplacedBySignal, which looks the id up in a fixed table, then
 * checks the shared scheme, and it speaks only when no signal was played.
 */
#include "sound/messages/playmsg.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <cstring>

std::atomic<int> g_aloud_scheme{0};

namespace {

constexpr int kAbbreviatedScheme = 2;

struct SignalSubstitute {
  const char* msgid;
  int signal;
};

// The prompts that the abbreviated scheme replaces by signals. "MSGID_PREV_FOLDER" takes the
// signal of the NEXT rows, and signal 2 has no sound, so a low battery is always spoken.
const SignalSubstitute kSubstitutes[] = {
    {"MSGID_PLAY", 5},           {"MSGID_LOW_BAT", 2},        {"MSGID_NEXT_FILE", 3},
    {"MSGID_NEXT_FOLDER", 3},    {"MSGID_NEXT_SENTENCE", 3},  {"MSGID_NEXT_BOOK", 3},
    {"MSGID_NEXT", 3},           {"MSGID_NEXT_HEADING", 3},   {"MSGID_NEXT_PAGE", 3},
    {"MSGID_NEXT_PHRASE", 3},    {"MSGID_NEXT_GROUP", 3},     {"MSGID_PREV_FILE", 6},
    {"MSGID_PREV_FOLDER", 3},    {"MSGID_PREV_SENTENCE", 6},  {"MSGID_PREV_BOOK", 6},
    {"MSGID_FIRST_FILE", 6},     {"MSGID_FILE_BEGIN", 6},     {"MSGID_FRAGMENT_START", 6},
    {"MSGID_BOOK_START", 6},     {"MSGID_FIRST_BOOK", 6},     {"MSGID_PREV_HEADING", 6},
    {"MSGID_PREV_PAGE", 6},      {"MSGID_PREV_PHRASE", 6},    {"MSGID_PREV_GROUP", 6},
    {"MSGID_JUMP_CANCEL", 11},   {"MSGID_JUMP_REPEAT", 7},    {"MSGID_STOP", 8}};

}  // namespace

int say_plain(const char* msgid, int mode)
{
  cComplexPhrase phrase(mode);
  phrase.appendMessage(msgid);
  return phrase.flush(eSoundProfileNarrator);
}

int SayTextCp1251(const char* text1251)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendText1251(text1251);
  return phrase.flush(eSoundProfileNarrator);
}

int SayTextUtf8(const char* utf8)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendText(utf8);
  return phrase.flush(eSoundProfileNarrator);
}

void SayMessage(const char* msgid, bool breakable)
{
  say_plain(msgid, breakable ? ePhraseKeyStandard : ePhraseKeyUnbreakable);
}

int signal_for_message(const char* msgid)
{
  // A null id counts as having no signal, since strcmp needs two valid strings.
  if (!msgid) return 0;
  for (const SignalSubstitute& row : kSubstitutes) {
    // Whole ids are compared, so "MSGID_NEXT" does not match "MSGID_NEXT_BOOK".
    if (std::strcmp(row.msgid, msgid) == 0) return row.signal;
  }
  return 0;
}

int IsReplacedBySignal(const char* msgid)
{
  const int signal = signal_for_message(msgid);
  if (signal == 0) return 0;
  // The scheme is a copy of a setting; the store is built before it is trusted.
  cSettingsRuntime::getInstance(true);
  if (g_aloud_scheme.load() != kAbbreviatedScheme) return 0;
  // PlaySignal's result is the answer: zero, as for signal 2, makes SayMessageOrSignal speak the
  // prompt after all.
  return PlaySignal(signal, 0, nullptr);
}

int SayMessageOrSignal(const char* msgid, bool breakable)
{
  if (IsReplacedBySignal(msgid)) return 0;
  SayMessage(msgid, breakable);
  // 1 means that speech was tried; SayMessage drops the flush result, so a broken phrase gives 1
  // too.
  return 1;
}
