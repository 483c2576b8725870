// The text-document reader's navigation levels and its steps through a converted document: by
// sentence, paragraph, page and percent, and moves to a character offset that keep the
// document's identity on the new location.
#include "books/docdb/cBookDocDb.h"

#include "app/log/sdlog.h"
#include "books/base/listators.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "sound/docread/cSynthFileDb.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <algorithm>
#include <cstdint>

namespace {

enum eDocAnnouncement : int {
  eAnnFirstSentence = 9,
  eAnnFirstParagraph = 10,
  eAnnFirstPage = 13,
  eAnnPrevSentence = 21,
  eAnnPrevParagraph = 22,
  eAnnNextSentence = 33,
  eAnnNextParagraph = 34,
  eAnnLastSentence = 45,
  eAnnLastParagraph = 46,
  eAnnLastPage = 49,
};

constexpr int kSpeak = eAnnounceSpeak;
constexpr int kError = eAnnounceSignalError;

// Percent steps make no sense in a text this short, and their sizes grow with the text.
constexpr int32_t kShortestForPercent = 8000;
constexpr int32_t kFivePercentBelow = 40000;
constexpr int32_t kTwoPercentBelow = 80000;

// Only opening and the page queries are asked of this navigator: the build stamp is not read.
constexpr uint32_t kNoFirmwareBuild = 0;

void sayErrorMessage()
{
  if (!IsReplacedBySignal("MSGID_ERROR")) say_plain("MSGID_ERROR", ePhraseKeyUnbreakable);
}

void sayInOwnPhrase(const char* msgid)
{
  if (!IsReplacedBySignal(msgid)) say_plain(msgid, ePhraseKeyStandard);
}

}  // namespace

void cBookDocDb::changePassBy(int direction)
{
  const bool forward = direction > 0;
  if (nofiles_) {
    pass_by_ = ePassByMedia;
  } else if (nav_mode_) {
    // Without playback only the medium, folder, document and bookmark levels mean anything.
    if (forward)
      pass_by_ = pass_by_ == ePassByMedia     ? ePassByFolders
                 : pass_by_ == ePassByFolders ? ePassByFiles
                                              : ePassByBookmarks;
    else
      pass_by_ = pass_by_ == ePassByFiles       ? ePassByFolders
                 : pass_by_ == ePassByBookmarks ? ePassByFiles
                                                : ePassByMedia;
  } else {
    pass_by_ = std::clamp(pass_by_ + (forward ? 1 : -1), static_cast<int>(ePassByMedia),
                          static_cast<int>(ePassByPhonetic));
  }
  sayPassBy();
}

bool cBookDocDb::stepByPassBy(bool forward)
{
  if (pass_by_ != ePassByBookmarks) bookmark_recent_ = false;
  if (pass_by_ < ePassByMedia || pass_by_ > ePassByPhonetic) {
    BeepSignal(eSignalError);
    SDLOG_ASSERT(0);
    return false;
  }
  switch (pass_by_) {
    case ePassByMedia: return changeMedia(forward ? 1 : 0);
    case ePassByFolders: return go_next_folder(forward ? 1 : -1, 0) >= 0;
    case ePassByFiles:
      if (goNextFragment(forward ? 1 : 0, true, false, false, false) == 0 && nofiles_) sayNoBooks();
      return true;
    case ePassByLoudRewind: {
      const int stepped = stepSentence(forward, true);
      if (stepped != 0) return stepped > 0;
      const std::string before = currentLocation()->path_;
      if (goNextFragment(forward ? 1 : 0, false, true, false, true) == 0) return false;
      // Backwards the rewind goes on from the previous document's last sentence; forwards the
      // next document is read from its start, and at the medium's edge the place stays.
      if (!forward && currentLocation()->path_ != before) currentLocation()->offset_ = cSynthFileDb::kLastSentence;
      startLoudRewind(forward);
      return true;
    }
    // A step that found nothing to do keeps the mode; only a database error ends it. A
    // document not yet converted (a key came before its first reading) has nothing to step in.
    case ePassByPages: return stepPage(forward) >= 0;
    case ePassByBookmarks:
      if (goBookmark(forward ? 1 : 0, 0, true) != 0) openBookmarkWindow();
      return true;
    case ePassByPercent: return stepPercent(forward) >= 0;
    case ePassBySentences: return stepSentence(forward, false) >= 0;
    case ePassByParagraphs: return stepParagraph(forward) >= 0;
    default: return stepByOtherPassBy(forward ? 1 : -1, pass_by_) == 1;
  }
}

int cBookDocDb::stepSentence(bool forward, bool quiet)
{
  const std::string converted = currentConvertedPath();
  if (converted.empty()) return 0;
  int32_t found = 0;
  bool hasMore = false;
  cSynthFileDb document;
  const int moved = document.findSentence(converted, currentLocation()->offset_, forward, found, hasMore);
  if (moved == 0) {
    if (quiet) return 0;
    announce(forward ? eAnnLastSentence : eAnnFirstSentence, kSpeak, kSpeak, kError, kError);
    return 1;
  }
  if (moved != 1) return -1;
  if (forward)
    announce(eAnnNextSentence, kSpeak, kSpeak, eAnnounceSignalNext, 0);
  else
    announce(eAnnPrevSentence, kSpeak, kSpeak, eAnnounceSignalPrevious, 0);
  goToOffset(found, true);
  return 1;
}

