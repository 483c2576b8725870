// What the spoken-manual tests share: speech on the null device at a moderate program pace
// with the message rows the manual says, a help database made in the test (two sections of
// two chapters of two sentences, each sentence one number word), the manual run on a thread
// of its own while the test hands it keys, and the transcript read back in short form.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/manual/cHelpPlayer.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <sqlite3.h>

#include <future>
#include <string>
#include <vector>

namespace manual_test {

using spoken_test::Ids;

// The voicing of sentence n (1..8).
inline std::string word(int n)
{
  static const char* const kWords[] = {"один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь"};
  return kWords[n - 1];
}

// One key handed to the manual: put into the mailbox once the transcript shows `after`
// (empty: before the manual starts), so that the reading loop takes it at its next wait; key 0
// only waits for the line.
struct Step {
  std::string after;
  int key;
};

class cManualTest : public spoken_test::cSpokenTest {
protected:
  cManualTest()
  {
    // Slow enough that a key handed over after a line is there before the next wait ends.
    clock_set_time_scale(5);
    kbd_init();
    g_help_position = 0;
    known({"LOUD_HELP", "CONTEXT_HELP", "LOUD_HELP_EXIT", "DB_HELP_ERROR", "PASS_BY_SECTIONS",
           "PASS_BY_CHAPTERS", "PASS_BY_SENTENCE", "HELP_BEGIN", "ERROR"});
    m_root.makeDir("/Internal Card/bin");
  }

  std::string helpDbHost() const { return m_root.hostPath(kHelpDbPath); }

  // Sections HLPID_A (chapters 1, 2) and HLPID_B (chapters 3, 4); chapter c holds sentences
  // 2c-1 and 2c with their number words and no clips.
  void makeHelpDb()
  {
    exec("CREATE TABLE sections (section_id INTEGER PRIMARY KEY, section_sid TEXT, voicing TEXT);"
         "CREATE TABLE chapters (chapter_id INTEGER PRIMARY KEY, section TEXT, voicing TEXT);"
         "CREATE TABLE sentences (sentence_id INTEGER PRIMARY KEY, chapter INTEGER, voicing TEXT, "
         "wav_yandex BLOB);"
         "INSERT INTO sections VALUES (1, 'HLPID_A', 'А'), (2, 'HLPID_B', 'Б');"
         "INSERT INTO chapters VALUES (1, 'HLPID_A', 'а1'), (2, 'HLPID_A', 'а2'), (3, 'HLPID_B', 'б1'),"
         "(4, 'HLPID_B', 'б2');");
    for (int n = 1; n <= 8; ++n) setSentence(n, word(n), "");
  }

  // Replaces sentence n of chapter (n+1)/2; an empty clip is stored as NULL.
  void setSentence(int n, const std::string& voicing, const std::string& clip)
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(helpDbHost().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sentences VALUES (?1, ?2, ?3, ?4)", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_int(statement, 1, n);
    sqlite3_bind_int(statement, 2, (n + 1) / 2);
    sqlite3_bind_text(statement, 3, voicing.c_str(), -1, SQLITE_TRANSIENT);
    if (clip.empty())
      sqlite3_bind_null(statement, 4);
    else
      sqlite3_bind_blob(statement, 4, clip.data(), static_cast<int>(clip.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  // Runs PlayLoudHelp on a thread and hands it the keys of `steps` in order; the items heard,
  // in short form. Fails the test when the reading does not end within the bound.
  Ids read(const char* helpId, const std::vector<Step>& steps = {})
  {
    newLines();
    // Triggers are looked for only in what this reading says.
    cTranscriptReader reader(m_transcript);
    for (size_t i = reader.allLines().size(); i > 0; --i) reader.waitForLine("", std::chrono::milliseconds(0));
    size_t next = 0;
    if (next < steps.size() && steps[next].after.empty())
      kbd_replace_pending_key(steps[next++].key);
    auto done = std::async(std::launch::async, [helpId] { PlayLoudHelp(helpId); });
    for (; next < steps.size(); ++next) {
      EXPECT_TRUE(reader.waitForLine(steps[next].after)) << steps[next].after;
      if (steps[next].key != 0)
        kbd_replace_pending_key(steps[next].key);
    }
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    done.wait();
    return heard();
  }

  // The transcript since the last read in short form: message ids without "MSGID_", the text
  // of a plain text, "clip" or "clip <text>", "signal N".
  Ids heard()
  {
    Ids out;
    for (const std::string& line : newLines()) out.push_back(shortForm(line));
    return out;
  }

  static std::string shortForm(const std::string& line)
  {
    if (line.rfind("MSGID_", 0) == 0)
      return line.substr(6, line.find(' ') - 6);
    if (line.rfind("text ", 0) == 0)
      return line.substr(5);
    return line;
  }

  // The number words of sentences `first`..`last`.
  static Ids words(int first, int last)
  {
    Ids out;
    for (int n = first; n <= last; ++n) out.push_back(word(n));
    return out;
  }

  // What a phrase's chunks put into the transcript, in short form.
  static Ids shortForm(const cComplexPhrase& phrase)
  {
    Ids out;
    for (const auto& chunk : phrase.chunks()) out.push_back(shortForm(chunk.transcript));
    return out;
  }

  // Runs SQL on the help database.
  void exec(const char* sql)
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(helpDbHost().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  cScriptedKeys m_keys;
};

// `a` followed by `b`.
inline Ids operator+(Ids a, const Ids& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace manual_test
