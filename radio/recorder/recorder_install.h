// Start-up installs the recorder's services: the voice-label hook of the book readers and the
// FM radio, and the recording settings' callbacks.
#pragma once

void recorderInstallServices();
