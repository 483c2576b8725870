// Keyboard help: while it runs, each key pressed is named and described for the situation the
// program is in instead of acting. Modes, menus and editors announce that situation by pushing
// a context id on the one context stack and popping it when they end.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class cComplexPhrase;

// The context of the main cycle between modes: the stack is empty.
constexpr const char* kCtxStandbyMode = "CTXID_STANDBY_MODE";
// The context the book readers ask for before navigation starts.
constexpr const char* kCtxPreNavigation = "CTXID_PRE_NAVIGATION";
// The keyboard-help database (device path); only read.
constexpr const char* kKbdHelpDbPath = "/Internal Card/bin/keyboard_help.sqlite3";

// One element of the context stack.
struct KbdHelpContext {
  std::string owner;      // the function that pushed it (for the log only)
  std::string contextId;  // "CTXID_..." or "HLPID_MENU_SETTINGS"
};

class KbdHelpContextStack {
public:
  // The program's one stack, built on first use and destroyed at exit.
  static KbdHelpContextStack& getInstance();

  // Pushes `contextId` for `owner`; any thread.
  void push(const char* contextId, const char* owner);

  // Removes the top element, or with `owner` given the newest element that owner pushed;
  // nothing (and no log line) when there is none.
  void pop(const char* owner = nullptr);

  // The context id on top, or "CTXID_STANDBY_MODE" when the stack is empty.
  std::string topContext() const;

  // The number of elements.
  size_t depth() const;

  // The keyboard-help mode: describes each key pressed until the KbdHelp key comes again.
  // `preNavigation` describes keys for "CTXID_PRE_NAVIGATION" instead of the top context.
  void runKeyboardHelp(bool preNavigation);

  // Fills `phrase` with the key's name and its description in `contextId` (the phrase is
  // cleared first); nothing for bits without a button. False when the description could not
  // be read: the phrase then ends in "MSGID_DB_ERROR" and no key cuts its chunks short.
  static bool extractKeyDescription(cComplexPhrase& phrase, const std::string& contextId,
                                    uint16_t bits);

private:
  KbdHelpContextStack() = default;

  mutable std::mutex m_lock;
  std::deque<KbdHelpContext> m_stack;
};

// The button id ("MSGID_BUTTON_PLAY") of exactly one key bit; null for anything else.
const char* kbdhelp_button_id(uint16_t bits);

// Whether `contextId` may stand as a column name: a letter, then letters, digits and '_'.
bool kbdhelp_plain_context_id(const std::string& contextId);

// Fills the help-context slot (app/hooks/help_context.h) with the program's context stack;
// call once at start-up.
void kbdhelp_install_context_hooks();
