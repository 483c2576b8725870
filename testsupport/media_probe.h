// What the peer tools say of a media file a test made the program write: ffprobe's stream and
// format facts, and ffmpeg's decoding of it to 16-bit PCM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// "sample_rate", "bit_rate", "channels", "duration" as ffprobe prints them; empty when it
// could not read the file.
inline std::map<std::string, std::string> probe(const std::string& hostPath)
{
  const std::string command = "ffprobe -v error -show_entries stream=sample_rate,bit_rate,channels "
                              "-show_entries format=duration -of default=nw=1 '" + hostPath + "'";
  std::map<std::string, std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t equals = text.find('=');
    if (equals != std::string::npos) out[text.substr(0, equals)] = text.substr(equals + 1);
  }
  ::pclose(pipe);
  return out;
}

// The file decoded by ffmpeg to interleaved 16-bit samples in its own channel count; empty
// when it could not be decoded.
inline std::vector<int16_t> decodePcm(const std::string& hostPath)
{
  const std::string command = "ffmpeg -v error -i '" + hostPath + "' -f s16le -acodec pcm_s16le -";
  std::vector<int16_t> samples;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return samples;
  int16_t block[4096];
  for (size_t got; (got = std::fread(block, sizeof(int16_t), 4096, pipe)) > 0;) samples.insert(samples.end(), block, block + got);
  if (::pclose(pipe) != 0) samples.clear();
  return samples;
}
