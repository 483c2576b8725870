// The address-change requests of winsock.h, woken by every change of the adapter list.
#pragma once

#include "platform/wince/wintypes.h"

// Wakes every pending request once (they are then gone) and every blocking wait.
void iphlp_address_list_changed();
