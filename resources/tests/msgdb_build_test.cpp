// The build of the message database from its text sources: rows as written, notes skipped,
// and for every malformed source a failed build that leaves the previous database as it was.
#include "resources/tests/run_command.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The rows of narrator_ru as "id|message|specific wordings, clip, invalid flag, digest".
std::vector<std::string> tableRows(const std::string& path)
{
  // Stays empty when the file cannot be opened or the query fails, for instance because a column
  // is absent, so a comparison with expected rows fails then.
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  // Joining a NULL with || would make the whole line NULL; quote() turns it into the word NULL
  // instead. Sorting by id makes the result independent of the order in which the rows were
  // inserted.
  const char* query =
      "SELECT msgid || '|' || message || '|' || quote(vorn_specific) || ' ' || "
      "quote(alyona_specific) || ' ' || quote(rhvoice_specific) || ' ' || quote(vorn_blob) || "
      "' ' || vorn_blob_invalid || ' ' || quote(vorn_blob_md5) FROM narrator_ru ORDER BY msgid";
  if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK)
    while (sqlite3_step(statement) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

class MessageDbBuild : public ::testing::Test {
protected:
  // Runs the build over the given sources (device paths under the temporary folder).
  int build(const std::vector<std::string>& sources)
  {
    // The script takes the output, the schema and then any number of sources, which are passed in
    // the order given.
    std::vector<std::string> argv = {"sh", build_paths::buildPath("MSGDB_BUILD_SCRIPT"), out(), build_paths::buildPath("MSGDB_SCHEMA")};
    for (const std::string& source : sources)
      argv.push_back(m_folder.hostPath(source));
    return runCommand(argv, {std::string("SQLITE3=") + SQLITE3_TOOL});
  }
  std::string out() const { return m_folder.hostPath("/image/msg2025.db"); }

  cTempDeviceRoot m_folder;
};

// Between them the sources have a note, a blank line, a CRLF ending and a last line with no
// newline. The MSGID_QUOTE text holds both kinds of quotes and an SQL statement, and must arrive
// in the table as plain text.
TEST_F(MessageDbBuild, EachLineBecomesARowWithoutVoiceWordingsOrClip)
{
  m_folder.writeFile("/src/a.tsv",
                     "# notes and blank lines are not rows\n\n"
                     "MSGID_DONE\tВыполнено.\r\n"
                     "MSGID_QUOTE\tit's \"quoted\"; DROP TABLE narrator_ru; --\n");
  m_folder.writeFile("/src/b.tsv", "MSGID_RU_Be\tбэ");

  ASSERT_EQ(build({"/src/a.tsv", "/src/b.tsv"}), 0);

  EXPECT_EQ(tableRows(out()),
            (std::vector<std::string>{
                "MSGID_DONE|Выполнено.|NULL NULL NULL NULL 0 NULL",
                "MSGID_QUOTE|it's \"quoted\"; DROP TABLE narrator_ru; --|NULL NULL NULL NULL 0 NULL",
                "MSGID_RU_Be|бэ|NULL NULL NULL NULL 0 NULL"}));
}

struct MalformedCase {
  const char* name;
  // Every file listed is written and passed to the build in this order, so a case can spread its
  // fault over two sources.
  std::vector<std::pair<const char*, const char*>> files;  // device path, content
};

// Together the cases fix the line format: an id, one tab, then text that is not blank. The id is
// MSGID_ followed by at least one more character, with no sign such as "-", and may occur once
// over all sources.
const MalformedCase kMalformed[] = {
    {"id repeated in one source", {{"/src/a.tsv", "MSGID_X\tодин\nMSGID_X\tдва\n"}}},
    {"id repeated across sources", {{"/src/a.tsv", "MSGID_X\tодин\n"}, {"/src/b.tsv", "MSGID_X\tдва\n"}}},
    {"line without a tab", {{"/src/a.tsv", "MSGID_X текст\n"}}},
    {"tab inside the text", {{"/src/a.tsv", "MSGID_X\tодин\tдва\n"}}},
    {"empty text", {{"/src/a.tsv", "MSGID_X\t\n"}}},
    {"blank text", {{"/src/a.tsv", "MSGID_X\t \t \n"}}},
    {"id without the prefix", {{"/src/a.tsv", "DONE\tВыполнено.\n"}}},
    {"prefix alone", {{"/src/a.tsv", "MSGID_\tпусто\n"}}},
    {"sign inside the id", {{"/src/a.tsv", "MSGID_A-B\tтекст\n"}}},
};

TEST_F(MessageDbBuild, MalformedSourcesFailAndKeepThePreviousDatabase)
{
  // Lies outside /src, which is removed after each case.
  m_folder.writeFile("/good.tsv", "MSGID_KEPT\tпрежний текст\n");
  ASSERT_EQ(build({"/good.tsv"}), 0);
  const std::vector<std::string> previous = tableRows(out());
  // An unreadable database also gives an empty list, so without this check two failed reads would
  // compare as equal and prove nothing.
  ASSERT_EQ(previous.size(), 1u);

  for (const MalformedCase& c : kMalformed) {
    std::vector<std::string> sources;
    for (const auto& [path, content] : c.files) {
      m_folder.writeFile(path, content);
      sources.push_back(path);
    }
    EXPECT_NE(build(sources), 0) << c.name;
    EXPECT_EQ(tableRows(out()), previous) << c.name;
    // A refused build must not leave this side file next to the database either.
    EXPECT_FALSE(std::filesystem::exists(out() + ".build")) << c.name;
    m_folder.remove("/src");
  }
}

// A call without sources has its own exit status, 2, while for an absent source any failure will
// do. No good build comes first here, so a database found at the end could only come from one of
// these failed calls.
TEST_F(MessageDbBuild, MissingArgumentsOrSourcesFail)
{
  EXPECT_EQ(
      runCommand({"sh", build_paths::buildPath("MSGDB_BUILD_SCRIPT"), out(), build_paths::buildPath("MSGDB_SCHEMA")}), 2);
  EXPECT_NE(build({"/no/such.tsv"}), 0);
  EXPECT_FALSE(std::filesystem::exists(out()));
}

}  // namespace
