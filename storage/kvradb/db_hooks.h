// Upward calls of the runtime database: speaking a composed text (the announcement of an
// imported library server; the sound subsystem installs the real hook, until then the text
// is only logged), and recording a caught database exception in ERROR.LOG.
#pragma once

#include <functional>
#include <string>

// Speaks a Windows-1251 text as one phrase at the narrator's rate and volume.
using DbSayTextHook = std::function<void(const std::string& cp1251Text)>;

// Replaces the text hook (empty restores logging); returns the previous one.
DbSayTextHook db_hooks_set_say_text(DbSayTextHook hook);

// Speaks the text through the installed hook.
void db_hook_say_text(const std::string& cp1251Text);

// Records a caught exception's report in ERROR.LOG under the function's name and source.
void db_error_log(const char* function, const char* source, int line, const std::string& report);
