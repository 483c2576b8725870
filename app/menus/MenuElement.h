// One node of a menu tree: what the engine announces, how it is entered and left, and the
// callbacks that step a parameter or run an action. Menus are static tables of these; dynamic
// lists build child nodes at run time with the same fields.
#pragma once

struct MenuElement;

// Steps a parameter (JoystickUp or JoystickDown while it is changed).
using MenuStepFn = void (*)(int context, void* object);
// Runs when the element is entered; false keeps the user in the parent list.
using MenuEnterFn = bool (*)(int context, void* object, MenuElement* element);
// Runs when the element is left, and before a parameter change is committed.
using MenuExitFn = void (*)(int context, void* object, MenuElement* element);
// Play on the element: its action, or for a parameter speaking its value; false leaves the menu.
using MenuPlayFn = bool (*)(int context, void* object);
// Runs when the element is left by Stop, a time-out or a failed action (reason 1), or by a
// player event (reason 2).
using MenuCancelFn = void (*)(int context, void* object, int reason);
// Runs after the element became current by JoystickUp or JoystickDown.
using MenuSelectFn = void (*)(void* object, MenuElement* element);

enum eMenuType {
  eMenuSubmenu = 0,
  eMenuList = 1,
  eMenuNumeric = 2,
  eMenuAction = 3,
  eMenuDynamic = 4,
};

// Context bits that ask the engine to repeat steps while the key is held (0x4000 also asks for
// the accelerated-step flag from the sixth step on).
constexpr int MENU_CTX_REPEAT = 0x8000;
constexpr int MENU_CTX_ACCELERATE = 0x4000;

struct MenuElement {
  MenuElement** m_children = nullptr;  // null-terminated, in navigation order; may be null
  int m_type = eMenuSubmenu;
  const char* m_msg_on_select = nullptr;
  const char* m_msg2 = nullptr;  // not read by the engine
  int m_context = 0;
  MenuStepFn m_onUp = nullptr;
  MenuStepFn m_onDown = nullptr;
  MenuEnterFn m_onEnter = nullptr;
  MenuExitFn m_onExit = nullptr;
  MenuPlayFn m_onPressPlayButton = nullptr;
  MenuCancelFn m_onCancel = nullptr;
  MenuSelectFn m_onSelect = nullptr;
  const char* m_help_id = nullptr;
  int m_extra = 0;  // not read by the engine

  MenuElement() = default;
  // A node from all fourteen values, as the dynamic lists build their children.
  MenuElement(MenuElement** children, int type, const char* msgOnSelect, const char* msg2,
              int context, MenuStepFn onUp, MenuStepFn onDown, MenuEnterFn onEnter,
              MenuExitFn onExit, MenuPlayFn onPressPlayButton, MenuCancelFn onCancel,
              MenuSelectFn onSelect, const char* helpId, int extra);
};
