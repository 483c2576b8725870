// The sentence database of one docplain conversion (DOCX, PDF, HTML) and its one transaction:
// made and begun before docplain runs, committed when it finished, rolled back otherwise, and
// rolled back as well when the converter is left by an exception.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"

#include <cstdint>
#include <memory>
#include <string>

class cPlainTransaction {
public:
  cPlainTransaction() = default;
  ~cPlainTransaction();
  cPlainTransaction(const cPlainTransaction&) = delete;
  cPlainTransaction& operator=(const cPlainTransaction&) = delete;

  // Replaces the file at the Windows-1251 device path with a new database and begins the
  // transaction; false when either fails (nothing is open then).
  bool begin(const std::string& dbPath);
  // Commits and closes the database; false (rolled back) when the commit fails.
  bool commit();
  // "ROLLBACK;" and closes the database; never raises.
  void rollBack();

  // The open database; only between begin and commit or rollBack.
  cSentenceDb& db() { return *m_db; }

  // Cuts a run of text into sentences and stores them (as returned, none of length 0 skipped)
  // with the next ids, the first one starting a paragraph when asked. 1 stored; 0 when the
  // user stopped (stopped() then) or a row or the tokenizer failed (failed() then). `who`
  // names the converter on the console.
  int storeRun(const char* text, bool paragraphStart, const char* who);
  // Stores one sentence as a paragraph of its own; false (failed() then) when it cannot.
  bool storeSentence(const char* text);

  bool stopped() const { return m_stopped; }
  bool failed() const { return m_failed; }

private:
  std::unique_ptr<cSentenceDb> m_db;
  bool m_open = false;
  int32_t m_nextId = 1;
  bool m_stopped = false;
  bool m_failed = false;
};
