// What the text-document reader says about where it stands: the document's name, its folder
// and medium, and how far into the text the reading position lies.
#include "books/docdb/cBookDocDb.h"

#include "app/keyboard/kbd.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/docread/cSynthFileDb.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/play_context.h"
#include "sound/speech/sound_types.h"
#include "storage/win32any/path_utils.h"

#include <cstdint>

int cBookDocDb::sayPositionInfo(int level)
{
  // A held joystick is a step in progress; its own announcements say where it went.
  const int held = kbd_held_key();
  if (held == eScanJoystickLeft || held == eScanJoystickRight) return 1;
  const cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  const cStackElementMp3Doc& location = *currentLocation();
  if (level < 2) return AloudFileName(spokenFileName(location), 1);

  cComplexPhrase phrase(ePhraseKeyStandard);
  if (level > 2) appendMediaWords(phrase, location.m_media);
  const std::string folder = path_parent(location.path_).empty() ? std::string() : spokenFolderName(location);
  if (folder.empty())
    phrase.appendMessage("MSGID_ROOT_FOLDER");
  else
    phrase.appendFileName(folder.c_str());
  const std::string converted = currentConvertedPath();
  // A start offset still to be resolved (negative) is no position to report.
  if (!converted.empty() && location.offset_ >= 0) {
    cSynthFileDb document;
    const int32_t last = document.getLastOffset(converted);
    if (last > 0) phrase.appendPercent(static_cast<uint64_t>(location.offset_), static_cast<uint64_t>(last));
  }
  return phrase.flush(eSoundProfileNarrator);
}

int cBookDocDb::sayCurrentItem(int)
{
  const cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
  if (pass_by_ == ePassByFolders) return sayFolderName();
  return AloudFileName(spokenFileName(*currentLocation()), 1);
}

int cBookDocDb::sayFolderName()
{
  const std::string folder =
      path_parent(currentLocation()->path_).empty() ? std::string() : spokenFolderName(*currentLocation());
  if (!folder.empty()) return AloudFileName(folder, 0);
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_ROOT_FOLDER");
  return phrase.flush(eSoundProfileNarrator);
}
