// ADTS header fields from the AudioSpecificConfig that dash2hls parsed out of a track's esds.
#pragma once

#include "streaming/bassfc/adts_header.h"

namespace dash2hls {
struct AudioSpecificConfig;
}

// The config's object type where ADTS can carry it (Main, LC, SSR, LTP), else AAC LC (the
// core of SBR and PS streams); its frequency index and channel configuration.
sAdtsConfig adtsConfigFromAsc(const dash2hls::AudioSpecificConfig& asc);
