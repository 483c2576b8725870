// The help database as the build makes it: a section for every help id the program passes,
// every sentence with its text and a clip the phrase builder accepts, and a build that refuses
// a malformed manual source without touching the previous database.
#include "resources/tests/msgid_sources.h"
#include "resources/tests/run_command.h"
#include "sound/phrase/phrase_clip_header.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Help ids that callers still to come (the readers, radio, internet and menus) pass.
const char* const kCallerHelpIds[] = {
    "HLPID_TALKING_BOOK_MODE", "HLPID_DAISY_MODE",     "HLPID_TEXT_MODE",    "HLPID_PLAYER_MODE_INTERNAL",
    "HLPID_PLAYER_MODE_EXTERNAL", "HLPID_RADIO_MODE", "HLPID_INTERNET_MODE", "HLPID_4G_ROUTER_HELP",
    "HLPID_TIME_SETUP",        "HLPID_MENU_SETTINGS",  "HLPID_BLUETOOTH",    "HLPID_PLAYER_SETTINGS_PART",
};

bool skippedHelpFolder(const std::string& name)
{
  static const std::set<std::string> kSkipped = {"tests", "testsupport", "bench", "fuzz", "demo-root"};
  // The build test is a prefix match, so "build-arm" is skipped as well as "build". The empty name
  // is tested first because name[0] is read next.
  return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0 || kSkipped.count(name) != 0;
}

// The help ids that string literals of the product sources name.
std::set<std::string> helpIdsInSources(const fs::path& root)
{
  static const std::regex kHelpId("HLPID_[A-Z0-9_]+");
  std::set<std::string> ids;
  // The iterator is kept by hand, not hidden in a range loop, because skipping a folder needs a
  // call on the iterator itself.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    if (entry.is_symlink() || (entry.is_directory() && skippedHelpFolder(entry.path().filename().string()))) {
      // Without this, `continue` would pass over the folder's own entry but still go down into it.
      // Symbolic links are not followed either, so the walk stays inside the tree.
      it.disable_recursion_pending();
      continue;
    }
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The whole literal must be an id. A longer text that merely mentions one, such as an error
    // message, does not count as passing it.
    for (const std::string& literal : cpp_string_literals(text))
      if (std::regex_match(literal, kHelpId))
        ids.insert(literal);
  }
  return ids;
}

// Column 0 of every row of `sql` as text ("NULL" for NULL).
std::vector<std::string> column(const std::string& path, const char* sql)
{
  // A database that does not open or a query that does not compile gives an empty list, so the
  // caller's comparison fails instead of the test crashing.
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
    // Harmless when the prepare failed, as finalizing a null statement does nothing.
    sqlite3_finalize(statement);
  }
  // Runs after a failed open as well, since SQLite usually hands out a handle even then and it
  // must be released.
  sqlite3_close(db);
  return out;
}

}  // namespace

TEST(HelpDb, EveryHelpIdThatTheProgramPassesHasASectionWithSentences)
{
  // The inner joins drop a section that has no chapter, or whose chapters have no sentences. The
  // rows come one per sentence, hence DISTINCT.
  const std::vector<std::string> sections = column(
      build_paths::buildPath("HELP_DB").c_str(),
      "SELECT DISTINCT [sections].[section_sid] FROM [sections] JOIN [chapters] ON [sections].[section_sid] = "
      "[chapters].[section] JOIN [sentences] ON [chapters].[chapter_id] = [sentences].[chapter]");
  const std::set<std::string> readable(sections.begin(), sections.end());

  std::set<std::string> passed = helpIdsInSources(build_paths::buildPath("VOCAMOR_SOURCE_DIR").c_str());
  // Checked before the fixed ids are added; afterwards the set could not be empty and a scan that
  // found nothing would go unnoticed.
  EXPECT_FALSE(passed.empty()) << "no help id found under " << build_paths::buildPath("VOCAMOR_SOURCE_DIR");
  passed.insert(std::begin(kCallerHelpIds), std::end(kCallerHelpIds));
  for (const std::string& id : passed)
    EXPECT_TRUE(readable.count(id)) << id << " has no section with sentences in " << build_paths::buildPath("HELP_DB");
}

