// The built message database against every id the program can speak: the catalogue, the ids
// formed by rule at run time and the ids named in the sources. Each needs a row whose text the
// synthesiser can read: valid UTF-8 that has a Windows-1251 form.
#include "resources/tests/msgid_sources.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <iconv.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The query of the phrase builder, with the id bound instead of formatted in.
const char* const kReaderQuery =
    "SELECT CASE WHEN vorn_specific IS NULL THEN message ELSE vorn_specific END as vorn, "
    "CASE WHEN alyona_specific IS NULL THEN message ELSE alyona_specific END as alyona, "
    "CASE WHEN rhvoice_specific IS NULL THEN message ELSE rhvoice_specific END as rhvoice, "
    "CASE WHEN vorn_blob_invalid = 1 THEN null ELSE vorn_blob END as vorn_mp3, vorn_blob_md5 "
    "FROM [narrator_ru] WHERE msgid=?";

// The test runner supplies the build folder through the environment; without it the path is taken
// from the current directory.
std::string builtDatabasePath()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/image/Internal Card/bin/msg2025.db";
}

// What one voice of the reader gets for an id.
struct ReaderRow {
  // Each holds the voice's own wording where the row has one and the common message otherwise. A
  // NULL text arrives as an empty string.
  std::string vorn, alyona, rhvoice;
};

