// Fixtures of the MPEG audio tests: MP3 files made by the ffmpeg tool in a temporary folder,
// hand-made frames, and the tags a test writes around them.
#pragma once

#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace mpa_test {

using Bytes = std::vector<uint8_t>;

// A temporary folder removed with the fixture.
class cTempFolder {
public:
  cTempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "mpainfo_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
  }
  ~cTempFolder()
  {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

inline Bytes readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One second of a sine as MP3 by libmp3lame. vbr picks a quality instead of a bit rate; xing
// false leaves the Xing/Info frame out and tags false the ID3v2 tag.
inline std::string makeMp3(const cTempFolder& folder, const std::string& name, int sampleRate, int channels,
                           bool vbr, bool xing = true, bool tags = true, const std::string& seconds = "1")
{
  const std::string path = folder.file(name);
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
                                            ":duration=" + seconds,
                                        "-ac", std::to_string(channels), "-ar", std::to_string(sampleRate), "-c:a",
                                        "libmp3lame"};
  if (vbr) {
    arguments.insert(arguments.end(), {"-q:a", "4"});
  } else {
    arguments.insert(arguments.end(), {"-b:a", sampleRate >= 32000 ? "64k" : "32k"});
  }
  if (!xing) arguments.insert(arguments.end(), {"-write_xing", "0"});
  if (!tags) arguments.insert(arguments.end(), {"-id3v2_version", "0", "-map_metadata", "-1"});
  arguments.push_back(path);
  if (!runProgram(arguments) || readFile(path).empty()) throw std::runtime_error("ffmpeg could not make " + path);
  return path;
}

inline void append(Bytes& to, const Bytes& bytes)
{
  to.insert(to.end(), bytes.begin(), bytes.end());
}

inline void appendText(Bytes& to, const std::string& text)
{
  to.insert(to.end(), text.begin(), text.end());
}

inline void appendLE32(Bytes& to, uint32_t value)
{
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void appendBE(Bytes& to, uint32_t value, int count)
{
  for (int i = count - 1; i >= 0; --i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void appendSynchsafe(Bytes& to, uint32_t value)
{
  for (int shift = 21; shift >= 0; shift -= 7) to.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

// A frame of the given header with a silent (zero) body of the header's length.
inline Bytes frame(const Bytes& header, uint32_t size)
{
  Bytes bytes(size, 0);
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

}  // namespace mpa_test
