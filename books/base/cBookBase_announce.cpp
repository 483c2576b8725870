// Pending announcements: every navigation step records what it would say, and one flush
// speaks them as a single phrase in a fixed order, whatever order the steps came in.
#include "books/base/cBookBase.h"

#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"


namespace {

// ePauseAlways adds its pause even when the kind itself is silent. It closes a pair whose first
// part has eNoPause: kind 59 says the file word, 60 the file name, and a pause follows whether or
// not the name was said.
enum ePauseRule { ePauseWhenSaid, eNoPause, ePauseAlways };

// One place in the speaking order. A kind without a slot can be recorded, but the flush drops it
// without speech or signal.
struct sAnnounceSlot {
  int kind;
  ePauseRule pause;
};

// The speaking order of the kinds and the pause that follows each.
constexpr sAnnounceSlot kOrder[] = {
    {0, ePauseWhenSaid},  {1, ePauseWhenSaid},  {2, ePauseWhenSaid},  {3, ePauseWhenSaid},
    {4, ePauseWhenSaid},  {72, eNoPause},       {73, ePauseWhenSaid}, {74, ePauseWhenSaid},
    {5, ePauseWhenSaid},  {6, ePauseWhenSaid},  {7, ePauseWhenSaid},  {8, ePauseWhenSaid},
    {9, ePauseWhenSaid},  {10, ePauseWhenSaid}, {11, ePauseWhenSaid}, {12, ePauseWhenSaid},
    {13, ePauseWhenSaid}, {14, ePauseWhenSaid}, {15, ePauseWhenSaid}, {16, ePauseWhenSaid},
    {17, ePauseWhenSaid}, {18, ePauseWhenSaid}, {19, ePauseWhenSaid}, {20, ePauseWhenSaid},
    {21, ePauseWhenSaid}, {22, ePauseWhenSaid}, {23, ePauseWhenSaid}, {24, ePauseWhenSaid},
    {25, ePauseWhenSaid}, {26, ePauseWhenSaid}, {27, ePauseWhenSaid}, {28, ePauseWhenSaid},
    {29, ePauseWhenSaid}, {30, ePauseWhenSaid}, {31, ePauseWhenSaid}, {32, ePauseWhenSaid},
    {33, ePauseWhenSaid}, {34, ePauseWhenSaid}, {35, ePauseWhenSaid}, {36, ePauseWhenSaid},
    {37, ePauseWhenSaid}, {38, ePauseWhenSaid}, {39, ePauseWhenSaid}, {40, ePauseWhenSaid},
    {69, ePauseWhenSaid}, {70, ePauseWhenSaid}, {71, ePauseWhenSaid}, {41, ePauseWhenSaid},
    {42, ePauseWhenSaid}, {43, ePauseWhenSaid}, {44, ePauseWhenSaid}, {45, ePauseWhenSaid},
    {46, ePauseWhenSaid}, {47, ePauseWhenSaid}, {48, ePauseWhenSaid}, {49, ePauseWhenSaid},
    {50, ePauseWhenSaid}, {51, eNoPause},       {52, ePauseAlways},   {53, ePauseWhenSaid},
    {54, ePauseAlways},   {55, ePauseWhenSaid}, {57, ePauseWhenSaid}, {58, ePauseWhenSaid},
    {59, eNoPause},       {60, ePauseAlways},   {56, eNoPause},       {61, ePauseWhenSaid},
    {62, ePauseWhenSaid}, {63, ePauseWhenSaid}, {65, ePauseWhenSaid}, {68, eNoPause},
    {67, ePauseAlways},   {75, eNoPause},       {76, eNoPause},
};

// The words of each kind that is a message alone, by kind; null for the kinds with values and
// for 64 and 66, which are never spoken.
constexpr const char* kKindMessages[] = {
    "MSGID_FRAGMENT_START", "MSGID_DOCUMENT_START", "MSGID_BOOK_START",
    "MSGID_FIRST_FOLDER", "MSGID_FIRST_BOOK", "MSGID_FIRST_FILE", "MSGID_FIRST_PHRASE", "MSGID_FIRST_HEADING",
    "MSGID_FIRST_GROUP", "MSGID_FIRST_SENTENCE", "MSGID_FIRST_PARAGRAPH", "MSGID_FIRST_WORD", "MSGID_FIRST_CHAR",
    "MSGID_FIRST_PAGE", "MSGID_FIRST_BOOKMARK",
    "MSGID_PREV_FOLDER", "MSGID_PREV_BOOK", "MSGID_PREV_FILE", "MSGID_PREV_PHRASE", "MSGID_PREV_HEADING",
    "MSGID_PREV_GROUP", "MSGID_PREV_SENTENCE", "MSGID_PREV_PARAGRAPH", "MSGID_PREV_WORD", "MSGID_PREV_CHAR",
    "MSGID_PREV_PAGE", "MSGID_PREV_BOOKMARK",
    "MSGID_NEXT_FOLDER", "MSGID_NEXT_BOOK", "MSGID_NEXT_FILE", "MSGID_NEXT_PHRASE", "MSGID_NEXT_HEADING",
    "MSGID_NEXT_GROUP", "MSGID_NEXT_SENTENCE", "MSGID_NEXT_PARAGRAPH", "MSGID_NEXT_WORD", "MSGID_NEXT_CHAR",
    "MSGID_NEXT_PAGE", "MSGID_NEXT_BOOKMARK",
    "MSGID_LAST_FOLDER", "MSGID_LAST_BOOK", "MSGID_LAST_FILE", "MSGID_LAST_PHRASE", "MSGID_LAST_HEADING",
    "MSGID_LAST_GROUP", "MSGID_LAST_SENTENCE", "MSGID_LAST_PARAGRAPH", "MSGID_LAST_WORD", "MSGID_LAST_CHAR",
    "MSGID_LAST_PAGE", "MSGID_LAST_BOOKMARK",
    "MSGID_BOOK", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "MSGID_FILE", nullptr,
    "MSGID_BOOKMARKS_NF", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "MSGID_1ST_FRAGMENT_OF_1ST_BOOK", "MSGID_LAST_FRAGMENT", "MSGID_BEGIN_OF_1ST_BOOK", "MSGID_END_OF_LAST_BOOK",
    "MSGID_FILE_BEGIN", "MSGID_1ST_FILE_OF_FOLDER", "MSGID_1ST_FILE_OF_1ST_FOLDER", "MSGID_DB_ERROR",
    "MSGID_ERROR",
};
// The table is indexed by kind, so kinds 0 to 76 need one entry each in number order, although
// kOrder speaks them in another. The check catches a missing or extra entry, but not two that
// changed places.
static_assert(sizeof kKindMessages / sizeof kKindMessages[0] == 77);

// An empty name stands for the root folder.
void appendNameOrRoot(cComplexPhrase& phrase, const std::string& name1251)
{
  if (name1251.empty())
    phrase.appendMessage("MSGID_ROOT_FOLDER");
  else
    phrase.appendText1251(name1251.c_str());
}

}  // namespace

