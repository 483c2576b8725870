// The talking-book reader's navigation levels (pass-by) and the short spoken reports of where
// it stands: the book and fragment numbers.
#include "books/book/cBookBook.h"

#include "app/settings/cSettingsRuntime.h"
#include "books/base/loud_rewind.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/sound_types.h"

#include <algorithm>

namespace {

constexpr int kLowestLevel = eBookPassByMedia;
constexpr int kHighestLevel = eBookPassByProgressive;

// The words of each level; level 2 has its own way of being said.
constexpr const char* kLevelMessages[] = {
    "MSGID_CHOOSE_CARD", "MSGID_PASS_BY_LISTS",     "MSGID_PASS_BY_BOOKS",     "MSGID_PASS_BY_FRAGMENTS",
    "MSGID_LOUDREWIND",  "MSGID_PASS_BY_BOOKMARKS", "MSGID_PROGRESSIVEREWIND",
};

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

int stepLevel(int level, int direction) { return std::clamp(level + direction, kLowestLevel, kHighestLevel); }

}  // namespace

int cBookBook::loadPassBy()
{
  hide_loud_rewind_ = settings().getInt("hide_loud_rewind", 0) > 0;
  const int stored = std::clamp(settings().getInt("book_pass_by", eBookPassByBooks), kLowestLevel, kHighestLevel);
  pass_by_ = stored == eBookPassByLoudRewind && hide_loud_rewind_ ? eBookPassByBookmarks : stored;
  return stored;
}

int cBookBook::restorePassBy() { return loadPassBy(); }

void cBookBook::savePassBy()
{
  // Simplified control always starts at its own level; the user's choice is not kept.
  if (g_simplified_control != 0) return;
  settings().setInt("book_pass_by", pass_by_, false);
}

void cBookBook::resetPassBy() { pass_by_ = eBookPassByMedia; }

void cBookBook::changePassBy(int direction)
{
  if (nofiles_) {
    pass_by_ = eBookPassByMedia;
    sayPassBy();
    return;
  }
  const int step = direction < 0 ? -1 : 1;
  const bool offlineBooks = isInternetBook();
  int level = stepLevel(pass_by_, step);
  // Lists exist only on the offline-books medium.
  if (level == eBookPassByLists && !offlineBooks) level = stepLevel(level, step);
  if (level == eBookPassByLoudRewind && (nav_mode_ || hide_loud_rewind_)) level = stepLevel(level, step);
  if (level == eBookPassByProgressive && nav_mode_) level = eBookPassByBookmarks;
  pass_by_ = level;
  sayPassBy();
  if (pass_by_ == eBookPassByLists && offlineBooks) sayInternetListName(location()->list_kind_);
}

void cBookBook::sayPassBy()
{
  if (pass_by_ >= kLowestLevel && pass_by_ <= kHighestLevel && pass_by_ != eBookPassByBooks) {
    SayMessageOrSignal(kLevelMessages[pass_by_], true);
    return;
  }
  if (!IsReplacedBySignal("MSGID_PASS_BY_BOOKS")) say_plain("MSGID_PASS_BY_BOOKS", ePhraseKeyStandard);
}

int cBookBook::sayCurrentItem(int detail)
{
  if (nofiles_) return 1;
  SoundChannelPushContext(g_playCtxPrompts, __FILE__, __LINE__, nullptr);
  int result = 1;
  switch (detail) {
    case 1: result = sayPositionInfo(2); break;
    case 2:
      result = sayBookAndFragment(false);
      if (result != 0) result = sayTitleAndAuthor();
      break;
    default:
      // While a loud rewind runs the book cannot change; its number would only delay the fragment.
      if (pass_by_ == eBookPassByFragments || nav_mode_) result = sayBookAndFragment(g_loudRewindStep != 0);
      break;
  }
  SoundChannelPopContext(__FILE__, __LINE__);
  return result;
}

cComplexPhrase& cBookBook::appendBookAndFragment(cComplexPhrase& phrase, bool fragmentOnly)
{
  if (!fragmentOnly) {
    phrase.appendMessage("MSGID_BOOK");
    phrase.appendNumber(currentBookNumber(), 0);
  }
  phrase.appendMessage("MSGID_FRAGMENT");
  phrase.appendNumber(currentFragmentNumber(), 0);
  return phrase;
}

int cBookBook::sayBookAndFragment(bool fragmentOnly)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  appendBookAndFragment(phrase, fragmentOnly);
  return phrase.flush(eSoundProfileNarrator);
}
