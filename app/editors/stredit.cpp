#include "app/editors/stredit.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/help_context.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_spell.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

#include <climits>
#include <cwchar>

namespace {

// Holding Function + JoystickLeft this long after a deletion empties the line.
constexpr uint32_t kLineDeleteTicks = 30;
constexpr uint16_t kLineDeleteWord = KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT;
constexpr uint32_t kTickMask = 0x7FFFFFFF;
constexpr uint32_t kTickWaitMs = 10;
constexpr uint32_t kReadBackPauseMs = 1000;
constexpr size_t kNumberCapacity = 10;

void errorSignal() { BeepSignal(eSignalError); }

// The system tick as a deletion mark: 0 means "no deletion", so a tick of 0 is waited out.
uint32_t nonZeroTick()
{
  for (;;) {
    const uint32_t tick = sys_tick_count() & kTickMask;
    if (tick != 0) return tick;
    Sleep(kTickWaitMs);
  }
}

int clampCapacity(size_t capacity)
{
  return capacity > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
}

// One run of the editor over the caller's buffer; the cursors live only while it runs.
class cStrEditor {
public:
  // `buffer` is terminated within `capacity` characters.
  cStrEditor(wchar_t* buffer, size_t capacity, int alphabet, bool numberMode)
      : m_buffer(buffer),
        m_length(static_cast<int>(std::wcslen(buffer))),
        m_insertLimit(clampCapacity(capacity) - 2),
        m_spaceLimit(clampCapacity(capacity) - 1),
        m_alphabet(alphabet),
        m_numberMode(numberMode && alphabet == eAlphabetDigits)
  {
  }

  // Edits until Stop or a player event; returns 1.
  int run();

private:
  // Names the alphabet and the cell when asked to, wrapping the cursor first.
  void announce();
  // Acts on one key; false when the key leaves the editor.
  bool handleKey(int key);
  // Play and FuncPlay: the cell's small or capital character, below the insert limit.
  void insert(bool upper);
  // SetBookmark: a space, below the space limit and outside the digits.
  void insertSpace();
  // FuncJoystickLeft: removes and speaks the last character and marks the tick.
  void removeLast();
  // Lock: spells the text, then names alphabet and cell again.
  void readBack();
  // The alphabet keys; refused in number mode.
  void changeAlphabet(int delta);
  // After a key wait without a key: the held deletion keys empty the line after 3 s.
  void checkLineDeletion();
  // Appends one character and the terminator; the caller checked the limit.
  void append(wchar_t c);
  // The character under the current alphabet's cursor.
  wchar_t currentCell(bool upper) const;
  // The current alphabet's cursor.
  int& cursor() { return m_cursors[m_alphabet]; }

