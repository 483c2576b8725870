/*
 * Fills a node from fourteen positional values. The child array and the texts are stored as bare
 * pointers, not copied, so whatever they point to has to stay in place for as long as the node is
 * used.
 */
#include "app/menus/MenuElement.h"

MenuElement::MenuElement(MenuElement** children, int type, const char* msgOnSelect,
                         const char* msg2, int context, MenuStepFn onUp, MenuStepFn onDown,
                         MenuEnterFn onEnter, MenuExitFn onExit, MenuPlayFn onPressPlayButton,
                         MenuCancelFn onCancel, MenuSelectFn onSelect, const char* helpId,
                         int extra)
    : m_children(children), m_type(type), m_msg_on_select(msgOnSelect), m_msg2(msg2),
      m_context(context), m_onUp(onUp), m_onDown(onDown), m_onEnter(onEnter), m_onExit(onExit),
      m_onPressPlayButton(onPressPlayButton), m_onCancel(onCancel), m_onSelect(onSelect),
      m_help_id(helpId), m_extra(extra)
{
}
