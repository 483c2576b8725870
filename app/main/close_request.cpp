/*
 * Defines the process-wide exit request, which starts out as none.
 */
#include "app/main/close_request.h"

std::atomic<int> eCloseAppCmd{eCloseAppCmdNone};
