// The internet mode: Wi-Fi, the catalogue client's configuration and the internet menu's key
// loop over the catalogue's OPDS tree.
#pragma once

#include <string>

// Runs the mode whole; `start` is the play mode's start flag (unused here).
void internet_mode_run(int start);

// Configures the web client for the catalogue (cookie file, log folder, serial part, board
// identity); false without a serial part.
bool sivracatalog_init_api_context();

// The OPDS root of the configured catalogue base.
std::string internet_catalog_opds_url();
