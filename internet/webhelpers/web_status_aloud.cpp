/*
 * Turns a failed request into speech: a non-zero status is announced as a number, while status 0
 * leads to an error phrase instead.
 */
#include "internet/webhelpers/web_status_aloud.h"

#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"

void AloudServerStatus(long status)
{
  SayMessageOrSignal("MSGID_SERVER_ERROR", true);
  AloudNumber(static_cast<int>(status), 0);
  Sleep(1000);
}

void AloudWebFailure(long status)
{
  if (status != 0)
    AloudServerStatus(status);
  else
    AloudError();
}

void AloudWebFileFailure(long status, CURLcode result)
{
  if (status == 499) {
    AloudCancelled();
    return;
  }
  if (status != 0) {
    AloudServerStatus(status);
    return;
  }
  cComplexPhrase phrase(0);
  // With status 0 and CURLE_OK there is no transfer error to name, so it is spoken as a receive
  // error.
  phrase.appendCurlError(result == CURLE_OK ? CURLE_RECV_ERROR : result);
  phrase.appendPause();
  phrase.appendMessage("MSGID_TRY_AGAIN");
  phrase.flush(eSoundProfileNarrator);
}
