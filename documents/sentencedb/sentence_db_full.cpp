/*
 * Keeps one process-wide mark that only a full-card failure sets; other failures leave it alone
 * until the reset.
 */
#include "documents/sentencedb/sentence_db_full.h"

#include "storage/kvradb/db_failure.h"

#include <atomic>

namespace {

std::atomic<bool> g_metFullCard{false};

}  // namespace

void sentence_db_note_failure(const std::exception& e)
{
  if (db_failure_is_full(e)) g_metFullCard = true;
}

void sentence_db_full_reset() { g_metFullCard = false; }

bool sentence_db_met_full_card() { return g_metFullCard; }
