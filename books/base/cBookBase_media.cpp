// The media of a book mode: the list rebuilt with the reader's kinds, the last medium of the
// previous run restored with its book, the change to a neighbouring medium and the spoken choice
// of a medium.
#include "books/base/cBookBase.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_timer.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "storage/media/cMedia.h"

#include <memory>

void cBookBase::enumerateMedia()
{
  cMedia::_enumMedias(isMediaTypeSupported(eMediaTypeExtCard), isMediaTypeSupported(eMediaTypeUsb),
                      isMediaTypeSupported(eMediaTypeCd), isMediaTypeSupported(eMediaTypeIntCard),
                      isMediaTypeSupported(eMediaTypeOfflineBooks));
}

cComplexPhrase& cBookBase::appendMediaWords(cComplexPhrase& phrase, const cMedia& media)
{
  phrase.appendMediaName(media.getType());
  if (media.getType() == eMediaTypeIntCard) phrase.appendRecFolderName(media.getRecFolderType());
  return phrase;
}

int cBookBase::selectLastMedia(cMedia& current)
{
  if (g_mediaList.empty()) {
    SayMessageOrSignal("MSGID_NO_MEDIAS", true);
    return 3;
  }
  const cMedia* chosen = nullptr;
  for (const cMedia& medium : g_mediaList) {
    if (medium.getType() == current.getType() && medium.getGuid() == current.getGuid()) {
      chosen = &medium;
      break;
    }
  }
  // A medium that is gone gives way to another of its type, else to the first of the list.
  for (const cMedia& medium : g_mediaList) {
    if (chosen) break;
    if (medium.getType() == current.getType()) chosen = &medium;
  }
  if (!chosen) chosen = &g_mediaList.front();
  current = *chosen;

  switch (loadBookForMedia(current)) {
    case 1: nofiles_ = false; return 0;
    case 2: nofiles_ = false; return 5;
    case 0: nofiles_ = true; return 4;
    default: nofiles_ = true; return 1;
  }
}

bool cBookBase::changeMedia(int direction)
{
  enumerateMedia();
  cMedia current_media = currentMedia();
  SDLOG_ASSERT(current_media.getType() != eMediaTypeUnknown);
  if (!current_media.selectNeighbour(direction)) {
    sdlog_error("%s: media NOT found.", "cBookBase::changeMedia");
    return false;
  }
  if (!nav_mode_ && !nofiles_) {
    saveBookAndVolumePosition(nullptr);
    saveMedia();
  }

  const std::unique_ptr<cBookBase> copy(clone(true));
  copy->currentMedia() = current_media;
  const int selected = copy->selectLastMedia(copy->currentMedia());
  cComplexPhrase phrase(ePhraseKeyStandard);
  // A book that opens only in navigation mode (a conversion cancelled) is still a book on the
  // medium: the reader moves there in navigation mode rather than calling the medium empty.
  const bool ready = selected == 0 || selected == 5;
  if (ready || selected == 4) {
    assign(*copy);
    appendMediaWords(phrase, currentMedia());
  }
  if (selected == 4) phrase.appendMessage(noBooksMessage());
  if (selected == 5) nav_mode_ = true;
  if (!ready) {
    nofiles_ = true;
    nav_mode_ = true;
  }
  phrase.flush(eSoundProfileNarrator);
  return true;
}

bool cBookBase::chooseMedia(cMedia& out, const cMedia* start, bool started)
{
  sdlog_message("%s: started %d", "cBookBase::chooseMedia", started ? 1 : 0);
  cMedia chosen = start ? *start : cMedia();
  // The first round runs as if a key had come, so that the starting medium is said at once.
  for (bool first = true;; first = false) {
    int key = eScanNone;
    if (!first) {
      key = kbd_get_key(0, true);
      if (key == eScanNone) {
        if (g_menu_timer.load() <= 0) return false;
        continue;
      }
    }
    enumerateMedia();
    if (first) {
      if (g_mediaList.empty()) {
        SayMessageOrSignal("MSGID_NO_MEDIAS", true);
        return false;
      }
      if (chosen.getType() == eMediaTypeUnknown) chosen = g_mediaList.front();
    }
    switch (key) {
      case eScanPlay: out = chosen; return true;
      case eScanStop:
      case eScanForceStop: return false;
      case eScanJoystickLeft: chosen.selectNeighbour(0); break;
      case eScanJoystickRight: chosen.selectNeighbour(1); break;
      default: break;
    }
    cComplexPhrase phrase(ePhraseKeyStandard);
    appendMediaWords(phrase, chosen).flush(eSoundProfileNarrator);
    MenuRestartTimer();
  }
}
