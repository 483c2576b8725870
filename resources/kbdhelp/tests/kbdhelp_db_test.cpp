// The keyboard-help database: the built one against the program (a column for every context it
// passes, a row for every key, each cell's ids spoken by msg2025.db) and its build script's
// refusals of faulty sources, each leaving the previous database as it was.
#include "resources/tests/run_command.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of a query's first column as text ("NULL" for a NULL cell); none when it fails.
std::vector<std::string> queryColumn(const std::string& path, const std::string& sql)
{
  // Opening read-only keeps a missing file missing: the call fails instead of creating an empty
  // database, and the caller gets no rows.
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, so it has to be closed on this
    // path too.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // A NULL cell comes back as a null pointer, which must not reach the string constructor; the
      // word "NULL" stands in for it and the callers test for that word.
      const unsigned char* text = sqlite3_column_text(statement, 0);
      rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
  }
  // A failed prepare leaves the statement null, which sqlite3_finalize accepts, so both outcomes
  // end here. The statement has to go before the connection closes.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> columnsOf(const std::string& path)
{
  return queryColumn(path, "SELECT name FROM pragma_table_info('keyboard_help4')");
}

// The context ids that product sources name in string literals (tests and build folders left out).
std::set<std::string> contextIdsInSources()
{
  // The quotes must enclose the whole id: "CTXID_ONE" matches, while a bare "CTXID_" or an id with
  // lower-case letters does not. Group 1 is the id without its quotes, whichever alternative
  // matched.
  const std::regex literal("\"((CTXID_[A-Z0-9_]+)|HLPID_MENU_SETTINGS)\"");
  std::set<std::string> ids;
  for (const char* top : {"app", "sound", "storage", "radio", "internet", "keyhub"}) {
    const std::filesystem::path root = std::filesystem::path(build_paths::buildPath("VOCAMOR_SOURCE_DIR")) / top;
    // An absent folder is passed over in silence; the lower bound on the number of ids in the test
    // below catches a scan that found next to nothing.
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string path = entry.path().string();
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos ||
          (extension != ".cpp" && extension != ".h"))
        continue;
      // The extra parentheses around the first iterator below keep the line from being parsed as a
      // function declaration.
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        ids.insert((*it)[1].str());
    }
  }
  return ids;
}

// Compares in one direction: each wanted id needs a column, but a column that no source names is
// no failure. The first column has to be the key, because the cell test below starts after it.
TEST(KbdHelpDatabase, HasAColumnForEveryContextTheProgramPasses)
{
  const std::vector<std::string> columns = columnsOf(build_paths::buildPath("KBDHELP_DB").c_str());
  ASSERT_FALSE(columns.empty()) << "cannot read " << build_paths::buildPath("KBDHELP_DB");
  EXPECT_EQ(columns[0], "button");
  const std::set<std::string> have(columns.begin(), columns.end());

  std::set<std::string> wanted = contextIdsInSources();
  // Chosen by the keyboard help itself rather than pushed by a caller.
  wanted.insert({"CTXID_STANDBY_MODE", "CTXID_PRE_NAVIGATION"});
  // Guards against a scan of the wrong place. The two ids inserted above count as well, so at
  // least eight others must have come from the sources.
  EXPECT_GE(wanted.size(), 10u);
  for (const std::string& id : wanted) EXPECT_TRUE(have.count(id)) << "no column " << id;
}

