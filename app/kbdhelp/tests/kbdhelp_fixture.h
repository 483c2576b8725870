// What the keyboard-help tests share: the spoken-report fixture (device root, message rows,
// transcript as short ids, quick clock), a keyboard-help database of test descriptions, the
// context stack installed in its slot, and scripted keys.
#pragma once

#include "app/hooks/help_context.h"
#include "app/kbdhelp/KbdHelpContextStack.h"
#include "app/keyboard/kbd.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace kbdhelp_test {

using spoken_test::Ids;

// Columns for three contexts; a cell of "MSGID_T_A  MSGID_T_B" holds two blanks, NULL and ''
// are the broken cells, and Up has no row at all.
const char* const kHelpDb =
    "CREATE TABLE keyboard_help4 (button TEXT, CTXID_STANDBY_MODE TEXT,"
    " CTXID_PRE_NAVIGATION TEXT, CTXID_MENU_COMMON TEXT);"
    "INSERT INTO keyboard_help4 VALUES"
    " ('MSGID_BUTTON_PLAY', 'MSGID_T_STANDBY_PLAY MSGID_T_PLAY', 'MSGID_T_PRE_PLAY',"
    "  'MSGID_T_MENU_PLAY'),"
    " ('MSGID_BUTTON_FUNCTION', 'MSGID_T_STANDBY_FUNCTION', NULL, 'MSGID_T_A  MSGID_T_B'),"
    " ('MSGID_BUTTON_STOP', 'MSGID_T_A' || char(9, 13, 10), '', 'MSGID_T_A');";

class cKbdHelpTest : public spoken_test::cSpokenTest {
protected:
  cKbdHelpTest()
  {
    known({"BUTTON_PLAY", "BUTTON_FUNCTION", "BUTTON_STOP", "BUTTON_UP", "DB_ERROR",
           "DBHELP_ERROR", "KEYBOARD_HELP_ENTER", "KEYBOARD_HELP_EXIT", "T_STANDBY_PLAY", "T_PLAY",
           "T_PRE_PLAY", "T_MENU_PLAY", "T_STANDBY_FUNCTION", "T_A", "T_B"});
    writeHelpDb(kHelpDb);
    kbd_init();
    kbdhelp_install_context_hooks();
  }
  ~cKbdHelpTest() override { help_context_hooks().install({}); }

  // Makes the keyboard-help database from `sql`.
  void writeHelpDb(const char* sql)
  {
    m_root.makeDir("/Internal Card/bin");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(helpDbHostPath().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
  }

  std::string helpDbHostPath() const { return m_root.hostPath(kKbdHelpDbPath); }

  cScriptedKeys m_keys;
  cLogCapture m_log;
};

}  // namespace kbdhelp_test
