// What the DAISY reader says about where it is: author and title, the time within the book.
#include "books/daisy/cBookDaisy.h"

#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/play_context.h"

namespace {

constexpr int kNarrator = 2;

}  // namespace

int cBookDaisy::sayPositionInfo(int level)
{
  if (level == 3) return 1;
  cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  cComplexPhrase phrase(0);
  if (level >= 4) {
    int position = 0;
    int total = 0;
    if (getAbsolutePlaypos(&position, &total))
      AppendPositionAndTotalTime(phrase, static_cast<unsigned>(position), static_cast<unsigned>(total));
    return phrase.flush(kNarrator);
  }
  if (_daisyHeader.author[0] != '\0') {
    if (level == 2) phrase.appendMessage("MSGID_AUTHOR");
    phrase.appendText(_daisyHeader.author);
  }
  if (_daisyHeader.title[0] != '\0') {
    if (level == 2) phrase.appendMessage("MSGID_NAME");
    phrase.appendText(_daisyHeader.title);
  }
  return phrase.flush(kNarrator);
}

int cBookDaisy::sayCurrentFileName()
{
  int position = 0;
  int total = 0;
  if (!getAbsolutePlaypos(&position, &total)) return 1;
  cComplexPhrase phrase(0);
  AppendPositionAndTotalTime(phrase, static_cast<unsigned>(position), static_cast<unsigned>(total));
  return phrase.flush(kNarrator);
}

cComplexPhrase& cBookDaisy::appendTitleAndAuthor(cComplexPhrase& out)
{
  if (_daisyHeader.author[0] != '\0')
    out.appendText(_daisyHeader.author);
  else
    out.appendMessage("MSGID_NO_AUTHOR");
  out.appendPause();
  if (_daisyHeader.title[0] != '\0')
    out.appendText(_daisyHeader.title);
  else
    out.appendMessage("MSGID_NO_TITLE");
  return out;
}
