// The menu engine: walks a tree of MenuElement nodes on the main thread by keys, announcing
// items, entering submenus, running actions on Play and changing parameters inside a settings
// edit that Stop or a time-out undoes.
#pragma once

#include "app/menus/MenuElement.h"

// Runs a whole menu: 1 when left with JoystickLeft, 0 with Stop, a time-out or a player event.
int EnterMenu(MenuElement* element, void* object, bool announce, const char* helpId,
              bool mainMenu);

// Runs one element (announcement, enter, key loop, exit); results as EnterMenu.
int EnterItem(MenuElement* element, void* object, const char* helpId);

// The key loop over the element's children; 1 on JoystickLeft, 0 on Stop, a time-out, a player
// event or a failed action.
int EnterItemLoop(MenuElement* element, void* object, const char* helpId);

// JoystickRight and Play on the child at index (-1 when there is none); 2 stays in the loop,
// 0 leaves the whole menu. A child that cannot be entered or run (a parameter without step and
// say callbacks, a dynamic list without m_onEnter, a submenu without children) gives the error
// signal and stays.
int handle_right(MenuElement* element, void* object, int index, const char* helpId);
int handle_play(MenuElement* element, void* object, int index, const char* helpId);

// Changes a parameter inside a settings edit; 1 when committed, 2 when the commit could not be
// stored (the failure has been said), 0 when cancelled.
int ChangeParam(MenuElement* element, void* object, const char* helpId);

// One step of a parameter, or repeated steps while the key is held.
void handle_up(MenuElement* element, void* object);
void handle_down(MenuElement* element, void* object);
