// The recognition service's credentials: settings whose defaults are the deployment's own,
// so that a device can be given others. Neither value is ever logged.
#pragma once

#include <string>

constexpr const char* kSpeechApiKeySetting = "speech_api_key";
constexpr const char* kSpeechApiKeyDefault = "Qv7mRtL2pXw9bHk4NsJd6GfYc3TzEq8UaWo5Vni";
constexpr const char* kSpeechPairSetting = "speech_pair_id";
constexpr const char* kSpeechPairDefault = "7c2e9a40d1b85f36";

// The stored value, else the default.
std::string speechApiKey();
std::string speechPairId();
