#include "documents/sentencedb/sentence_db_full.h"

#include "storage/sqlite/KompexSQLiteException.h"

#include <sqlite3.h>

#include <atomic>

namespace {

std::atomic<bool> g_metFullCard{false};

}  // namespace

void sentence_db_note_failure(const std::exception& e)
{
  const auto* database = dynamic_cast<const Kompex::SQLiteException*>(&e);
  // Extended codes keep the primary code in their low byte.
  if (database != nullptr && (database->GetSqliteCode() & 0xFF) == SQLITE_FULL) g_metFullCard = true;
}

void sentence_db_full_reset() { g_metFullCard = false; }

bool sentence_db_met_full_card() { return g_metFullCard; }
