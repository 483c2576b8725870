// The recording editor's items of the player's context menu. A Play handler answers true to keep
// the menu open; the destructive actions close it once they ran, since the recording they stood
// on has changed or gone.
#include "books/player/recording_menu.h"

#include "app/menus/confirm.h"
#include "app/modes/book_reader.h"
#include "app/utils/filename_speech.h"
#include "books/player/cBookMp3.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cstring>
#include <string>

namespace {

constexpr bool kKeepOpen = true;
constexpr bool kClose = false;

cBookMp3* readerOf(void* object) { return dynamic_cast<cBookMp3*>(static_cast<cBookReader*>(object)); }

// The text after the last "/", else after the last ":".
std::string spokenFileName(const std::string& path)
{
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) cut = path.find_last_of(':');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The confirmation that follows "will be ..." and the position: Play or FuncPlay confirms.
bool confirmed()
{
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  return WaitConfirm() == 1;
}

// "Will be <action>", where the reader stands, and the confirmation.
bool confirmedAtPosition(cBookMp3& reader, const char* msgid)
{
  AloudWillBe(msgid);
  reader.sayPositionInfo(1);
  return confirmed();
}

bool exportOne(cBookMp3& reader)
{
  if (AskConfirmWillBe("MSGID_EXPORT_ONE") == 1) reader.exportOne();
  return kKeepOpen;
}

bool exportAll(cBookMp3& reader)
{
  if (AskConfirmWillBe("MSGID_EXPORT_ALL") == 1) reader.exportAll();
  return kKeepOpen;
}

bool deleteRecord(cBookMp3& reader)
{
  {
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_WILLBE");
    phrase.appendMessage("MSGID_DEL_RECORD");
    phrase.appendText1251(filename_to_speech_str(spokenFileName(reader.getFullPath())).c_str());
    phrase.flush(eSoundProfileNarrator);
  }
  if (!confirmed()) return kKeepOpen;
  reader.deleteRecord();
  return kClose;
}

bool deleteAllRecords(cBookMp3& reader)
{
  if (!confirmedAtPosition(reader, "MSGID_DEL_ALL_RECS")) return kKeepOpen;
  reader.deleteAllRecords();
  return kClose;
}

bool selectionBegin(cBookMp3& reader)
{
  reader.setSelectionBegin();
  return kKeepOpen;
}

bool selectionEnd(cBookMp3& reader)
{
  reader.setSelectionEnd();
  return kKeepOpen;
}

bool selectionCancel(cBookMp3& reader)
{
  // Without a selection the user hears that there is none, and then "done" all the same.
  if (reader.hasSelection()) reader.clearSelection();
  SayMessageOrSignal("MSGID_DONE", true);
  return kKeepOpen;
}

bool selectionDelete(cBookMp3& reader)
{
  if (!confirmedAtPosition(reader, "MSGID_REC_SEL_DEL")) return kKeepOpen;
  reader.deleteSelection();
  return kClose;
}

bool selectionReplace(cBookMp3& reader)
{
  if (reader.replaceSelection()) SayMessageOrSignal("MSGID_REC_SEL_REPLACED", true);
  return kKeepOpen;
}

bool extractRange(cBookMp3& reader)
{
  if (AskConfirmWillBe("MSGID_REC_EXTRACT_RANGE") == 1) reader.exportRange();
  return kKeepOpen;
}

bool recordAtEnd(cBookMp3& reader)
{
  if (reader.selectionRecordAtEnd()) SayMessageOrSignal("MSGID_REC_AT_END_DONE", true);
  return kKeepOpen;
}

bool insertRecording(cBookMp3& reader)
{
  if (reader.insertRecording()) SayMessageOrSignal("MSGID_REC_INSERTED", true);
  return kKeepOpen;
}

bool undoEdit(cBookMp3& reader)
{
  if (!reader.hasEditBackup()) {
    SayMessageOrSignal("MSGID_UNDO_IMPOSSIBLE", true);
    return kKeepOpen;
  }
  if (!confirmedAtPosition(reader, "MSGID_REC_EDIT_UNDO")) return kKeepOpen;
  if (reader.undoEdit()) SayMessageOrSignal("MSGID_UNDO_DONE", true);
  return kClose;
}

template <bool (*Action)(cBookMp3&)>
bool onPlay(int, void* object)
{
  cBookMp3* reader = readerOf(object);
  return reader == nullptr || Action(*reader);
}

MenuElement action(const char* msgid, MenuPlayFn play)
{
  return MenuElement(nullptr, eMenuAction, msgid, nullptr, 0, nullptr, nullptr, nullptr, nullptr, play, nullptr,
                     nullptr, nullptr, 0);
}

// The menus point at these elements, so they live until exit.
MenuElement g_items[] = {
    action("MSGID_EXPORT_ONE", onPlay<exportOne>),
    action("MSGID_EXPORT_ALL", onPlay<exportAll>),
    action("MSGID_DEL_RECORD", onPlay<deleteRecord>),
    action("MSGID_DEL_ALL_RECS", onPlay<deleteAllRecords>),
    action("MSGID_REC_SEL_BEGIN", onPlay<selectionBegin>),
    action("MSGID_REC_SEL_END", onPlay<selectionEnd>),
    action("MSGID_REC_SEL_CANCEL", onPlay<selectionCancel>),
    action("MSGID_REC_SEL_DEL", onPlay<selectionDelete>),
    action("MSGID_REC_SEL_REPLACE", onPlay<selectionReplace>),
    action("MSGID_REC_EXTRACT_RANGE", onPlay<extractRange>),
    action("MSGID_REC_AT_END", onPlay<recordAtEnd>),
    action("MSGID_REC_INSERT", onPlay<insertRecording>),
    action("MSGID_REC_EDIT_UNDO", onPlay<undoEdit>),
};

}  // namespace

MenuElement* recording_menu_item(const char* msgid)
{
  if (msgid == nullptr) return nullptr;
  for (MenuElement& item : g_items) {
    if (std::strcmp(item.m_msg_on_select, msgid) == 0) return &item;
  }
  return nullptr;
}