// The scheme is read here, not at the flush, so a later change of scheme leaves pending actions as
// they are. With actions 5, 5, 1, 0 and scheme 2, the kind gets action 1, a signal. Storing
// eAnnounceNothing has a use too: it silences an earlier action of the same kind.
void cBookBase::announce(int kind, int action0, int action1, int action2, int action3)
{
  const int actions[] = {action0, action1, action2, action3};
  const int scheme = g_aloud_scheme.load();
  announcements_[kind] = scheme >= 0 && scheme <= 3 ? actions[scheme] : eAnnounceNothing;
}

bool cBookBase::takeAnnouncement(int kind)
{
  const auto found = announcements_.find(kind);
  if (found == announcements_.end()) return false;
  const int action = found->second;
  // Removed before the action is performed, so one record gives at most one signal or one spoken
  // text.
  announcements_.erase(found);
  switch (action) {
    // Signals are asked for right here, while flushAnnouncements is still collecting its phrase,
    // and so ahead of the words.
    case eAnnounceSignalNext: BeepSignal(eSignalNext); return false;
    case eAnnounceSignalPrevious: BeepSignal(eSignalPrevious); return false;
    case eAnnounceSignalPlay: BeepSignal(eSignalPlay); return false;
    case eAnnounceSignalError: BeepSignal(eSignalError); return false;
    case eAnnounceSpeak: return true;
    default: return false;
  }
}