// The built database, opened read-only as the program opens it.
class cBuiltMessageDb {
public:
  // Failures are recorded but do not stop the test: m_query stays null, and read() then finds no
  // row for any id.
  cBuiltMessageDb()
  {
    if (sqlite3_open_v2(builtDatabasePath().c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << builtDatabasePath() << ": " << sqlite3_errmsg(m_db);
      return;
    }
    if (sqlite3_prepare_v2(m_db, kReaderQuery, -1, &m_query, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "the reader's query fails: " << sqlite3_errmsg(m_db);
  }
  ~cBuiltMessageDb()
  {
    // The query goes first, because sqlite3_close refuses to close a connection that still has
    // open statements.
    sqlite3_finalize(m_query);
    sqlite3_close(m_db);
  }
  // A copy would finalise and close the same handles a second time.
  cBuiltMessageDb(const cBuiltMessageDb&) = delete;
  cBuiltMessageDb& operator=(const cBuiltMessageDb&) = delete;

  // The row the reader's query gives for the id, none without a row.
  std::optional<ReaderRow> read(const std::string& id)
  {
    if (m_query == nullptr)
      return std::nullopt;
    // The statement is shared by all reads and still stands on the row of the last one; SQLite
    // refuses a new binding until it is reset.
    sqlite3_reset(m_query);
    sqlite3_bind_text(m_query, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(m_query) != SQLITE_ROW)
      return std::nullopt;
    ReaderRow row;
    // The texts are copied into the row, since SQLite's pointers to them lapse with the next
    // reset.
    row.vorn = column(0);
    row.alyona = column(1);
    row.rhvoice = column(2);
    return row;
  }

  // Every id of the table.
  std::vector<std::string> ids()
  {
    std::vector<std::string> all;
    sqlite3_stmt* statement = nullptr;
    if (m_db == nullptr ||
        sqlite3_prepare_v2(m_db, "SELECT msgid FROM narrator_ru", -1, &statement, nullptr) !=
            SQLITE_OK) {
      ADD_FAILURE() << "cannot list the ids";
      return all;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
      all.push_back(text(statement, 0));
    sqlite3_finalize(statement);
    return all;
  }

private:
  static std::string text(sqlite3_stmt* statement, int column)
  {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
  }
  std::string column(int index) const { return text(m_query, index); }

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_query = nullptr;
};

// The ids among `ids` that have no row with a non-blank text.
std::vector<std::string> idsWithoutText(cBuiltMessageDb& db, const std::vector<std::string>& ids)
{
  // Judges by the alyona text, which is the common message unless the row has a wording for that
  // voice. An absent row, an empty text and one of blanks and tabs alone all count as missing.
  std::vector<std::string> missing;
  for (const std::string& id : ids) {
    const std::optional<ReaderRow> row = db.read(id);
    if (!row || row->alyona.find_first_not_of(" \t") == std::string::npos)
      missing.push_back(id);
  }
  return missing;
}

std::string joined(const std::vector<std::string>& items)
{
  std::string out;
  for (const std::string& item : items)
    out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Ids that code forms at run time: a prefix completed by a number or a name.
struct IdFamily {
  std::string prefix;
  std::vector<std::string> completions;
};

// Spells out the ids that no source names in full, so that each can be looked up like a catalogue
// id. A new rule in the program needs its family here, or the test of the named ids reports its
// prefix.
std::vector<IdFamily> idFamilies()
{
  // 1 and 2 occur only with a suffix, which is why the loop over plain numbers starts at 3.
  IdFamily plain{"MSGID_", {"0", "1_1", "1_2", "1_3", "2_1", "2_2"}};
  for (int n = 3; n <= 19; ++n)
    plain.completions.push_back(std::to_string(n));
  // Adds 100 to 900 and 20 to 90. Digit 1 gives only 100, because 10 is already among the numbers
  // from 3 to 19.
  for (int digit = 1; digit <= 9; ++digit) {
    if (digit >= 2)
      plain.completions.push_back(std::to_string(digit * 10));
    plain.completions.push_back(std::to_string(digit * 100));
  }
  // Three powers with three endings each give nine ids, from MSGID_1000_1 to MSGID_1000000000_3.
  for (const char* power : {"1000", "1000000", "1000000000"})
    for (const char* form : {"_1", "_2", "_3"})
      plain.completions.push_back(std::string(power) + form);
  const char* const kCalendar[] = {"MONDAY",  "TUESDAY",  "WEDNESDAY", "THURSDAY", "FRIDAY",
                                   "SATURDAY", "SUNDAY",  "JANUARY",   "FEBRUARY", "MARCH",
                                   "APRIL",   "MAY",      "JUNE",      "JULY",     "AUGUST",
                                   "SEPTEMBER", "OCTOBER", "NOVEMBER",  "DECEMBER"};
  for (const char* name : kCalendar)
    plain.completions.push_back(name);
  // The months, after the seven weekdays, have a second (genitive) id as well.
  for (size_t month = 7; month < std::size(kCalendar); ++month)
    plain.completions.push_back(std::string(kCalendar[month]) + "2");

  IdFamily dayOrdinals{"MSGID_O_", {"20", "30"}};
  IdFamily yearOrdinals{"MSGID_O1_", {"2000"}};
  // Both families get 1 to 19 here. 20 is added for the years only, as the day list already starts
  // with it.
  for (int n = 1; n <= 20; ++n) {
    if (n <= 19)
      dayOrdinals.completions.push_back(std::to_string(n));
    yearOrdinals.completions.push_back(std::to_string(n));
  }
  for (int tens = 30; tens <= 90; tens += 10)
    yearOrdinals.completions.push_back(std::to_string(tens));

  IdFamily latinLetters{"MSGID_EN_", {}};
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    latinLetters.completions.push_back(std::string(1, letter));

  IdFamily curlErrors{"MSGID_CURLE_ERROR_", {}};
  // The range follows the libcurl headers used for the build, CURL_LAST excluded, so a libcurl
  // with more error codes makes the test ask for more messages.
  for (int code = CURLE_OK; code < CURL_LAST; ++code)
    curlErrors.completions.push_back(std::to_string(code));

  return {plain, dayOrdinals, yearOrdinals, latinLetters, curlErrors};
}

// The prefix must be equal, not merely begin alike: "MSGID_O_" does not fall under "MSGID_". The
// pointer leads into the caller's vector and is good only as long as that vector is.
const IdFamily* familyOfPrefix(const std::vector<IdFamily>& families, const std::string& prefix)
{
  for (const IdFamily& family : families)
    if (family.prefix == prefix)
      return &family;
  return nullptr;
}

std::vector<std::string> catalogueIds()
{
  std::ifstream in(build_paths::buildPath("MSGDB_CATALOGUE").c_str());
  // An ASSERT would need a function returning void, so an unreadable file is recorded here and
  // gives an empty list.
  EXPECT_TRUE(in) << "cannot read " << build_paths::buildPath("MSGDB_CATALOGUE");
  std::vector<std::string> ids;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      ids.push_back(line);
  return ids;
}

TEST(MessageCatalogue, ListsEachWellFormedIdOnce)
{
  const std::vector<std::string> ids = catalogueIds();
  // At least one character must follow the prefix and the last may not be an underscore, so
  // "MSGID_" and "MSGID_A_" are both malformed.
  const std::regex form("MSGID_[A-Za-z0-9_]*[A-Za-z0-9]");
  std::vector<std::string> malformed;
  for (const std::string& id : ids)
    if (!std::regex_match(id, form))
      malformed.push_back(id);

  // The exact count makes every change to the catalogue a deliberate one: adding or dropping an id
  // means changing this number too.
  EXPECT_EQ(ids.size(), 946u);
  // A set drops repeats, so the sizes differ as soon as one id is listed twice.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_TRUE(malformed.empty()) << joined(malformed);
}

TEST(MessageCatalogue, EveryCatalogueIdHasAText)
{
  cBuiltMessageDb db;
  const std::vector<std::string> missing = idsWithoutText(db, catalogueIds());
  EXPECT_TRUE(missing.empty()) << "no text for " << joined(missing);
}

TEST(MessageCatalogue, EveryIdOfTheRuleFamiliesHasAText)
{
  cBuiltMessageDb db;
  for (const IdFamily& family : idFamilies()) {
    std::vector<std::string> ids;
    for (const std::string& completion : family.completions)
      ids.push_back(family.prefix + completion);
    const std::vector<std::string> missing = idsWithoutText(db, ids);
    EXPECT_TRUE(missing.empty()) << family.prefix << "...: no text for " << joined(missing);
  }
}

// Handles three kinds of literal: full ids are looked up in the database, while prefixes and
// formats are matched against the rule families, whose ids the test above has looked up.
TEST(MessageCatalogue, EveryIdNamedInTheSourcesHasAText)
{
  const MsgidLiterals named = msgid_literals_in_tree(build_paths::buildPath("VOCAMOR_SOURCE_DIR").c_str());
  const std::vector<IdFamily> families = idFamilies();
  cBuiltMessageDb db;

  std::vector<std::string> ids;
  for (const auto& [id, file] : named.ids)
    ids.push_back(id);
  std::vector<std::string> missing;
  // The file that names the id is added, so that the failure message shows where to look.
  for (const std::string& id : idsWithoutText(db, ids))
    missing.push_back(id + " (" + named.ids.at(id) + ")");
  EXPECT_TRUE(missing.empty()) << "no text for " << joined(missing);

  // A prefix or format that code completes must belong to a family checked above.
  const std::regex numberFormat("(MSGID_[A-Za-z0-9_]*_)%l{0,2}[diu]");
  for (const std::string& prefix : named.prefixes)
    EXPECT_NE(familyOfPrefix(families, prefix), nullptr) << "no rule family for " << prefix;
  // Only a plain integer at the very end is accepted: "MSGID_CURLE_ERROR_%d" yields the prefix
  // MSGID_CURLE_ERROR_, whereas "%s" or a padded "%02d" does not match and is reported.
  for (const std::string& format : named.formats) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(format, match, numberFormat) &&
                familyOfPrefix(families, match[1].str()) != nullptr)
        << "no rule family for " << format;
  }
}

// iconv refuses broken UTF-8 and characters that Windows-1251 lacks.
bool hasWindows1251Form(const std::string& utf8)
{
  iconv_t converter = iconv_open("WINDOWS-1251", "UTF-8");
  // A system without this conversion counts as a refusal, so every id would then be reported.
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  std::string input = utf8;
  // Windows-1251 takes one byte a character, so the result is never longer than the UTF-8 input:
  // "бэ" shrinks from four bytes to two. The extra byte keeps the buffer from being empty for an
  // empty text.
  std::string output(input.size() + 1, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  // Any result but -1 is a success, as iconv otherwise returns a count of inexact conversions. The
  // input must also be used up to its last byte.
  const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  return converted && inLeft == 0;
}

TEST(MessageCatalogue, EveryVoiceGetsAWindows1251Text)
{
  cBuiltMessageDb db;
  // Takes the ids from the table itself, so rows that neither the catalogue nor a source names are
  // checked too.
  const std::vector<std::string> ids = db.ids();
  std::vector<std::string> unreadable;
  for (const std::string& id : ids) {
    const std::optional<ReaderRow> row = db.read(id);
    // An empty text passes the conversion; whether an id has a text at all is for the tests above.
    if (!row || !hasWindows1251Form(row->vorn) || !hasWindows1251Form(row->alyona) ||
        !hasWindows1251Form(row->rhvoice))
      unreadable.push_back(id);
  }

  // With no rows there would be nothing unreadable and the check below would pass, so at least 942
  // rows are required.
  EXPECT_GT(ids.size(), 941u);
  EXPECT_TRUE(unreadable.empty()) << "not Windows-1251 text: " << joined(unreadable);
}

}  // namespace
