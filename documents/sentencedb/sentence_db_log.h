// The log line of a database failure that a sentence-database operation turns into its
// failure result.
#pragma once

#include "app/log/sdlog.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <string>

inline void sentence_db_log_failure(const char* function, const std::string& path,
                                    const Kompex::SQLiteException& e) {
  sentence_db_note_failure(e);
  sdlog_error("%s: %s: exception %s", function, path.c_str(), e.GetReport().c_str());
}
