// Fragmented M4A files made by ffmpeg for the tests: a sine tone in AAC with a fragment per
// second, in the layouts found in the wild (one index before the first fragment; an index before
// every fragment as DASH segmenters write; no index at all), and ffmpeg's own ADTS copy of the
// same audio for comparison.
#pragma once

#include "testsupport/run_program.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

enum eM4aLayout {
  eM4aGlobalIndex,      // ftyp, moov, sidx, then moof/mdat pairs
  eM4aIndexPerSegment,  // ftyp, moov, then sidx/moof/mdat per fragment
  eM4aNoIndex           // ftyp, moov, then moof/mdat pairs and an mfra (no global_sidx)
};

// Writes the file at the host path; false when ffmpeg failed.
inline bool makeFragmentedM4a(const std::string& path, int seconds, int rate, int channels,
                              eM4aLayout layout = eM4aGlobalIndex, int frequency = 440)
{
  const std::string flags = layout == eM4aGlobalIndex ? "+frag_keyframe+empty_moov+default_base_moof+global_sidx"
                            : layout == eM4aNoIndex    ? "+frag_keyframe+empty_moov+default_base_moof"
                                                       : "+dash";
  return runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds),
                     "-ac", std::to_string(channels), "-ar", std::to_string(rate), "-c:a", "aac", "-f", "mp4",
                     "-movflags", flags, "-frag_duration", "1000000", path});
}

// ffmpeg's ADTS copy of an M4A's audio (its frames, unchanged).
inline bool makeAdtsCopy(const std::string& m4aPath, const std::string& adtsPath)
{
  return runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", m4aPath, "-c",
                     "copy", "-f", "adts", adtsPath});
}

inline std::vector<uint8_t> readHostFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
