/*
 * Carries out the spoken and menu side that online search and result nodes have in common.
 * readSearchQuery gets the text by editor or recogniser, and searchUrl builds an address on top of
 * it. resultPlayGoesOn turns a play result into speech, a new position or the context menu, and
 * tells the caller's loop whether to continue. The functions keep no state between calls except
 * the equaliser item, which is built once.
 */
#include "online/youtube/search_query.h"

#include "app/editors/stredit.h"
#include "app/menus/menu_engine.h"
#include "app/menus/settings_params.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "internet/menu/VoiceMenuNode.h"
#include "internet/speech/speech_input.h"
#include "internet/webhelpers/web_strings.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"

namespace {

constexpr const char* kSearchHelp = "HLPID_INTERNET_MODE";
// The editor's buffer: 512 bytes of wide characters on the device, so 255 and the terminator.
constexpr size_t kQueryChars = 256;
constexpr int kVoiceQueryMs = 5000;

bool submenuPlay(int, void*)
{
  return true;
}

}  // namespace

std::string readSearchQuery(bool keyboard)
{
  std::wstring query;
  if (keyboard) {
    SayMessageOrSignal("MSGID_ENTER_SEARCH_TEXT", true);
    // Zeroed, so an editor that leaves the buffer untouched yields an empty query.
    wchar_t buffer[kQueryChars] = {};
    stredit(buffer, kQueryChars, eAlphabetCyrillic, false);
    query = buffer;
  } else {
    SayMessageOrSignal("MSGID_SAY_SEARCH_TEXT", true);
    query = VoiceToText(kVoiceQueryMs);
  }
  const std::string utf8 = iconv_wide_to_utf8(query);
  // Tested after the conversion, so text that converts to nothing stays unannounced too.
  if (utf8.empty()) return utf8;
  SayMessageOrSignal("MSGID_SEARCH", true);
  SayTextCp1251(speakable_text_cp1251(utf8).c_str());
  return utf8;
}

std::string searchUrl(const std::string& address, bool keyboard, const std::string& logTag)
{
  const std::string query = readSearchQuery(keyboard);
  // An empty string, not the bare address, lets the caller tell that there is nothing to request.
  if (query.empty()) return std::string();
  RetailMsgLog(logTag, "DEBUG", "input_text = " + iconv_utf8_to_cp1251(query));
  return address + "?q=" + curlEscapeString(query);
}

bool resultPlayGoesOn(int result, int& position, VoiceMenuNode* node)
{
  switch (result) {
    case ePlayStop:
    case ePlayFragmentCompleted:
      AloudStop(true);
      return false;
    case ePlayError:
      AloudError();
      return false;
    case ePlayBadFile:
      SayMessageOrSignal("MSGID_LINK_UNAVAILABLE", true);
      return false;
    case ePlayKeyGoBegin:
      position = 0;
      return true;
    case ePlayKeyMenu:
      node->contextMenu();
      return true;
    // Results not listed keep the loop going with `position` unchanged.
    default:
      return true;
  }
}

void saySearchHint(const std::string& title1251, bool keyboard)
{
  InetPlayer::say(InetPlayer::instance(), title1251);
  SayMessageOrSignal(keyboard ? "MSGID_TEXT_SEARCH_HINT" : "MSGID_VOICE_SEARCH_HINT", true);
}

MenuElement makeResultSaveItem(const char* msgid, MenuPlayFn save)
{
  return MenuElement(nullptr, eMenuAction, msgid, nullptr, 0, nullptr, nullptr, nullptr, nullptr, save, nullptr,
                     nullptr, kSearchHelp, 0);
}

void runResultContextMenu(MenuElement& saveItem, VoiceMenuNode* node)
{
  static MenuElement eqItem = eq_settings_element();
  // The null ends the list. The array and the menu live on this stack frame, which suffices
  // because EnterMenu returns only after the menu has closed.
  MenuElement* items[] = {&saveItem, &eqItem, nullptr};
  MenuElement menu(items, eMenuSubmenu, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, submenuPlay,
                   nullptr, nullptr, kSearchHelp, 0);
  EnterMenu(&menu, node, true, kSearchHelp, false);
}