// The button list is compared whole, so a surplus row fails as well as a lacking one. SQLite's
// default collation sorts by bytes, and the expected ids are written in that order.
TEST(KbdHelpDatabase, HasARowForEveryKeyAndEveryCellIsSpoken)
{
  const std::vector<std::string> buttons =
      queryColumn(build_paths::buildPath("KBDHELP_DB").c_str(), "SELECT button FROM keyboard_help4 ORDER BY button");
  EXPECT_EQ(buttons, (std::vector<std::string>{
                         "MSGID_BUTTON_DOWN", "MSGID_BUTTON_FUNCTION", "MSGID_BUTTON_JUMP_CANCEL",
                         "MSGID_BUTTON_JUMP_REPEAT", "MSGID_BUTTON_LEFT", "MSGID_BUTTON_MINUS",
                         "MSGID_BUTTON_PLAY", "MSGID_BUTTON_PLUS", "MSGID_BUTTON_RIGHT",
                         "MSGID_BUTTON_SLEEP", "MSGID_BUTTON_STOP", "MSGID_BUTTON_UP"}));

  const std::vector<std::string> known =
      queryColumn(build_paths::buildPath("KBDHELP_MSGDB").c_str(), "SELECT msgid FROM narrator_ru");
  const std::set<std::string> messages(known.begin(), known.end());
  const std::vector<std::string> columns = columnsOf(build_paths::buildPath("KBDHELP_DB").c_str());
  // Column 0 holds the button ids, which are keys and not spoken text, so the cells start at 1.
  for (size_t column = 1; column < columns.size(); ++column) {
    for (const std::string& cell :
         queryColumn(build_paths::buildPath("KBDHELP_DB").c_str(), "SELECT [" + columns[column] + "] FROM keyboard_help4")) {
      // The query helper reports a NULL cell as the word "NULL", so both forms of an unfilled cell
      // are caught here.
      EXPECT_FALSE(cell.empty() || cell == "NULL") << columns[column];
      std::istringstream ids(cell);
      // Splits at each single blank, so two blanks in a row give an empty id between them, which
      // no message matches: "A  B" reads as "A", "" and "B".
      for (std::string id; std::getline(ids, id, ' ');)
        EXPECT_TRUE(messages.count(id)) << columns[column] << ": no message " << id;
    }
  }
}

