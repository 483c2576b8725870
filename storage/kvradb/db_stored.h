// What the program says it has kept must be on the card before it says so. Commits of
// books2.db return once they are in the write-ahead log and the commit-sync worker brings
// them to the card just after; a confirmation of something stored ("done", a bookmark set,
// the Stop after the reading position was saved) calls this first. Key answers that
// announce nothing stored do not: they never wait for the card.
#pragma once

#include <cstdint>

// How long a confirmation waits for the card, in program time, before it is said anyway.
inline constexpr uint32_t kStoredOnCardBoundMs = 3000;

// Waits until every commit of books2.db made so far is synced, at most `boundMs` of program
// time; returns at once when none is left unsynced or no worker runs. When the bound runs
// out it logs a warning naming `who` and returns false: the confirmation is said anyway.
bool db_wait_stored_on_card(const char* who, uint32_t boundMs = kStoredOnCardBoundMs);
