// How a failed statement of the program's databases is told to the user: a write that found the
// card full says so, in the words the file layer uses for a full card, and any other failure
// is a database error. On a full card one user action fails more than one write (the position
// and the settings at Stop), so the full card is not said again within a few seconds.
#pragma once

#include <exception>

// Whether `e` is the database layer's report of a full card (SQLITE_FULL).
bool db_failure_is_full(const std::exception& e);

// Says "MSGID_LOW_CARD_SPACE" for a full card, unless this call said it a moment ago, else
// "MSGID_DB_ERROR" (breakable).
void db_say_failure(bool full);
void db_say_failure(const std::exception& e);
