/*
 * Passes two requests of the database code upward: a text to be spoken goes through a replaceable
 * hook, a caught failure goes to the error log.
 */
#include "storage/kvradb/db_hooks.h"

#include "app/log/sdlog.h"
#include "app/log/sdlog_error_log.h"

#include "app/hooks/cHookSlot.h"

namespace {

cHookSlot<DbSayTextHook> g_sayText;

}  // namespace

DbSayTextHook db_hooks_set_say_text(DbSayTextHook hook) {
  return g_sayText.install(std::move(hook));
}

void db_hook_say_text(const std::string& cp1251Text) {
  // The local copy stays callable even if another hook is installed during the call.
  const DbSayTextHook hook = g_sayText.get();
  if (hook)
    hook(cp1251Text);
  else
    sdlog_message("%s: no speech yet for '%s'", __func__, cp1251Text.c_str());
}

void db_error_log(const char* function, const char* source, int line, const std::string& report) {
  // The report is passed as an argument of "%s", so a percent sign in it is not read as a format.
  sdlog_error_log(function, source, static_cast<unsigned>(line), "%s", report.c_str());
}
