/*
 * Speaks the fixed reports by whichever route suits the content. Single stock messages go to
 * SayMessageOrSignal or say_plain, while reports made of several words or numbers are gathered in
 * a cComplexPhrase and spoken by its flush. Play and stop with their flag set pass through
 * say_by_scheme, which reads the shared voicing scheme first. HTTP statuses with no message of
 * their own are spoken as Windows-1251 text. Most steps ignore whether the listener broke them
 * off; AloudFileName is the one that stops early.
 */
#include "sound/messages/aloud.h"

#include "app/log/sdlog.h"
#include "app/text/text_format.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

namespace {

// Names for the second argument of SayMessageOrSignal, so each stock report shows whether it may
// be cut short.
constexpr bool kBreakable = true;
constexpr bool kNotBreakable = false;

// What a report that the scheme may turn into a signal does under scheme 2 and 3.
void say_by_scheme(const char* msgid, int signal)
{
  // Read once, so that both tests judge the same value even if the scheme changes in between.
  const int scheme = g_aloud_scheme.load();
  if (scheme == 2) {
    PlaySignal(signal, 0, nullptr);
    return;
  }
  if (scheme == 3) return;
  // Every scheme other than 2 and 3 ends here, including values not known to this function.
  SayMessageOrSignal(msgid, kBreakable);
}

}  // namespace

int AloudMessage(const char* msgid) { return say_plain(msgid, ePhraseKeyStandard); }

void AloudError() { SayMessageOrSignal("MSGID_ERROR", kNotBreakable); }
void AloudNoExternalCard() { SayMessageOrSignal("MSGID_NO_EXTERNAL_CARD", kBreakable); }
void AloudNoConnection() { SayMessageOrSignal("MSGID_NO_CONNECTION", kNotBreakable); }
void AloudSuccessfully() { SayMessageOrSignal("MSGID_SUCCESSFULLY", kBreakable); }
void AloudCancelled() { SayMessageOrSignal("MSGID_CANCELLED_1", kNotBreakable); }
void AloudDone() { SayMessageOrSignal("MSGID_DONE", kBreakable); }
void AloudLowSpace() { SayMessageOrSignal("MSGID_LOW_SPACE", kNotBreakable); }
void AloudRecError() { SayMessageOrSignal("MSGID_REC_ERROR", kBreakable); }

void AloudCardError()
{
  SayMessageOrSignal("MSGID_CARD_ERROR", kNotBreakable);
  // The condition text "0" stands for a condition that never holds: reaching this line is itself
  // the event to trace.
  sdlog_assert_failed(__FILE__, __LINE__, "0");
}

void AloudKeyboardBlocked() { say_plain("MSGID_KEYBOARD_BLOCKED", ePhraseKeyStandard); }
void AloudKeyboardUnlocked() { say_plain("MSGID_KEYBOARD_UNLOCKED", ePhraseKeyStandard); }

void AloudWillBe(const char* msgid)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendPause();
  phrase.appendMessage(msgid);
  phrase.flush(eSoundProfileNarrator);
}

void AloudPlay(bool flag)
{
  // Without the flag the scheme test here is skipped, and SayMessageOrSignal alone settles between
  // word and signal.
  if (!flag) {
    SayMessageOrSignal("MSGID_PLAY", kBreakable);
    return;
  }
  say_by_scheme("MSGID_PLAY", eSignalPlay);
}

int AloudStop(bool flag)
{
  if (!flag) {
    SayMessageOrSignal("MSGID_STOP", kBreakable);
    return 0;
  }
  say_by_scheme("MSGID_STOP", eSignalStop);
  return 0;
}

void AloudInternalError(int code)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_INTERNAL_F");
  phrase.appendMessage("MSGID_ERROR");
  // Gender 1 asks for the feminine form of the number, while the book format report below uses the
  // masculine 0.
  phrase.appendNumber(code, 1);
  phrase.flush(eSoundProfileNarrator);
  // Code 3 is an expected failure; any other is traced as an unexpected state.
  SDLOG_ASSERT(code == 3);
}

void AloudBadBookFormat(int code, int detail)
{
  // No result is tested between these steps, so breaking off the words still leaves the code, the
  // wait and the detail to come. With code 5 and detail 0 the caller gets the words, "5" and a
  // silent second before the return.
  SayMessageOrSignal("MSGID_BAD_BOOK_FORMAT", kBreakable);
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(code, 0);
  phrase.flush(eSoundProfileNarrator);
  Sleep(1000);
  if (detail != 0) AloudNumber(detail, 0);
}

int AloudHttpError(unsigned status)
{
  switch (status) {
    case 403:
      // "Доступ запрещён"
      SayTextCp1251("\xc4\xee\xf1\xf2\xf3\xef \xe7\xe0\xef\xf0\xe5\xf9\xb8\xed");
      break;
    case 404:
      SayMessageOrSignal("MSGID_PAGE_NOT_FOUND", kBreakable);
      break;
    case 500:
      SayMessageOrSignal("MSGID_INTERNAL_SERVER_ERROR", kBreakable);
      break;
    // Any other status, such as 502, is read out by number. The formatted string is a temporary
    // that lives until the whole call has finished, so the pointer from c_str() stays valid while
    // SayTextCp1251 runs.
    default:
      // "Ошибка сервера номер %u"
      SayTextCp1251(string_printf("\xce\xf8\xe8\xe1\xea\xe0 \xf1\xe5\xf0\xe2\xe5\xf0\xe0 \xed\xee\xec\xe5\xf0 %u", status)
                        .c_str());
      break;
  }
  return 0;
}

int AloudFileName(const std::string& name, int)
{
  // Logged before the empty test, so a call with an empty name leaves a trace too.
  sdlog_message("Aloud file name: '%s'", name.c_str());
  // Gives the same value as a report heard to the end, so a caller that stops on 0 carries on.
  if (name.empty()) return 1;
  cComplexPhrase word(ePhraseKeyStandard);
  word.appendMessage("MSGID_FILE");
  // "File" is flushed as a phrase of its own so that a break during it skips the name altogether.
  if (word.flush(eSoundProfileNarrator) == 0) return 0;
  cComplexPhrase text(ePhraseKeyStandard);
  text.appendFileName(name.c_str());
  return text.flush(eSoundProfileNarrator);
}
