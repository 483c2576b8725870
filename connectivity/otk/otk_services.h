// Start-up's one call for the factory test: the card mode for the key path and the menus.
#pragma once

// Fills the otkCardMode hooks of the key path and of the menus (their other hooks are kept).
void otkInstallServices();
