/*
 * Speaks the help database sentence by sentence and lets the keypad steer the reading.
 * PlayLoudHelp runs openDb, whose loop alternates between a spoken sentence and a wait for a key.
 * A reading is one open statement: say prepares it at a sentence id, nextSentence steps it, and
 * both hand the row to sayCurrent, which stores the row's ids as the position. Keys do not move
 * that statement; nav finds the target with a query of its own and changes the ids, and say then
 * starts a new reading there. g_help_position carries the place from one whole-manual reading to
 * the next.
 */
#include "app/manual/cHelpPlayer.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <sqlite3.h>

#include <string>

const char* const kHelpDbPath = "/Internal Card/bin/help_kvra302.sqlite3";

// Written by whole-manual readings alone: set when a key steers or stops the reading, back to 0
// when the reading reaches its end.
int g_help_position = 0;

namespace {

// Go-to-start presses closer than this walk on from the chapter to the section and the manual.
constexpr uint32_t kGoStartRepeatMs = 5000;

// The WHERE clause stays open so that say can append the section filter and the order. With >= a
// start id that has no row falls on the next one that has, so 0 begins at the lowest sentence.
constexpr const char* kReadingSql =
    "SELECT [sections].[section_id], [sections].[voicing], [chapters].[chapter_id], [chapters].[voicing], "
    "[sentences].[sentence_id], [sentences].[voicing], [sentences].[wav_yandex] FROM [sections] JOIN [chapters] "
    "ON [sections].[section_sid] = [chapters].[section] JOIN [sentences] ON [chapters].[chapter_id] = "
    "[sentences].[chapter] WHERE [sentence_id] >= ?1";

// Ends in WHERE because nav builds the condition. The columns match the first six of kReadingSql,
// so both queries share eHelpColumn.
constexpr const char* kNavSql =
    "SELECT [sections].[section_id], [sections].[voicing], [chapters].[chapter_id], [chapters].[voicing], "
    "[sentences].[sentence_id], [sentences].[voicing] FROM [sections] JOIN [chapters] ON [sections].[section_sid] "
    "= [chapters].[section] JOIN [sentences] ON [chapters].[chapter_id] = [sentences].[chapter] WHERE ";

constexpr const char* kNoClipText =
    "Отсутствует звуковые данные в таблице сэнтенсис столбец ваф яндекс базы данных хэлп подчёркивание ка вэ "
    "эр а 302. Идентификатор номер ";
constexpr const char* kNoVoicingText =
    "Отсутствует текст фразы в таблице сэнтенсис столбец войсинг базы данных хэлп подчёркивание ка вэ эр а "
    "302. Идентификатор номер ";

// Reading columns.
enum eHelpColumn {
  // Indexes into the SELECT lists above; 1 and 3, the voicings of section and chapter, are not
  // read. A column added before the clip shifts these numbers.
  eHelpColSection = 0,
  eHelpColChapter = 2,
  eHelpColSentence = 4,
  eHelpColVoicing = 5,
  eHelpColClip = 6,
};

void sayMessage(const char* msgid)
{
  cComplexPhrase phrase(0);
  phrase.appendMessage(msgid);
  phrase.flush(eSoundProfileNarrator);
}

void sayText(const char* utf8)
{
  cComplexPhrase phrase(0);
  phrase.appendText(utf8);
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

// The result of openDb is not looked at, so the exit message follows a failed opening too.
void PlayLoudHelp(const char* helpId)
{
  cHelpPlayer player;
  cComplexPhrase phrase(0);
  phrase.appendMessage(helpId ? "MSGID_CONTEXT_HELP" : "MSGID_LOUD_HELP");
  phrase.flush(eSoundProfileNarrator);
  player.openDb(helpId);
  phrase.appendMessage("MSGID_LOUD_HELP_EXIT");
  phrase.flush(eSoundProfileNarrator);
}

cHelpPlayer::cHelpPlayer() = default;

// openDb has closed everything by the time it returns; a second close finds null members and does
// nothing.
cHelpPlayer::~cHelpPlayer() { close(); }

bool cHelpPlayer::open()
{
  if (m_db)
    return true;
  std::string host;
  if (!io_host_path(kHelpDbPath, host)) {
    sdlog_error("%s: sqlite3_open error %s (%d)", "cHelpPlayer::openDb", "bad path", SQLITE_CANTOPEN);
    return false;
  }
  // Read-only: the default open would leave an empty database behind where the file is missing.
  try {
    m_db = std::make_unique<Kompex::SQLiteDatabase>(host, SQLITE_OPEN_READONLY, nullptr);
  } catch (const Kompex::SQLiteException& e) {
    sdlog_error("%s: sqlite3_open error %s (%d)", "cHelpPlayer::openDb", e.GetErrorDescription().c_str(),
                e.GetSqliteCode());
    return false;
  }
  return true;
}

// The null pointer matters as much as the release: nextSentence and cutShortByKey take a null
// m_reading to mean that no reading is under way.
void cHelpPlayer::finalize()
{
  if (m_reading)
    sqlite3_finalize(m_reading);
  m_reading = nullptr;
}

// The statement belongs to the connection, so it goes first; SQLite does not close a connection
// normally while statements are open on it.
void cHelpPlayer::close()
{
  finalize();
  m_db.reset();
}

void cHelpPlayer::saveWholeManualPosition()
{
  if (!m_helpId)
    g_help_position = m_sentenceId;
}

// Replaces whatever reading was open, so it serves both to begin and to jump. The position changes
// only once a row is found and sayCurrent runs.
int cHelpPlayer::say(int sentenceId)
{
  finalize();
  if (!m_db)
    return -1;
  sqlite3* db = m_db->GetDatabaseHandle();
  std::string sql = kReadingSql;
  if (m_helpId)
    sql += " AND [sections].[section_sid] == ?2";
  sql += " ORDER BY [sentence_id] ASC";
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_reading, nullptr);
  if (rc != SQLITE_OK) {
    sdlog_error("%s: sqlite3_prepare_v2 error %d. %s", "cHelpPlayer::say", rc, sqlite3_errmsg(db));
    finalize();
    return -1;
  }
  rc = sqlite3_bind_int(m_reading, 1, sentenceId);
  if (rc != SQLITE_OK) {
    sdlog_error("%s: sqlite3_bind_int error %d. %s", "cHelpPlayer::say", rc, sqlite3_errmsg(db));
    finalize();
    return -1;
  }
  // ?2 is in the SQL only with a help id; binding it without one would fail with SQLITE_RANGE.
  if (m_helpId) {
    rc = sqlite3_bind_text(m_reading, 2, m_helpId, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
      sdlog_error("%s: sqlite3_bind_text error %d. %s", "cHelpPlayer::say", rc, sqlite3_errmsg(db));
      finalize();
      return -1;
    }
  }
  rc = sqlite3_step(m_reading);
  if (rc == SQLITE_ROW)
    return sayCurrent();
  if (rc != SQLITE_DONE) {
    sdlog_error("%s: sqlite3_step error %d. %s", "cHelpPlayer::say", rc, sqlite3_errmsg(db));
    finalize();
    return -1;
  }
  // No row is not a database error: the result is 0, and the closed statement lets the caller tell
  // it from a sentence cut short.
  finalize();
  if (m_helpId)
    sayNotFound();
  return 0;
}

void cHelpPlayer::sayNotFound()
{
  cComplexPhrase phrase(0);
  phrase.appendText("Идентификатор раздела");
  phrase.appendSpelling(m_helpId);
  phrase.appendText("не найден в базе данных");
  phrase.flush(eSoundProfileNarrator);
  sdlog_error("%s: m_section_sid %s not found", "cHelpPlayer::say", m_helpId);
}

int cHelpPlayer::nextSentence()
{
  if (!m_reading)
    return -1;
  const int rc = sqlite3_step(m_reading);
  if (rc == SQLITE_ROW)
    return sayCurrent();
  if (rc != SQLITE_DONE)
    sdlog_error("%s: sqlite3_step error %d. %s", "cHelpPlayer::nextSentence", rc,
                sqlite3_errmsg(m_db->GetDatabaseHandle()));
  finalize();
  return rc == SQLITE_DONE ? 0 : -1;
}

// The ids are stored before the sentence is spoken, so a sentence cut short is already the
// position and say(m_sentenceId) repeats it.
int cHelpPlayer::sayCurrent()
{
  m_sectionId = sqlite3_column_int(m_reading, eHelpColSection);
  m_chapterId = sqlite3_column_int(m_reading, eHelpColChapter);
  m_sentenceId = sqlite3_column_int(m_reading, eHelpColSentence);
  sdlog_message("%s: section %d chapter %d sentence %d", "cHelpPlayer::sayCurrent", m_sectionId, m_chapterId,
                m_sentenceId);
  cComplexPhrase phrase(0);
  // SQLite owns this text and the clip below; they last until the statement is stepped or
  // finalized, so the phrase is flushed before this method returns.
  const auto* voicing = reinterpret_cast<const char*>(sqlite3_column_text(m_reading, eHelpColVoicing));
  // Read anew for each sentence, so a change of narrator takes effect with the next one.
  if (g_narrator_select.load() == 1) {
    const void* clip = sqlite3_column_blob(m_reading, eHelpColClip);
    const int bytes = sqlite3_column_bytes(m_reading, eHelpColClip);
    if (clip && bytes > 0) {
      // The sentence's text goes with its recording, so that the log and the transcript show it.
      phrase.appendBlob(clip, static_cast<size_t>(bytes) / 2, voicing ? voicing : "");
    } else {
      // The number makes the damaged row findable, as with a missing text below.
      phrase.appendText(kNoClipText);
      phrase.appendNumber(m_sentenceId, 0);
    }
  } else if (voicing) {
    phrase.appendText(voicing);
  } else {
    phrase.appendText(kNoVoicingText);
    phrase.appendNumber(m_sentenceId, 0);
  }
  return phrase.flush(eSoundProfileNarrator);
}

// Builds a query whose first row is the first sentence of the target unit. In context help the
// section filter also keeps a step from leaving the section.
int cHelpPlayer::nav(int level, int direction)
{
  if (!m_db)
    return 0;
  static const char* const kKeyColumns[] = {"[sections].[section_id]", "[chapters].[chapter_id]",
                                            "[sentences].[sentence_id]"};
  // Same order as kKeyColumns, as level indexes both; the range check below must come before
  // either is used.
  const int currentIds[] = {m_sectionId, m_chapterId, m_sentenceId};
  if (level < 0 || level > 2)
    return 0;
  const bool back = direction < 0;
  std::string sql = kNavSql;
  if (m_helpId)
    sql += "[sections].[section_sid] = ?2 AND ";
  sql += kKeyColumns[level];
  sql += back ? "<" : direction > 0 ? ">" : "=";
  // Only the keys down to the level run backwards; finer ones stay ascending, so that a step back
  // lands on the start of a unit. With chapter 4 current and two sentences to a chapter, back at
  // level 1 gives chapter 3 and sentence 5, not 6.
  sql += "?1 ORDER BY [sections].[section_id] ";
  sql += back ? "DESC" : "ASC";
  sql += ", [chapters].[chapter_id] ";
  sql += back && level >= 1 ? "DESC" : "ASC";
  sql += ", [sentences].[sentence_id] ";
  sql += back && level == 2 ? "DESC" : "ASC";
  sql += " LIMIT 1";

  sqlite3* db = m_db->GetDatabaseHandle();
  sqlite3_stmt* statement = nullptr;
  // Any failure is logged and spoken; the position stays.
  auto failed = [&](const char* format, int rc) {
    // Logged before the finalize, while the message still belongs to the failed call. The
    // statement is null after a failed prepare, which sqlite3_finalize accepts.
    sdlog_error(format, "cHelpPlayer::nav", rc, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    AloudError();
    return 0;
  };
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (rc != SQLITE_OK)
    return failed("%s: sqlite3_prepare_v2 error %d. %s", rc);
  rc = sqlite3_bind_int(statement, 1, currentIds[level]);
  if (rc != SQLITE_OK)
    return failed("%s: sqlite3_bind_int error %d. %s", rc);
  if (m_helpId) {
    rc = sqlite3_bind_text(statement, 2, m_helpId, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
      return failed("%s: sqlite3_bind_text error %d. %s", rc);
  }
  rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    m_sectionId = sqlite3_column_int(statement, eHelpColSection);
    m_chapterId = sqlite3_column_int(statement, eHelpColChapter);
    m_sentenceId = sqlite3_column_int(statement, eHelpColSentence);
    sqlite3_finalize(statement);
    return 1;
  }
  if (rc != SQLITE_DONE)
    return failed("%s: sqlite3_step %d. %s", rc);
  // No row means there is no unit that way, an ordinary outcome at either end, so it gets the
  // signal but no log line.
  sqlite3_finalize(statement);
  PlaySignal(eSignalError, 0, 0);
  return 0;
}

void cHelpPlayer::changeLevel(int delta)
{
  static const char* const kLevelMessages[] = {"MSGID_PASS_BY_SECTIONS", "MSGID_PASS_BY_CHAPTERS",
                                               "MSGID_PASS_BY_SENTENCE"};
  // As unsigned, a step below 0 becomes a huge number, so the one comparison with 2 catches both
  // ends: 0 - 1 gives 4294967295.
  const unsigned level = static_cast<unsigned>(m_level + delta);
  if (level > 2 || (level == 0 && m_helpId)) {
    PlaySignal(eSignalError, 0, 0);
    return;
  }
  sayMessage(kLevelMessages[level]);
  m_level = static_cast<int>(level);
}

void cHelpPlayer::goToStart()
{
  saveWholeManualPosition();
  // Taken at every press, so the limit runs from the previous press and not the first: presses at
  // 0, 4 and 8 s walk through all three stages.
  m_goStartTick = GetTickCount();
  switch (m_goStartStage) {
    case 0:
      m_goStartStage = 1;
      if (nav(1, 0))
        sayText("Начало главы");
      break;
    case 1:
      // A section is all that context help has, so it never goes further.
      if (!m_helpId)
        m_goStartStage = 2;
      if (nav(0, 0))
        sayText("Начало раздела");
      break;
    default:
      // With id 0 the following say finds the lowest sentence. The stage stays at 2, so another
      // press in time comes here again.
      m_sectionId = 0;
      m_chapterId = 0;
      m_sentenceId = 0;
      sayMessage("MSGID_HELP_BEGIN");
      break;
  }
}

bool cHelpPlayer::cutShortByKey(int result) const
{
  // The end of the reading closes the statement; a sentence cut short leaves it open and its
  // key in the mailbox.
  return result == 0 && m_reading != nullptr && kbd_pending_key() != eScanNone;
}

// Keeps the pointer, not a copy, so helpId must outlive the call. For context help the sentence id
// stays at its initial 0, and the section filter finds the first sentence.
int cHelpPlayer::openDb(const char* helpId)
{
  m_helpId = helpId;
  m_level = 1;
  if (!m_helpId)
    m_sentenceId = g_help_position;
  if (!open()) {
    sayMessage("MSGID_DB_HELP_ERROR");
    return 0;
  }
  int r = say(m_sentenceId);
  if (r < 0 || (r == 0 && !cutShortByKey(r))) {
    close();
    return 0;
  }
  // Context help leaves the whole manual's place alone.
  auto resetWholeManualPosition = [this] {
    if (!m_helpId)
      g_help_position = 0;
  };
  for (;;) {
    // After a sentence played to its end the next follows before a key is taken, so a start or a
    // jump speaks two sentences before the first wait. After a cut sentence this is skipped and
    // the key is handled at once.
    if (r >= 1) {
      r = nextSentence();
      if (r < 0) {
        close();
        return 1;
      }
    }
    // Must be worked out before kbd_get_key, which takes the pending key away.
    const bool cutShort = cutShortByKey(r);
    if (r == 0 && !cutShort) {
      resetWholeManualPosition();
      close();
      return 1;
    }
    // A key pressed while a sentence is spoken is the manual's too: left in the mailbox it
    // would end the reading and then act in standby.
    const int key = kbd_get_key(0, false);
    // Checked before every key, go-to-start included, so that a press after a long sentence
    // still starts again with the chapter.
    if (m_goStartStage != 0 && GetTickCount() - m_goStartTick > kGoStartRepeatMs)
      m_goStartStage = 0;
    switch (key) {
      case eScanFuncJoystickLeft:
        goToStart();
        break;
      case eScanStop:
        saveWholeManualPosition();
        close();
        return 1;
      case eScanJoystickDown:
        saveWholeManualPosition();
        changeLevel(+1);
        break;
      case eScanJoystickUp:
        saveWholeManualPosition();
        changeLevel(-1);
        break;
      case eScanJoystickLeft:
        saveWholeManualPosition();
        nav(m_level, -1);
        break;
      case eScanJoystickRight:
        saveWholeManualPosition();
        nav(m_level, +1);
        break;
      default:
        // In the pause the reading goes on; a sentence cut short by such a key is said again.
        if (!cutShort)
          continue;
        break;
    }
    // Runs after every handled key, moved or not, so a change of level or a refused step says the
    // current sentence again.
    r = say(m_sentenceId);
    if (r < 0 || (r == 0 && !cutShortByKey(r))) {
      resetWholeManualPosition();
      close();
      return 0;
    }
  }
}