TEST(HelpDb, EverySentenceHasItsTextAndAClipThePhraseBuilderPlays)
{
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(build_paths::buildPath("HELP_DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sentence_id, voicing, wav_yandex FROM sentences", -1, &statement, nullptr),
            SQLITE_OK);
  // Counted so that an empty table, for which the loop checks nothing, still fails at the end.
  int rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    const int id = sqlite3_column_int(statement, 0);
    EXPECT_NE(sqlite3_column_text(statement, 1), nullptr) << "sentence " << id;
    const auto* clip = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 2));
    // Asked for after the blob, so the length belongs to the same representation of the column as
    // the pointer.
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement, 2));
    // Ends the test on a missing clip, because the pointer is read by the header check that
    // follows.
    ASSERT_NE(clip, nullptr) << "sentence " << id;
    size_t offset = 0;
    // A null result means that the clip is accepted; anything else is a refusal.
    EXPECT_EQ(phrase_clip_audio_offset(clip, bytes, &offset), nullptr) << "sentence " << id;
    // A spoken sentence lasts well over a tenth of a second: 32 kbit/s make 400 bytes.
    EXPECT_GT(bytes, 400u) << "sentence " << id;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_GT(rows, 0);
}

class HelpDbBuild : public ::testing::Test {
protected:
  // Runs the build over `source` with a voice tool that records nothing.
  int build(const std::string& source)
  {
    m_folder.writeFile("/src/manual.tsv", source);
    // The standard command `true` takes the place of the voice tool: it succeeds without touching
    // the database, so these tests need no speech synthesis. The SQLite program comes in through
    // the environment. A test's builds share one output path, which lets a later build meet the
    // database of an earlier one.
    return runCommand({"sh", build_paths::buildPath("HELP_BUILD_SCRIPT"), out(), build_paths::buildPath("HELP_SCHEMA"),
                       "true", m_folder.hostPath("/src/manual.tsv")},
                      {std::string("SQLITE3=") + SQLITE3_TOOL});
  }
  std::string out() const { return m_folder.hostPath("/image/help.sqlite3"); }

  cTempDeviceRoot m_folder;
};

TEST_F(HelpDbBuild, SourceLinesBecomeSectionsChaptersAndSentencesInOrder)
{
  // One source covers several rules: the note and the blank line yield no rows, the carriage
  // return after the first title is dropped, and a quote followed by SQL is stored as plain text
  // and not run.
  ASSERT_EQ(build("# a note\n\nS\tHLPID_A\tПервый\r\nC\tГлава\nT\tit's; DROP TABLE sections; --\nT\tДва.\n"
                  "S\tHLPID_B\tВторой\nC\tГлава Б\nT\tТри.\n"),
            0);
  EXPECT_EQ(column(out(), "SELECT section_id || ' ' || section_sid || ' ' || voicing FROM sections ORDER BY 1"),
            (std::vector<std::string>{"1 HLPID_A Первый", "2 HLPID_B Второй"}));
  EXPECT_EQ(column(out(), "SELECT chapter_id || ' ' || section || ' ' || voicing FROM chapters ORDER BY 1"),
            (std::vector<std::string>{"1 HLPID_A Глава", "2 HLPID_B Глава Б"}));
  // Ids count on through the whole manual and do not restart under a new parent: the third
  // sentence is number 3 and points to chapter 2. Sorting this joined text is right while the ids
  // have one digit.
  EXPECT_EQ(column(out(), "SELECT sentence_id || ' ' || chapter || ' ' || voicing FROM sentences ORDER BY 1"),
            (std::vector<std::string>{"1 1 it's; DROP TABLE sections; --", "2 1 Два.", "3 2 Три."}));
}

TEST_F(HelpDbBuild, MalformedSourceFailsAndKeepsThePreviousDatabase)
{
  // The repeated id comes after a complete, valid section, so a build that wrote its output as it
  // read would leave part of the new manual behind.
  const struct {
    const char* name;
    const char* source;
  } cases[] = {
      {"help id repeated", "S\tHLPID_A\tа\nC\tб\nT\tв\nS\tHLPID_A\tг\n"},
      {"malformed help id", "S\tHLPID_a-b\tа\n"},
      {"section without a title", "S\tHLPID_A\n"},
      {"chapter outside a section", "C\tглава\n"},
      {"sentence outside a chapter", "S\tHLPID_A\tа\nT\tтекст\n"},
      {"empty sentence", "S\tHLPID_A\tа\nC\tб\nT\t\n"},
      {"unknown line", "X\tчто-то\n"},
  };
  // A good build comes first, giving the failing ones something to lose.
  ASSERT_EQ(build("S\tHLPID_KEEP\tа\nC\tб\nT\tв\n"), 0);
  for (const auto& c : cases) {
    EXPECT_NE(build(c.source), 0) << c.name;
    // Looked at after each failure, so the case that damaged the database is the one named.
    EXPECT_EQ(column(out(), "SELECT section_sid FROM sections"), (std::vector<std::string>{"HLPID_KEEP"})) << c.name;
  }
}
