// The spoken manual: the help database of the internal card, read sentence by sentence, as
// the whole manual from where the user last stopped or as the one section of a help id, with
// keys that step by sentence, chapter or section and go back to the start.
#pragma once

#include <cstdint>
#include <memory>

struct sqlite3_stmt;

namespace Kompex {
class SQLiteDatabase;
}

// The device path of the help database.
extern const char* const kHelpDbPath;

// The sentence id at which the whole manual resumes (0: from the start); not stored.
extern int g_help_position;

// Reads the manual aloud: the whole of it from `g_help_position` when `helpId` is null, else
// the section of that help id ("HLPID_..."). Blocks until the reading ends.
void PlayLoudHelp(const char* helpId);

// One reading of the manual; lives for one call of PlayLoudHelp.
class cHelpPlayer {
public:
  cHelpPlayer();
  // Closes what is still open.
  ~cHelpPlayer();
  cHelpPlayer(const cHelpPlayer&) = delete;
  cHelpPlayer& operator=(const cHelpPlayer&) = delete;

  // Opens the database and reads until Stop, the end or a key during a sentence (1); 0 when
  // the database does not open or nothing could be read.
  int openDb(const char* helpId);

  // Reads from `sentenceId` on: 1 the first sentence played to its end, 0 cut short by a key
  // or no such sentence, -1 a database error.
  int say(int sentenceId);

  // Speaks the next row of the reading: 1 played to its end, 0 cut short or no further row,
  // -1 a database error or no reading under way.
  int nextSentence();

  // Speaks the current row and makes its ids the position; 1 when it played to its end.
  int sayCurrent();

  // Moves the position one unit of `level` (0 section, 1 chapter, 2 sentence) in `direction`
  // (-1 back, 0 to the start of the current unit, +1 on); 1 when there was such a unit.
  int nav(int level, int direction);

  // Makes the unit of navigation one finer (+1) or coarser (-1); refused with the error signal.
  void changeLevel(int delta);

  // Finalizes the reading and closes the database.
  void close();

private:
  // Opens the database read-only unless open; false (logged) when it cannot be opened.
  bool open();
  // Finalizes the reading statement.
  void finalize();
  // Tells the user that the help id has no section.
  void sayNotFound();
  // One go-to-start press: the chapter's start, then the section's, then the manual's.
  void goToStart();
  // Keeps the position for the next reading of the whole manual.
  void saveWholeManualPosition();
  // Whether `result` of a sentence means a key cut it short.
  bool cutShortByKey(int result) const;

  int m_level = 1;                    // unit of navigation: 0 sections, 1 chapters, 2 sentences
  sqlite3_stmt* m_reading = nullptr;  // the reading statement, stepped sentence by sentence
  int m_sectionId = 0;                // the position
  int m_chapterId = 0;
  int m_sentenceId = 0;
  uint32_t m_goStartTick = 0;         // tick of the last go-to-start press
  uint8_t m_goStartStage = 0;         // 0 chapter, 1 section, 2 manual next
  std::unique_ptr<Kompex::SQLiteDatabase> m_db;
  const char* m_helpId = nullptr;     // null: the whole manual
};
