// Which NFC reader the transport's waits answer to: they give up as soon as its stop event is
// set. Without an owner they only wait.
#pragma once

class Cnfc;

// Makes the reader the owner of the transport's waits.
void TmlSetOwner(const Cnfc* nfc);

// Forgets the reader when it is the owner (it is going away).
void TmlClearOwner(const Cnfc* nfc);
