// The keyboard-help mode and the reading of one key's description. The database is opened per
// key and only for reading: a missing file is a failure heard as such, never created.
#include "app/kbdhelp/KbdHelpContextStack.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "sound/phrase/cComplexPhrase.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

struct ButtonOfBit {
  uint16_t bit;
  const char* buttonId;
};

const ButtonOfBit kButtons[] = {
    {KBD_BIT_PLAY, "MSGID_BUTTON_PLAY"},
    {KBD_BIT_JOYSTICK_LEFT, "MSGID_BUTTON_LEFT"},
    {KBD_BIT_JOYSTICK_UP, "MSGID_BUTTON_UP"},
    {KBD_BIT_JUMP_CANCEL, "MSGID_BUTTON_JUMP_CANCEL"},
    {KBD_BIT_JOYSTICK_RIGHT, "MSGID_BUTTON_RIGHT"},
    {KBD_BIT_JOYSTICK_DOWN, "MSGID_BUTTON_DOWN"},
    {KBD_BIT_JUMP_REPEAT, "MSGID_BUTTON_JUMP_REPEAT"},
    {KBD_BIT_MINUS, "MSGID_BUTTON_MINUS"},
    {KBD_BIT_SLEEP, "MSGID_BUTTON_SLEEP"},
    {KBD_BIT_STOP, "MSGID_BUTTON_STOP"},
    {KBD_BIT_PLUS, "MSGID_BUTTON_PLUS"},
    {KBD_BIT_FUNCTION, "MSGID_BUTTON_FUNCTION"},
};

const char* const kFunction = "KbdHelpContextStack::extractKeyDescription";
const char* const kBlanks = " \f\r\n\t\v";

// Says one message id with key mode 0 and the narrator profile.
void sayMessage(const char* msgid)
{
  cComplexPhrase phrase(0);
  phrase.appendMessage(msgid);
  phrase.flush(2);
}

// The cell split at every blank, each piece trimmed of white space at both ends; two blanks
// in a row give an empty piece. An empty cell has no pieces.
std::vector<std::string> cellPieces(const std::string& cell)
{
  std::vector<std::string> pieces;
  if (cell.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    const size_t blank = cell.find(' ', start);
    std::string piece = cell.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    const size_t first = piece.find_first_not_of(kBlanks);
    piece = first == std::string::npos ? std::string() : piece.substr(first, piece.find_last_not_of(kBlanks) - first + 1);
    pieces.push_back(piece);
    if (blank == std::string::npos) return pieces;
    start = blank + 1;
  }
}

// Appends the description held in the query's row; false when there is none.
bool appendCell(cComplexPhrase& phrase, sqlite3_stmt* statement, const std::string& contextId)
{
  const int step = sqlite3_step(statement);
  if (step != SQLITE_ROW) {
    sdlog_error("%s: context_id %s not found in database", kFunction, contextId.c_str());
    phrase.appendText("Идентификатор не найден в базе данных");
    return false;
  }
  if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
    phrase.appendMessage("MSGID_DBHELP_ERROR");
    return false;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  const std::vector<std::string> pieces = cellPieces(text != nullptr ? text : "");
  for (const std::string& piece : pieces) {
    sdlog_message("%s: %s", kFunction, piece.c_str());
    phrase.appendMessage(piece.c_str());
  }
  return !pieces.empty();
}

// Reads the key's description from the database into the phrase; false on any failure.
bool appendDescription(cComplexPhrase& phrase, const std::string& contextId, const char* buttonId)
{
  // The context id becomes a column name, which no binding can carry.
  if (!kbdhelp_plain_context_id(contextId)) {
    sdlog_error("%s: context id '%s' is not a plain identifier", kFunction, contextId.c_str());
    return false;
  }
  const std::string query =
      "SELECT [" + contextId + "] FROM [keyboard_help4] WHERE [button]=? ";
  sdlog_message("%s: %s (button %s)", kFunction, query.c_str(), buttonId);

  std::string hostPath;
  if (!io_host_path(kKbdHelpDbPath, hostPath)) {
    sdlog_error("%s: sqlite3_open error %s (%d)", kFunction, "unable to map the database path",
                SQLITE_CANTOPEN);
    return false;
  }
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (opened != SQLITE_OK) {
    sdlog_error("%s: sqlite3_open error %s (%d)", kFunction, sqlite3_errmsg(db), opened);
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
  bool described = false;
  if (prepared != SQLITE_OK) {
    sdlog_error("%s: sqlite3_prepare_v2 error %s (%d)", kFunction, sqlite3_errmsg(db), prepared);
  } else {
    sqlite3_bind_text(statement, 1, buttonId, -1, SQLITE_STATIC);
    described = appendCell(phrase, statement, contextId);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return described;
}

}  // namespace

const char* kbdhelp_button_id(uint16_t bits)
{
  for (const ButtonOfBit& button : kButtons) {
    if (button.bit == bits) return button.buttonId;
  }
  return nullptr;
}

bool kbdhelp_plain_context_id(const std::string& contextId)
{
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (contextId.empty() || !letter(contextId[0])) return false;
  for (const char c : contextId) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

bool KbdHelpContextStack::extractKeyDescription(cComplexPhrase& phrase,
                                                const std::string& contextId, uint16_t bits)
{
  phrase.clear();
  const char* buttonId = kbdhelp_button_id(bits);
  if (buttonId == nullptr) return true;
  phrase.appendMessage(buttonId);
  if (appendDescription(phrase, contextId, buttonId)) return true;
  phrase.appendMessage("MSGID_DB_ERROR");
  // The failure must be heard whole: no key cuts its chunks short.
  cComplexPhrase unbreakable(1);
  unbreakable.append(phrase, false);
  phrase = unbreakable;
  return false;
}

void KbdHelpContextStack::runKeyboardHelp(bool preNavigation)
{
  std::string context;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    g_kbd_help_state.store(1);
    kbd_clear_help_keys();
    context = m_stack.empty() ? std::string(kCtxStandbyMode) : m_stack.back().contextId;
  }
  if (preNavigation) context = kCtxPreNavigation;
  sdlog_message("%s: context %s", "KbdHelpContextStack::runKeyboardHelp", context.c_str());
  sayMessage("MSGID_KEYBOARD_HELP_ENTER");
  g_kbd_help_state.store(2);

  for (;;) {
    const uint16_t bits = g_kbd_help_key.exchange(0);
    if (bits != 0) {
      cComplexPhrase phrase(3);
      extractKeyDescription(phrase, context, bits);
      phrase.flush(2);
    }
    if (kbd_get_key(0, false) == eScanKbdHelp) break;
  }

  g_kbd_help_state.store(1);
  sayMessage("MSGID_KEYBOARD_HELP_EXIT");
  g_kbd_help_state.store(0);
}
