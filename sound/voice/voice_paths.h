// Where the synthesiser's voice lives: the package on the external card, the installed voice
// folder with its version file, and the marker that records which package was installed.
#pragma once

namespace voice_paths {

constexpr const char* kVoicesFolder = "/Internal Card/Voices/";
constexpr const wchar_t* kVoicesFolderW = L"/Internal Card/Voices/";
constexpr const char* kPackage = "/External Card/Sapvox.zip";
constexpr const wchar_t* kPackageW = L"/External Card/Sapvox.zip";
constexpr const char* kMarker = "/Internal Card/Voices/Sapvox.zip.info";
constexpr const char* kVoiceFolder = "/Internal Card/Voices/Sapvox";
constexpr const char* kVersionFile = "/Internal Card/Voices/Sapvox/ver.txt";
constexpr const char* kWaitSound = "/Internal Card/bin/long_op_beep.mp3";

}  // namespace voice_paths