  wchar_t* m_buffer;
  int m_length;
  const int m_insertLimit;  // Play inserts while the text is shorter
  const int m_spaceLimit;   // SetBookmark inserts while the text is shorter
  int m_alphabet;
  const bool m_numberMode;
  int m_cursors[STREDIT_ALPHABETS] = {};
  bool m_announceAlphabet = true;
  bool m_announceCell = true;
  uint32_t m_deletionTick = 0;  // system tick of the last deletion, 0 when none
};

int cStrEditor::run()
{
  const cKbdHelpContextGuard help(m_numberMode ? "CTXID_NUMEDITOR" : "CTXID_TEXTEDITOR", "stredit");
  // FuncJoystickDown changes the alphabet here instead of switching Bluetooth audio off.
  g_bt_off_key_enabled.store(false);
  // The key that opened the editor may still be in the mailbox.
  kbd_get_key(0, true);
  for (;;) {
    announce();
    const int key = kbd_get_key(0, true);
    if (key == eScanNone) {
      checkLineDeletion();
      continue;
    }
    if (!handleKey(key)) break;
  }
  cBoardCtl::getCachedHardware(nullptr, nullptr);
  g_bt_off_key_enabled.store(cBoardCtl::cachedBoardKind() == eBoardKindBt);
  return 1;
}

void cStrEditor::announce()
{
  if (m_announceAlphabet) {
    SayMessageOrSignal(stredit_alphabet_name(m_alphabet), true);
    m_announceAlphabet = false;
  }
  const int cells = stredit_cells(m_alphabet);
  if (cursor() < 0) cursor() = cells - 1;
  if (cursor() >= cells) cursor() = 0;
  if (m_announceCell) {
    AloudChar(currentCell(false), false);
    m_announceCell = false;
  }
}

bool cStrEditor::handleKey(int key)
{
  const int columns = stredit_columns(m_alphabet);
  switch (key) {
  case eScanPlay:
    insert(false);
    break;
  case eScanFuncPlay:
    insert(true);
    break;
  case eScanStop:
  case eScanForceStop:
    return false;
  case eScanJoystickDown:
    cursor() += columns;
    m_announceCell = true;
    break;
  case eScanJoystickUp:
    cursor() -= columns;
    m_announceCell = true;
    break;
  case eScanJoystickLeft:
    cursor() -= 1;
    m_announceCell = true;
    break;
  case eScanJoystickRight:
    cursor() += 1;
    m_announceCell = true;
    break;
  case eScanLock:
    readBack();
    break;
  case eScanFuncJoystickDown:
    changeAlphabet(STREDIT_ALPHABETS - 1);
    break;
  case eScanFuncJoystickUp:
    changeAlphabet(1);
    break;
  case eScanFuncJoystickLeft:
    removeLast();
    break;
  case eScanSetBookmark:
    insertSpace();
    break;
  case eScanKbdHelp: {
    const MenuHooks hooks = menu_hooks();
    if (hooks.runKeyboardHelp) hooks.runKeyboardHelp();
    else errorSignal();
    break;
  }
  default:
    errorSignal();
    break;
  }
  return true;
}

wchar_t cStrEditor::currentCell(bool upper) const
{
  const int columns = stredit_columns(m_alphabet);
  const int position = m_cursors[m_alphabet];
  return stredit_cell(m_alphabet, position % columns, position / columns, upper);
}

void cStrEditor::append(wchar_t c)
{
  m_buffer[m_length++] = c;
  m_buffer[m_length] = 0;
}

void cStrEditor::insert(bool upper)
{
  if (m_length >= m_insertLimit) {
    errorSignal();
    return;
  }
  SayMessageOrSignal("MSGID_INSERTING", true);
  append(currentCell(upper));
}

void cStrEditor::insertSpace()
{
  if (m_alphabet == eAlphabetDigits) {
    errorSignal();
    return;
  }
  if (m_length >= m_spaceLimit) return;
  SayMessageOrSignal("MSGID_SPACE", true);
  append(L' ');
}

void cStrEditor::removeLast()
{
  if (m_length == 0) {
    errorSignal();
    return;
  }
  SayMessageOrSignal("MSGID_REMOVE_CHAR", true);
  const wchar_t removed = m_buffer[--m_length];
  m_buffer[m_length] = 0;
  AloudChar(removed, false);
  m_deletionTick = nonZeroTick();
  sdlog_debug("%s: deletion at tick %u", "stredit", m_deletionTick);
}

void cStrEditor::readBack()
{
  if (m_length == 0) {
    SayMessageOrSignal("MSGID_EMPTY_INPUT", true);
    return;
  }
  for (int i = 0; i < m_length; ++i) AloudChar(m_buffer[i], false);
  Sleep(kReadBackPauseMs);
  m_announceAlphabet = true;
  m_announceCell = true;
}

void cStrEditor::changeAlphabet(int delta)
{
  if (m_numberMode) {
    errorSignal();
    return;
  }
  m_alphabet = (m_alphabet + delta) % STREDIT_ALPHABETS;
  m_announceAlphabet = true;
  m_announceCell = true;
}

// Runs when a key wait ended without a key: a deletion whose keys stay held grows into
// deleting the whole line.
void cStrEditor::checkLineDeletion()
{
  if (m_deletionTick == 0) return;
  if (kbd_held_word() == kLineDeleteWord) {
    if (((sys_tick_count() - m_deletionTick) & kTickMask) < kLineDeleteTicks) return;
    SayMessageOrSignal("MSGID_LINE_DELETING", true);
    m_length = 0;
    m_buffer[0] = 0;
  } else {
    sdlog_debug("%s: line deletion cancelled", "stredit");
  }
  m_deletionTick = 0;
}

}  // namespace

int stredit(wchar_t* buffer, size_t capacity, int alphabet, bool numberMode)
{
  if (!buffer || capacity == 0 || !stredit_alphabet_name(alphabet)) {
    sdlog_error("%s: bad arguments (capacity %zu, alphabet %d)", "stredit", capacity, alphabet);
    return 0;
  }
  // A text without its terminator inside the buffer is cut to fit, never read past the end.
  if (wcsnlen(buffer, capacity) == capacity) {
    sdlog_warning("%s: text not terminated within %zu characters", "stredit", capacity);
    buffer[capacity - 1] = 0;
  }
  cStrEditor editor(buffer, capacity, alphabet, numberMode);
  return editor.run();
}

unsigned stredit_number()
{
  wchar_t text[kNumberCapacity] = {};
  stredit(text, kNumberCapacity, eAlphabetDigits, true);
  unsigned value = 0;
  for (const wchar_t* c = text; *c != 0; ++c) {
    if (*c >= L'0' && *c <= L'9') value = value * 10 + static_cast<unsigned>(*c - L'0');
  }
  return value;
}
