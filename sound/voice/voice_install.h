// The synthesiser's voice: a voice package ("Sapvox.zip") on the external card replaces the
// installed voice at start-up, and the engine's libraries and its SAPI and COM registration
// are renewed whenever a package or an earlier installation is present.
#pragma once

#include <string>

// Installs a new voice package and renews the registration; once at start-up, after the
// settings are loaded.
void update_babile();

// Copies the engine's libraries into the Windows folder and writes the registration.
void register_babile();

// Writes the SAPI voice token, the user's default voice and the engine's COM classes; 1 on
// success, 0 when a registry call failed.
int user_set_Alyona();

// The version of the installed voice ("" when none is installed or it names none).
std::string babile_installed_ver();

// The version that a package file names in its first 256 bytes ("" when none).
std::string babile_package_ver(const char* path);
