// What the DAISY reader says about where it is: author and title, the time within the book.
#include "books/daisy/cBookDaisy.h"

#include "app/text/speakable_cp1251.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/play_context.h"

namespace {

constexpr int kNarrator = 2;

}  // namespace

int cBookDaisy::sayPositionInfo(int level)
{
  // Level 3 returns 1 in silence, before the play context is changed.
  if (level == 3) return 1;
  cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  cComplexPhrase phrase(0);
  if (level >= 4) {
    int position = 0;
    int total = 0;
    // Without a current record there is no time to give, and the phrase is flushed empty.
    if (getAbsolutePlaypos(&position, &total))
      AppendPositionAndTotalTime(phrase, static_cast<unsigned>(position), static_cast<unsigned>(total));
    return phrase.flush(kNarrator);
  }
  // An empty speakable name drops its label too, so level 2 never says a label with nothing after
  // it.
  const std::string author = speakable_name_cp1251(_daisyHeader.author);
  if (!author.empty()) {
    if (level == 2) phrase.appendMessage("MSGID_AUTHOR");
    phrase.appendText1251(author.c_str());
  }
  const std::string title = speakable_name_cp1251(_daisyHeader.title);
  if (!title.empty()) {
    if (level == 2) phrase.appendMessage("MSGID_NAME");
    phrase.appendText1251(title.c_str());
  }
  return phrase.flush(kNarrator);
}

// Speaks the place within the whole book as position and total time, not a file name; with no
// current record it returns 1 in silence.
int cBookDaisy::sayCurrentFileName()
{
  int position = 0;
  int total = 0;
  if (!getAbsolutePlaypos(&position, &total)) return 1;
  cComplexPhrase phrase(0);
  AppendPositionAndTotalTime(phrase, static_cast<unsigned>(position), static_cast<unsigned>(total));
  return phrase.flush(kNarrator);
}

// Appends to the caller's phrase and leaves the flush to the caller. Unlike in sayPositionInfo, a
// missing author or title is replaced by a message, so both parts are present.
cComplexPhrase& cBookDaisy::appendTitleAndAuthor(cComplexPhrase& out)
{
  const std::string author = speakable_name_cp1251(_daisyHeader.author);
  if (!author.empty())
    out.appendText1251(author.c_str());
  else
    out.appendMessage("MSGID_NO_AUTHOR");
  out.appendPause();
  const std::string title = speakable_name_cp1251(_daisyHeader.title);
  if (!title.empty())
    out.appendText1251(title.c_str());
  else
    out.appendMessage("MSGID_NO_TITLE");
  return out;
}
