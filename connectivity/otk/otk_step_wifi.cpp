/*
 * Hands control to the installed internet mode and passes once it returns, whatever happened
 * there; without that hook the step fails.
 */
#include "connectivity/otk/otk_steps.h"

#include "app/log/sdlog.h"
#include "connectivity/otk/otk_hooks.h"

int OtkTestWifi()
{
  const OtkHooks hooks = otk_hooks().get();
  if (!hooks.runInternetMode) {
    sdlog_error("OtkTestWifi: the internet mode is not installed");
    return 0;
  }
  hooks.runInternetMode();
  return 1;
}
