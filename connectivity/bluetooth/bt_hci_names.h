// Names of the HCI events and stack states that the module reports, for the log.
#pragma once

#include <cstdint>

// "HCI_EVENT_..." for the known event codes, "?" for others.
const char* bt_hci_event_name(uint8_t code);

// "HCI_STATE_..." for the states 0 to 5, null for others.
const char* bt_hci_state_name(uint8_t state);
