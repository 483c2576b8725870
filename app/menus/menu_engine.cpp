#include "app/menus/menu_engine.h"

#include "app/hooks/help_context.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/menu_timer.h"
#include "app/menus/reload_settings.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "storage/kvradb/db_stored.h"

namespace {

constexpr unsigned kKeyWaitMs = 1100;
constexpr int kAcceleratedFromStep = 6;

// The reason passed to m_onCancel: 1 Stop, a time-out or a failed action; 2 a player event.
constexpr int kCancelByStop = 1;
constexpr int kCancelByPlayerEvent = 2;

// Why the menu is being left through every level: set where a result of 0 begins, read by each
// level's m_onCancel on the way out. Menus run on the main thread only.
int g_leaveReason = kCancelByStop;

int leaveWith(int reason)
{
  g_leaveReason = reason;
  return 0;
}

void say(const char* msgid, bool breakable = true)
{
  if (msgid != nullptr) SayMessageOrSignal(msgid, breakable);
}

void errorSignal() { BeepSignal(eSignalError); }

int childCount(const MenuElement* element)
{
  int count = 0;
  if (element->m_children == nullptr) return 0;
  while (element->m_children[count] != nullptr) ++count;
  return count;
}

MenuElement* childAt(const MenuElement* element, int index)
{
  if (index < 0 || index >= childCount(element)) return nullptr;
  return element->m_children[index];
}

bool isParameter(const MenuElement* element)
{
  return element->m_type == eMenuList || element->m_type == eMenuNumeric;
}

// The keys that mean the same in the item loop and in a parameter change. The two help keys
// give the error signal while the help of their subsystem is not installed.
bool commonKey(int key, const char* helpId)
{
  switch (key) {
  case eScanSleep:
    AloudTimeAndStatus();
    return true;
  case eScanContextHelp: {
    const MenuHooks hooks = menu_hooks();
    if (hooks.playLoudHelp) hooks.playLoudHelp(helpId);
    else errorSignal();
    return true;
  }
  case eScanKbdHelp: {
    const MenuHooks hooks = menu_hooks();
    if (hooks.runKeyboardHelp) hooks.runKeyboardHelp();
    else errorSignal();
    return true;
  }
  default:
    return false;
  }
}

// Whether a parameter has what changing it needs; the subsystem that owns an item may not have
// filled in its callbacks yet.
bool parameterWired(const MenuElement* element)
{
  return element->m_onUp != nullptr || element->m_onDown != nullptr || element->m_onPressPlayButton != nullptr;
}

// An item that cannot be entered or run: the error signal and nothing else, so that an item
// of a subsystem not yet in the build never pretends to work.
int notWired(const MenuElement* element)
{
  sdlog_message("%s: item %s has no callbacks", "handle_right",
                element->m_msg_on_select != nullptr ? element->m_msg_on_select : "(none)");
  errorSignal();
  return 2;
}

unsigned addr(const void* pointer)
{
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// Calls a play callback with the engine's log lines; 2 on true, 0 on false.
int runPlay(MenuPlayFn play, int context, void* object, const char* who)
{
  sdlog_debug("EnterItem: invoke %s->m_onPressPlayButton(%s->m_context=0x%8.8x, object=0x%8.8x)",
              who, who, static_cast<unsigned>(context), addr(object));
  if (play(context, object)) return 2;
  sdlog_message("EnterItem: %s->m_onPressPlayButton(%s->m_context=0x%8.8x, object=0x%8.8x) failed",
                who, who, static_cast<unsigned>(context), addr(object));
  return leaveWith(kCancelByStop);
}

// Steps while the key stays held: one step per key event, the accelerated flag from the
// sixth step of one hold on when asked for.
void stepWhileHeld(MenuStepFn step, int context, void* object, int key)
{
  const bool accelerate = (context & MENU_CTX_ACCELERATE) != 0;
  const int plain = context & ~(MENU_CTX_REPEAT | MENU_CTX_ACCELERATE);
  // A tap already released when the key reaches the menu still steps once.
  if (kbd_held_key() != key) {
    step(plain, object);
    return;
  }
  // One hold is one press: a release and a new press of the key, which quick taps bring while
  // a step is spoken, end it, and the new press counts from one again.
  const uint32_t pressedAt = kbd_held_since();
  const auto sameHold = [key, pressedAt] { return kbd_held_key() == key && kbd_held_since() == pressedAt; };
  int steps = 0;
  while (sameHold()) {
    kbd_wait_key_event(clock_deadline(kKeyWaitMs));
    // A repeated word of the held key is taken; a new press stays for the menu.
    if (kbd_pending_key() == key && sameHold()) kbd_take_pending_key();
    ++steps;
    step(accelerate && steps >= kAcceleratedFromStep ? plain | MENU_CTX_ACCELERATE : plain,
         object);
  }
}

void handleStep(MenuElement* element, void* object, MenuStepFn step, int key)
{
  if (step == nullptr) {
    errorSignal();
    return;
  }
  if ((element->m_context & (MENU_CTX_REPEAT | MENU_CTX_ACCELERATE)) == 0) {
    step(element->m_context, object);
    return;
  }
  stepWhileHeld(step, element->m_context, object, key);
}

}  // namespace

void handle_up(MenuElement* element, void* object)
{
  handleStep(element, object, element->m_onUp, eScanJoystickUp);
}

void handle_down(MenuElement* element, void* object)
{
  handleStep(element, object, element->m_onDown, eScanJoystickDown);
}

int EnterMenu(MenuElement* element, void* object, bool announce, const char* helpId,
              bool mainMenu)
{
  cSoundChannelLockStatic& channel = cSoundChannelLockStatic::instance();
  channel.PlayContextPush(g_playCtxPrompts, "EnterMenu", __LINE__, PLAYCONTEXT_NO_HANDLER,
                          nullptr);
  if (announce) say(mainMenu ? "MSGID_MAIN_MENU" : "MSGID_CONTEXT_MENU");
  const int result = EnterItem(element, object, helpId != nullptr ? helpId : element->m_help_id);
  if (announce) say("MSGID_EXIT_MENU", false);
  channel.PlayContextPop("EnterMenu", __LINE__);
  return result;
}

int EnterItem(MenuElement* element, void* object, const char* helpId)
{
  const cKbdHelpContextGuard help(
      element->m_type == eMenuNumeric ? "CTXID_TIME_FREQ_EDITOR" : "CTXID_MENU_COMMON",
      "EnterItem");
  say(element->m_msg_on_select);
  if (const MenuElement* first = childAt(element, 0)) say(first->m_msg_on_select);
  if (element->m_onEnter != nullptr && !element->m_onEnter(element->m_context, object, element)) {
    sdlog_warning("EnterItem: element->m_onEnter(element->m_context=0x%8.8x, element=0x%8.8x) "
                  "unsuccessfull",
                  static_cast<unsigned>(element->m_context), addr(element));
    return 1;
  }
  const int result = EnterItemLoop(element, object, helpId);
  const int reason = g_leaveReason;
  if (result == 0 && element->m_onCancel != nullptr) element->m_onCancel(element->m_context, object, reason);
  if (element->m_onExit != nullptr) element->m_onExit(element->m_context, object, element);
  // A callback may have run a menu of its own; the levels above still leave for this reason.
  if (result == 0) g_leaveReason = reason;
  if (result == 1) say(element->m_msg_on_select);
  return result;
}

int EnterItemLoop(MenuElement* element, void* object, const char* helpId)
{
  const int count = childCount(element);
  int index = count > 0 ? 0 : -1;
  for (;;) {
    MenuRestartTimer();
    const int key = menu_wait_key();
    sdlog_debug("EnterItem: key %s", key == eScanNone ? "timeout" : kbd_key_name(key));
    switch (key) {
    case eScanPlay:
      if (handle_play(element, object, index, helpId) == 0) return 0;
      break;
    case eScanNone:
    case eScanStop:
      sdlog_debug("EnterItem: exit with FALSE (eScanStop)");
      return leaveWith(kCancelByStop);
    case eScanForceStop:
      sdlog_debug("EnterItem: exit with FALSE (eScanForceStop)");
      return leaveWith(kCancelByPlayerEvent);
    case eScanJoystickLeft:
      sdlog_debug("EnterItem: exit with TRUE (eScanJoystickLeft)");
      return 1;
    case eScanJoystickRight:
      if (handle_right(element, object, index, helpId) == 0) return 0;
      break;
    case eScanJoystickDown:
    case eScanJoystickUp: {
      if (count == 0) {
        errorSignal();
        break;
      }
      index = key == eScanJoystickUp ? (index + 1) % count : (index + count - 1) % count;
      MenuElement* child = element->m_children[index];
      if (key == eScanJoystickUp)
        sdlog_debug("EnterItem: invoke SAY_MESSAGE(child->m_msg_on_select = 0x%8.8x)",
                    addr(child->m_msg_on_select));
      say(child->m_msg_on_select);
      if (child->m_onSelect != nullptr) child->m_onSelect(object, child);
      break;
    }
    case eScanContextHelp: {
      const MenuElement* child = childAt(element, index);
      const char* id = child != nullptr && child->m_help_id != nullptr ? child->m_help_id : helpId;
      commonKey(key, id);
      break;
    }
    default:
      commonKey(key, helpId);
      break;
    }
  }
}

int handle_right(MenuElement* element, void* object, int index, const char* helpId)
{
  MenuElement* child = childAt(element, index);
  if (child == nullptr) {
    if (element->m_type == eMenuAction) return handle_play(element, object, index, helpId);
    sdlog_error("%s: EnterItem: ERROR! child=NULL", "handle_right");
    errorSignal();
    return 2;
  }
  if (isParameter(child)) {
    if (!parameterWired(child)) return notWired(child);
    const cKbdHelpContextGuard help("CTXID_TIME_FREQ_EDITOR", "handle_right");
    sdlog_debug("EnterItem: invoke ChangeParam(child=0x%8.8x, object=0x%8.8x)", addr(child),
                addr(object));
    const int changed =
        ChangeParam(child, object, child->m_help_id != nullptr ? child->m_help_id : helpId);
    sdlog_debug("EnterItem: ChangeParam(child=0x%8.8x, object=0x%8.8x) returned %d", addr(child),
                addr(object), changed);
    if (changed == 0) return 0;
    if (changed == 2) return 2;
    // "Done" promises that the new value is kept: it is on the card before it is said.
    db_wait_stored_on_card("ChangeParam");
    say("MSGID_DONE");
    return 2;
  }
  if (child->m_children != nullptr || child->m_onEnter != nullptr) {
    sdlog_debug("EnterItem: child=0x%8.8x)", addr(child));
    if (EnterItem(child, object, helpId) != 0) return 2;
    sdlog_debug("EnterItem: EnterItem(child=0x%8.8x, object=0x%8.8x) returned FALSE", addr(child),
                addr(object));
    return 0;
  }
  if (child->m_type == eMenuAction) return handle_play(element, object, index, helpId);
  // A dynamic list without the m_onEnter that builds it, or a submenu without children.
  return notWired(child);
}

int handle_play(MenuElement* element, void* object, int index, const char* helpId)
{
  MenuElement* child = childAt(element, index);
  if (child != nullptr) {
    if (child->m_onPressPlayButton != nullptr)
      return runPlay(child->m_onPressPlayButton, child->m_context, object, "child");
    if (child->m_children != nullptr || child->m_type == eMenuDynamic)
      return handle_right(element, object, index, helpId);
  } else if (element->m_onPressPlayButton != nullptr) {
    return runPlay(element->m_onPressPlayButton, element->m_context, object, "element");
  }
  errorSignal();
  return 2;
}

int ChangeParam(MenuElement* element, void* object, const char* helpId)
{
  say("MSGID_PARAM_CHANGE");
  const int logLevel = sdlog_get_level();
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  if (!settings->beginParameterEdit()) {
    sdlog_error("%s: could not begin parameter edit", "ChangeParam");
    return leaveWith(kCancelByStop);
  }
  if (element->m_onEnter != nullptr) element->m_onEnter(element->m_context, object, element);
  if (element->m_onPressPlayButton != nullptr) element->m_onPressPlayButton(element->m_context, object);
  for (;;) {
    MenuRestartTimer();
    const int key = menu_wait_key();
    switch (key) {
    case eScanPlay:
      if (element->m_onPressPlayButton != nullptr)
        element->m_onPressPlayButton(element->m_context, object);
      else
        errorSignal();
      break;
    case eScanNone:
    case eScanStop:
    case eScanForceStop: {
      // A time-out cancels as Stop does.
      const int reason = key == eScanForceStop ? kCancelByPlayerEvent : kCancelByStop;
      if (element->m_onCancel != nullptr) element->m_onCancel(element->m_context, object, reason);
      settings->cancelParameterEdit();
      reloadSettingsGlobals(logLevel);
      return leaveWith(reason);
    }
    case eScanJoystickDown:
      handle_down(element, object);
      break;
    case eScanJoystickUp:
      handle_up(element, object);
      break;
    case eScanJoystickLeft:
      if (element->m_onExit != nullptr) element->m_onExit(element->m_context, object, element);
      if (!settings->commitParameterEdit()) {
        // The store has said why; "Done" would promise a value that is not kept.
        sdlog_error("%s: could not commit parameter edit", "ChangeParam");
        return 2;
      }
      return 1;
    case eScanJoystickRight:
      errorSignal();
      break;
    default:
      commonKey(key, helpId);
      break;
    }
  }
}
