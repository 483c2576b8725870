// The statement routine of the store's own tables: one statement with bound values on the
// books2.db connection, a failure recorded in the error log under the operation's name.
#pragma once

#include "storage/kvradb/db_params.h"

#include <string>

class cCompexDbWrapper;

// Runs a statement without result rows; false after a recorded failure (nothing is spoken).
bool settings_run_recorded(cCompexDbWrapper* database, const char* function, const std::string& sql,
                           const DbParams& params = {});