// Walks kOrder rather than the map, which would give the kinds in number order. Signals go out on
// the way, while the words gather in one phrase that is spoken at the end. performCommand calls
// this after a command that lets the run go on, so the steps of one command are reported together.
void cBookBase::flushAnnouncements()
{
  int number = 0;
  std::string name;
  std::string fileName;
  // Asked for once, before the loop, so all kinds share one number, name and file name. A reader
  // that does not override the call leaves 0 and empty texts.
  getAnnouncementTexts(number, name, fileName);

  cComplexPhrase phrase(ePhraseKeyStandard);
  for (const sAnnounceSlot& slot : kOrder) {
    // False covers a kind that is not pending as well as one answered by a signal or by nothing;
    // none of these adds words.
    const bool said = takeAnnouncement(slot.kind);
    if (said) {
      switch (slot.kind) {
        // The word before the number is kind 51, which has no pause, so the two run together.
        case 52: phrase.appendNumber(currentBookNumber(), 0); break;
        case 53:
          phrase.appendMessage("MSGID_FRAGMENT");
          phrase.appendNumber(currentFragmentNumber(), 0);
          break;
        case 54:
          phrase.appendMessage("MSGID_PAGE");
          phrase.appendNumber(number, 0);
          break;
        // Both speak the same name; 56 comes later in kOrder, after the file name of 60, and has
        // no pause.
        case 55:
        case 56: phrase.appendText1251(name.c_str()); break;
        case 57:
          if (name.empty()) {
            phrase.appendMessage("MSGID_ROOT_FOLDER");
          } else {
            phrase.appendMessage("MSGID_FOLDER");
            phrase.appendText1251(name.c_str());
          }
          break;
        // Unlike 57, the name is said without the folder word in front.
        case 58: appendNameOrRoot(phrase, name); break;
        case 60: phrase.appendText1251(fileName.c_str()); break;
        case 62:
          phrase.appendMessage("MSGID_BOOKMARK_GO");
          appendBookmarkText(phrase, true);
          break;
        case 63:
          phrase.appendMessage("MSGID_BOOKMARK");
          appendBookmarkText(phrase, false);
          break;
        case 65: appendTitleAndAuthor(phrase); break;
        case 67: appendBookState(phrase); break;
        // Reached only by kinds with a message in the table: each slot of kOrder whose entry is
        // null has its own case above. A new kind with values needs a case too, or a null would be
        // passed here.
        default: phrase.appendMessage(kKindMessages[slot.kind]); break;
      }
    }
    // Slots 52, 54, 60 and 67 add their pause on every flush, pending or not.
    if (slot.pause == ePauseAlways || (said && slot.pause == ePauseWhenSaid)) phrase.appendPause();
  }
  phrase.flush(eSoundProfileNarrator);
  // Kinds that are never spoken (64, 66) go with the rest.
  announcements_.clear();
}

cComplexPhrase& AppendPositionAndTotalTime(cComplexPhrase& phrase, unsigned posMs, unsigned totalMs)
{
  constexpr int kLeaveOutZeroHoursAndMinutes = 6;
  // The division drops the part second: 59999 ms is given as 59 seconds.
  phrase.appendDuration(posMs / 1000, kLeaveOutZeroHoursAndMinutes);
  phrase.appendMessage("MSGID_COMMON_TIME");
  // Compared in milliseconds, because after the division the marker would pass for a length of
  // 4294967 seconds.
  if (totalMs == 0xFFFFFFFFu)
    phrase.appendMessage("MSGID_UNKNOWN_NEUTRAL");
  else
    phrase.appendDuration(totalMs / 1000, kLeaveOutZeroHoursAndMinutes);
  return phrase;
}

int SayPositionAndTotalTime(unsigned posMs, unsigned totalMs)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  AppendPositionAndTotalTime(phrase, posMs, totalMs);
  return phrase.flush(eSoundProfileNarrator);
}
