// One key's description as the phrase receives it: the key's name first, then the cell's ids;
// every failure ends in "MSGID_DB_ERROR" and leaves the phrase unbreakable. The database is
// only read: a missing one stays missing.
#include "app/kbdhelp/tests/kbdhelp_fixture.h"

#include "sound/phrase/cComplexPhrase.h"

#include <vector>

using namespace kbdhelp_test;

namespace {

// The message ids of the phrase's chunks ("" for an empty id, "text" for a plain text).
Ids chunkIds(const cComplexPhrase& phrase)
{
  // Each transcript is cut at its first blank. Without a blank, find returns npos and substr keeps
  // the whole text. A transcript that starts with a blank gives "", so an empty id still takes its
  // place in the list.
  Ids ids;
  for (const cComplexPhrase::PhraseChunk& chunk : phrase.chunks())
    ids.push_back(chunk.transcript.substr(0, chunk.transcript.find(' ')));
  return ids;
}

class KbdHelpDescription : public cKbdHelpTest {};

// One row of the table: what extractKeyDescription is given, and the result and phrase it must
// leave.
struct DescriptionCase {
  const char* name;
  const char* context;
  uint16_t bits;
  // Expected return value. It is also true for input without a button id, such as Forward, where
  // the phrase ends up empty.
  bool described;
  Ids ids;
};

// The cells come from kHelpDb, so a change there must be matched here. The "no identifier" row
// holds a bracket and a comment mark that would end a bracketed column name early and cut off the
// rest of a query.
const DescriptionCase kCases[] = {
    {"two ids", "CTXID_STANDBY_MODE", KBD_BIT_PLAY, true,
     {"MSGID_BUTTON_PLAY", "MSGID_T_STANDBY_PLAY", "MSGID_T_PLAY"}},
    {"two blanks give an empty id", "CTXID_MENU_COMMON", KBD_BIT_FUNCTION, true,
     {"MSGID_BUTTON_FUNCTION", "MSGID_T_A", "", "MSGID_T_B"}},
    {"white space trimmed", "CTXID_STANDBY_MODE", KBD_BIT_STOP, true,
     {"MSGID_BUTTON_STOP", "MSGID_T_A"}},
    {"NULL cell", "CTXID_PRE_NAVIGATION", KBD_BIT_FUNCTION, false,
     {"MSGID_BUTTON_FUNCTION", "MSGID_DBHELP_ERROR", "MSGID_DB_ERROR"}},
    {"empty cell", "CTXID_PRE_NAVIGATION", KBD_BIT_STOP, false,
     {"MSGID_BUTTON_STOP", "MSGID_DB_ERROR"}},
    {"no row for the key", "CTXID_STANDBY_MODE", KBD_BIT_JOYSTICK_UP, false,
     {"MSGID_BUTTON_UP", "text", "MSGID_DB_ERROR"}},
    {"context without a column", "CTXID_TEXTEDITOR", KBD_BIT_PLAY, false,
     {"MSGID_BUTTON_PLAY", "MSGID_DB_ERROR"}},
    {"context that is no identifier", "CTXID_STANDBY_MODE] FROM keyboard_help4 --",
     KBD_BIT_PLAY, false, {"MSGID_BUTTON_PLAY", "MSGID_DB_ERROR"}},
    {"Forward", "CTXID_STANDBY_MODE", KBD_BIT_FORWARD, true, {}},
    {"Backward", "CTXID_STANDBY_MODE", KBD_BIT_BACKWARD, true, {}},
    {"Function and Play", "CTXID_STANDBY_MODE", KBD_BIT_FUNCTION | KBD_BIT_PLAY, true, {}},
};

TEST_F(KbdHelpDescription, CellsFailuresAndKeysWithoutAButton)
{
  for (const DescriptionCase& c : kCases) {
    cComplexPhrase phrase(3);
    // This earlier chunk must be gone afterwards, even for Forward, whose expected list is empty.
    phrase.appendMessage("MSGID_T_B");
    EXPECT_EQ(KbdHelpContextStack::extractKeyDescription(phrase, c.context, c.bits), c.described)
        << c.name;
    EXPECT_EQ(chunkIds(phrase), c.ids) << c.name;
    // Key mode 3 comes from the constructor. Success must keep it, while a failure must set it to
    // 1.
    EXPECT_EQ(phrase.keyMode(), c.described ? 3 : 1) << c.name;
  }
  // The log gathers the output of the whole loop, so it is checked once at the end. This line
  // belongs to the Up key, which has no row; the next two belong to the unknown column and the
  // refused identifier.
  EXPECT_TRUE(m_log.contains("context_id CTXID_STANDBY_MODE not found in database"));
  EXPECT_TRUE(m_log.contains("KbdHelpContextStack::extractKeyDescription: sqlite3_prepare_v2 error "
                             "no such column: CTXID_TEXTEDITOR"));
  EXPECT_TRUE(m_log.contains("is not a plain identifier"));
}

TEST_F(KbdHelpDescription, TheButtonIdsOfSingleKeys)
{
  const struct {
    uint16_t bits;
    const char* id;  // null: no description
  } cases[] = {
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
      {KBD_BIT_BACKWARD, nullptr},
      {KBD_BIT_FORWARD, nullptr},
      {KBD_BIT_SOURCE_SPEED_DOWN, nullptr},
      {KBD_BIT_SOURCE_SPEED_UP, nullptr},
      {KBD_BIT_STOP | KBD_BIT_PLAY, nullptr},
      {0, nullptr},
  };
  for (const auto& c : cases) {
    const char* id = kbdhelp_button_id(c.bits);
    // A null pointer becomes "(none)" first, because a std::string must not be built from null.
    // The std::string operand also makes this a comparison of text and not of pointers.
    EXPECT_EQ(id != nullptr ? std::string(id) : "(none)", c.id != nullptr ? c.id : "(none)")
        << std::hex << c.bits;
  }
}

TEST_F(KbdHelpDescription, AMissingDatabaseFailsAndIsNotCreated)
{
  // The fixture's constructor has already written the database, so it has to be removed first.
  m_root.remove(kKbdHelpDbPath);
  cComplexPhrase phrase(3);

  EXPECT_FALSE(KbdHelpContextStack::extractKeyDescription(phrase, "CTXID_STANDBY_MODE", KBD_BIT_PLAY));

  EXPECT_EQ(chunkIds(phrase), (Ids{"MSGID_BUTTON_PLAY", "MSGID_DB_ERROR"}));
  // sqlite3_open creates a missing file by default, so a failed call alone would not prove that
  // nothing was written.
  EXPECT_FALSE(m_root.exists(kKbdHelpDbPath));
  EXPECT_TRUE(m_log.contains("KbdHelpContextStack::extractKeyDescription: sqlite3_open error "));
}

TEST_F(KbdHelpDescription, ContextIdsThatMayStandAsColumnNames)
{
  // Letters, digits and underscores pass, with a letter in front.
  for (const char* id : {"CTXID_STANDBY_MODE", "HLPID_MENU_SETTINGS", "a1"})
    EXPECT_TRUE(kbdhelp_plain_context_id(id)) << id;
  // A leading digit or underscore, blanks, quotes, brackets, hyphens and bytes above 0x7F are
  // refused, as is the empty id.
  for (const char* id : {"", "1CTX", "_CTX", "CTX ID", "CTX]", "CTX\"", "CTX'", "CTX-ID", "\xd0\xb0"})
    EXPECT_FALSE(kbdhelp_plain_context_id(id)) << id;
}

}  // namespace
