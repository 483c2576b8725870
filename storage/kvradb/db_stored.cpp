/*
 * Waits a bounded time for commits to reach the card; a false result means "not yet", not that
 * storing failed.
 */
#include "storage/kvradb/db_stored.h"

#include "app/log/sdlog.h"
#include "storage/kvradb/cCompexDbWrapper.h"

bool db_wait_stored_on_card(const char* who, uint32_t boundMs)
{
  if (cCompexDbWrapper::waitCommitsSyncedOfInstance(boundMs)) return true;
  sdlog_warning("%s: books2.db not yet on the card after %u ms, confirmed anyway", who,
                static_cast<unsigned>(boundMs));
  return false;
}
