/*
 * Owns the database of one conversion and keeps its rows in a single transaction. begin() must
 * succeed before anything is stored; commit() or rollBack() then closes the database. The stopped
 * and failed flags outlive that closing, so a converter can still ask why a run was refused.
 */
#include "documents/plain/cPlainTransaction.h"

#include "documents/convrows/conv_rows.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <exception>
#include <iostream>

cPlainTransaction::~cPlainTransaction()
{
  // Covers a converter left between begin() and its commit or rollback.
  if (m_open) rollBack();
}

bool cPlainTransaction::begin(const std::string& dbPath)
{
  m_db = std::make_unique<cSentenceDb>();
  if (!m_db->create(dbPath)) {
    std::cerr << "cPlainTransaction::begin: cannot create " << dbPath << "\n";
    m_db.reset();
    return false;
  }
  try {
    m_db->statement()->BeginTransaction();
  } catch (const std::exception& e) {
    sentence_db_note_failure(e);
    std::cerr << "cPlainTransaction::begin: " << e.what() << "\n";
    m_db.reset();
    return false;
  }
  m_open = true;
  return true;
}

bool cPlainTransaction::commit()
{
  try {
    m_db->statement()->CommitTransaction();
  } catch (const std::exception& e) {
    sentence_db_note_failure(e);
    std::cerr << "cPlainTransaction::commit: " << e.what() << "\n";
    rollBack();
    return false;
  }
  m_open = false;
  m_db.reset();
  return true;
}

void cPlainTransaction::rollBack()
{
  m_open = false;
  if (!m_db) return;
  try {
    // The current statement is finalized first so that it is not still pending when ROLLBACK runs.
    m_db->statement()->Finalize();
    m_db->statement()->ExecuteSql("ROLLBACK;");
  } catch (const std::exception& e) {
    std::cerr << "cPlainTransaction::rollBack: " << e.what() << "\n";
  }
  // Done even when ROLLBACK raised: SQLite drops an uncommitted transaction when its connection
  // closes.
  m_db.reset();
}

int cPlainTransaction::storeRun(const char* text, bool paragraphStart, const char* who)
{
  // A null run counts as stored, so the parse goes on.
  if (!text) return 1;
  try {
    const sEmitRule rule{sEmitRule::eEmptyUntrimmed, false, false};
    switch (conv_emit_run(*m_db, text, m_nextId, rule, paragraphStart)) {
      case eEmitStored: return 1;
      case eEmitStopped: m_stopped = true; return 0;
      default: m_failed = true; return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << who << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << who << ": unknown exception\n";
  }
  m_failed = true;
  return 0;
}

bool cPlainTransaction::storeSentence(const char* text)
{
  // The id is used up even when the row is refused.
  if (m_db->addSentence(m_nextId++, text, true, 0, 0)) return true;
  m_failed = true;
  return false;
}
