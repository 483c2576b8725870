/*
 * Defines the shared exit request, which starts as no request.
 */
#include "app/hooks/close_request.h"

std::atomic<int> eCloseAppCmd{eCloseAppCmdNone};
