// The COM registration of the engine class, written by DllRegisterServer and removed by
// DllUnregisterServer; "%MODULE%" stands for the server library's own path.
#pragma once

#include "platform/com/com_server.h"

#include <vector>

const std::vector<sComRegKey>& sapvoxRegistrationTable();

// The module whose objects and locks DllCanUnloadNow counts.
cComModule& sapvoxModule();