// Each test gets its own temporary folder with a small message database, two contexts and two
// buttons. Only the help source varies from build to build, and the output stays in place between
// builds of one test.
class KbdHelpDbBuild : public ::testing::Test {
protected:
  KbdHelpDbBuild()
  {
    sqlite3* db = nullptr;
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    m_folder.makeDir("/src");
    sqlite3_open(m_folder.hostPath("/src/msg2025.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE narrator_ru (msgid TEXT PRIMARY KEY, message TEXT);"
                 "INSERT INTO narrator_ru VALUES ('MSGID_A', 'a'), ('MSGID_B', 'b'),"
                 " ('MSGID_BUTTON_PLAY', 'p'), ('MSGID_BUTTON_STOP', 's');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A note, a CRLF line and an LF line together: the good build expects the column CTXID_ONE
    // with no carriage return in its name.
    m_folder.writeFile("/src/contexts.txt", "# columns\nCTXID_ONE\r\nHLPID_TWO\n");
    m_folder.writeFile("/src/buttons.txt", "MSGID_BUTTON_PLAY\nMSGID_BUTTON_STOP\n");
  }

  // Runs the build over one source with the given content.
  int build(const std::string& source)
  {
    // Overwrites the source of the previous build but leaves the output alone, which is what lets
    // a test check that a failed build kept the earlier database.
    m_folder.writeFile("/src/help.tsv", source);
    // The script takes its arguments by position: output, message database, contexts, buttons,
    // help source. The tests read 0 as success and anything else as a refusal.
    return runCommand({"sh", build_paths::buildPath("KBDHELP_BUILD_SCRIPT"), out(), m_folder.hostPath("/src/msg2025.db"),
                       m_folder.hostPath("/src/contexts.txt"), m_folder.hostPath("/src/buttons.txt"),
                       m_folder.hostPath("/src/help.tsv")},
                      {std::string("SQLITE3=") + SQLITE3_TOOL});
  }
  std::string out() const { return m_folder.hostPath("/image/keyboard_help.sqlite3"); }

  cTempDeviceRoot m_folder;
};

// Fields are context, button and message ids, parted by tabs. A line with "*" fills that button's
// cell in every context that has no line of its own.
const char* const kGoodSource =
    "# notes and blank lines are not cells\n\n"
    "*\tMSGID_BUTTON_PLAY\tMSGID_A\n"
    "*\tMSGID_BUTTON_STOP\tMSGID_B\r\n"
    "HLPID_TWO\tMSGID_BUTTON_PLAY\tMSGID_B MSGID_A\n";

// For PLAY, CTXID_ONE takes the default MSGID_A while HLPID_TWO has its own line and gets "MSGID_B
// MSGID_A". STOP has only a default, so both contexts get MSGID_B, without the carriage return
// that ends its line.
TEST_F(KbdHelpDbBuild, ColumnsFromTheContextsCellsFromTheSourceWithDefaults)
{
  ASSERT_EQ(build(kGoodSource), 0);

  EXPECT_EQ(columnsOf(out()), (std::vector<std::string>{"button", "CTXID_ONE", "HLPID_TWO"}));
  EXPECT_EQ(queryColumn(out(), "SELECT button || '|' || CTXID_ONE || '|' || HLPID_TWO "
                               "FROM keyboard_help4 ORDER BY button"),
            (std::vector<std::string>{"MSGID_BUTTON_PLAY|MSGID_A|MSGID_B MSGID_A",
                                      "MSGID_BUTTON_STOP|MSGID_B|MSGID_B"}));
}

// All cases but one add a single faulty line to the good source, so the added line alone can cause
// the refusal. The exception gives a default for PLAY only, which leaves the STOP cells empty.
TEST_F(KbdHelpDbBuild, FaultySourcesFailAndKeepThePreviousDatabase)
{
  ASSERT_EQ(build(kGoodSource), 0);
  const std::vector<std::string> before =
      queryColumn(out(), "SELECT button || CTXID_ONE || HLPID_TWO FROM keyboard_help4");

  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"id missing from msg2025.db", std::string(kGoodSource) + "CTXID_ONE\tMSGID_BUTTON_STOP\tMSGID_C\n"},
      {"two blanks", std::string(kGoodSource) + "CTXID_ONE\tMSGID_BUTTON_STOP\tMSGID_A  MSGID_B\n"},
      {"empty description", std::string(kGoodSource) + "CTXID_ONE\tMSGID_BUTTON_STOP\t\n"},
      {"unknown context", std::string(kGoodSource) + "CTXID_THREE\tMSGID_BUTTON_STOP\tMSGID_A\n"},
      {"unknown button", std::string(kGoodSource) + "CTXID_ONE\tMSGID_BUTTON_UP\tMSGID_A\n"},
      {"repeated line", std::string(kGoodSource) + "HLPID_TWO\tMSGID_BUTTON_PLAY\tMSGID_A\n"},
      {"cell left without a description", "*\tMSGID_BUTTON_PLAY\tMSGID_A\n"},
      {"line without three fields", std::string(kGoodSource) + "CTXID_ONE MSGID_BUTTON_STOP MSGID_A\n"},
      {"quote in a field", std::string(kGoodSource) + "CTXID_ONE\tMSGID_BUTTON_STOP\tMSGID_A');--\n"},
  };
  for (const auto& c : cases) {
    // These are expectations rather than assertions, so one accepted source does not hide the
    // results of the cases after it.
    EXPECT_NE(build(c.source), 0) << c.name;
    EXPECT_EQ(queryColumn(out(), "SELECT button || CTXID_ONE || HLPID_TWO FROM keyboard_help4"),
              before)
        << c.name;
  }

  // Contexts become column names, so a line holding a bracket, blanks and SQL has to be refused as
  // a name.
  m_folder.writeFile("/src/contexts.txt", "CTXID_ONE\nCTXID_X] TEXT); DROP TABLE x; --\n");
  EXPECT_NE(build(kGoodSource), 0) << "context that is no identifier";
  // Sound contexts are put back first, so that the missing message database is the only reason
  // left for the next build to fail.
  m_folder.writeFile("/src/contexts.txt", "CTXID_ONE\nHLPID_TWO\n");
  m_folder.remove("/src/msg2025.db");
  EXPECT_NE(build(kGoodSource), 0) << "no message database";
  // The sqlite3 tool creates a database that it is told to open and cannot find; the failed build
  // must not leave such an empty file behind.
  EXPECT_FALSE(m_folder.exists("/src/msg2025.db"));
}

}  // namespace
