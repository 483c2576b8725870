#include "storage/kvradb/db_failure.h"

#include "app/hooks/sound_hooks.h"
#include "platform/clock/clock.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>

namespace {

// Program time within which a full card is not said twice.
constexpr uint32_t kRepeatAfterMs = 3000;

std::mutex g_sayLock;
bool g_saidFull = false;
uint32_t g_saidFullAt = 0;

}  // namespace

bool db_failure_is_full(const std::exception& e)
{
  const auto* database = dynamic_cast<const Kompex::SQLiteException*>(&e);
  // Extended codes keep the primary code in their low byte.
  return database != nullptr && (database->GetSqliteCode() & 0xFF) == SQLITE_FULL;
}

void db_say_failure(bool full)
{
  if (!full) {
    sound_hook_say("MSGID_DB_ERROR", true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_sayLock);
    const uint32_t now = GetTickCount();
    if (g_saidFull && now - g_saidFullAt < kRepeatAfterMs) return;
    g_saidFull = true;
    g_saidFullAt = now;
  }
  sound_hook_say("MSGID_LOW_CARD_SPACE", true);
}

void db_say_failure(const std::exception& e) { db_say_failure(db_failure_is_full(e)); }