int cBookDocDb::stepParagraph(bool forward)
{
  const std::string converted = currentConvertedPath();
  if (converted.empty()) return 0;
  int32_t found = 0;
  cSynthFileDb document;
  const int moved = document.findParagraph(converted, currentLocation()->offset_, forward, found);
  if (moved == 0) {
    announce(forward ? eAnnLastParagraph : eAnnFirstParagraph, kSpeak, kSpeak, kError, kError);
    return 1;
  }
  if (moved != 1) return -1;
  if (forward)
    announce(eAnnNextParagraph, kSpeak, kSpeak, eAnnounceSignalNext, 0);
  else
    announce(eAnnPrevParagraph, kSpeak, kSpeak, eAnnounceSignalPrevious, 0);
  goToOffset(found, true);
  return 1;
}

int cBookDocDb::stepPage(bool forward)
{
  const std::string converted = currentConvertedPath();
  if (!converted.empty()) {
    int32_t page = 0;
    int32_t pageOffset = 0;
    int32_t pageCount = 0;
    int found = 0;
    {
      // Closed again at once: the lister below waits for the key while the file stays free.
      cDocDbNavigator navigator(kNoFirmwareBuild);
      if (!navigator.open(converted)) return -1;
      found = navigator.database()->pageOfOffset(currentLocation()->offset_, page, pageOffset, pageCount);
    }
    if (found < 0) return -1;
    if (found >= 1) {
      unsigned target = 0;
      bool moved = false;
      const int outcome = listator_number(this, "MSGID_PAGE", static_cast<unsigned>(pageCount), page, &target,
                                          forward ? 1 : -1, &moved);
      if (outcome == 0) announce(eAnnFirstPage, kSpeak, kSpeak, kError, kError);
      if (outcome == 1) announce(eAnnLastPage, kSpeak, kSpeak, kError, kError);
      int32_t targetOffset = 0;
      cSynthFileDb document;
      if (document.queryPage(converted, static_cast<int32_t>(target), targetOffset, pageCount) != 1) return 0;
      goToOffset(targetOffset, true);
      return 1;
    }
  }
  // No identity yet, or a document without pages: there is no page to go to either way.
  announce(forward ? eAnnLastPage : eAnnFirstPage, kSpeak, kSpeak, kError, kError);
  return 1;
}

int cBookDocDb::stepPercent(bool forward)
{
  const std::string converted = currentConvertedPath();
  if (converted.empty()) return 0;
  int32_t length = 0;
  {
    cDocDbNavigator navigator(kNoFirmwareBuild);
    if (!navigator.open(converted) || navigator.seekLast(length) != 1) return -1;
  }
  if (length < 1) return length;
  if (length < kShortestForPercent) {
    SayMessageOrSignal("MSGID_CANNOTGO_PERCENT_TOO_SMALL", true);
    return 1;
  }
  // A start offset still to be resolved (near the end) must not count as a huge position.
  const int64_t offset = std::clamp<int64_t>(currentLocation()->offset_, 0, length);
  int64_t percent = offset * 100 / length;
  if (offset * 100 % length >= 50) ++percent;
  const int step = length < kFivePercentBelow ? 5 : length < kTwoPercentBelow ? 2 : 1;
  unsigned reached = 0;
  listator_percent(static_cast<unsigned>(percent), &reached, forward ? 1 : -1, step);
  goToOffset(static_cast<int>(static_cast<int64_t>(length) * reached / 100), true);
  return 1;
}

int cBookDocDb::goToPage(int page)
{
  const std::string converted = currentConvertedPath();
  cDocDbNavigator navigator(kNoFirmwareBuild);
  if (converted.empty() || !navigator.open(converted)) {
    sayErrorMessage();
    return -1;
  }
  int32_t pageOffset = 0;
  int32_t pageCount = 0;
  const int found = navigator.database()->offsetOfPage(page, pageOffset, pageCount);
  navigator.releaseDatabase();
  if (found < 0) {
    sayErrorMessage();
  } else if (found == 0) {
    sayInOwnPhrase("MSGID_PAGE_NOT_FOUND");
    sayInOwnPhrase("MSGID_PAGES_TOTAL");
    AloudNumber(pageCount, 0);
  } else {
    goToOffset(pageOffset, true);
  }
  return found;
}

void cBookDocDb::goToOffset(int offset, bool push)
{
  const cStackElementMp3Doc before = *currentLocation();
  setLocation(nullptr, nullptr, offset, push);
  if (push) copyDocumentFields(before);
}

void cBookDocDb::copyDocumentFields(const cStackElementMp3Doc& from)
{
  cStackElementMp3Doc* location = currentLocation();
  location->guid_ = from.guid_;
  location->encoding_ = from.encoding_;
  location->converted_size_ = from.converted_size_;
  location->fragment_ = from.fragment_;
}
