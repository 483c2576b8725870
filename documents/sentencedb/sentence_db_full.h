// Whether a sentence database met a full card: SQLite answers SQLITE_FULL when a page or its
// journal cannot be written. The conversion front resets the mark before a conversion and
// reads it after, so that a failure for want of room is said as such, whichever converter's
// handler caught the database's exception. One conversion runs at a time.
#pragma once

#include <exception>

// Remembers a full card when `e` is the database layer's report of SQLITE_FULL.
void sentence_db_note_failure(const std::exception& e);

void sentence_db_full_reset();

// Whether SQLITE_FULL was met since the last reset.
bool sentence_db_met_full_card();
