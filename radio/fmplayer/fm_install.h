// Start-up installs the FM radio's services: the radio entry of the play modes (the FM player
// for sub-functions 0 to 2, the internet radio's link for 3) and the FM settings items' callbacks.
#pragma once

void fmInstallServices();
