// Transport streams made by ffmpeg in a temporary folder, and small byte helpers around them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ts_fixtures {

using Bytes = std::vector<uint8_t>;

class cFixtureDir {
public:
  cFixtureDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsdemux-XXXXXX").string();
    mPath = mkdtemp(pattern.data());
  }
  ~cFixtureDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  cFixtureDir(const cFixtureDir&) = delete;
  cFixtureDir& operator=(const cFixtureDir&) = delete;

  std::string path(const std::string& name) const { return mPath + "/" + name; }

  // ffmpeg with the given arguments; names in {braces} stand for files of this folder.
  bool ffmpeg(std::string args) const {
    for (size_t open; (open = args.find('{')) != std::string::npos;) {
      size_t close = args.find('}', open);
      args.replace(open, close - open + 1, "'" + path(args.substr(open + 1, close - open - 1)) + "'");
    }
    return std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).c_str()) == 0;
  }

private:
  std::string mPath;
};

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 188-byte packets padded to 204 or 208 bytes, as DVB and ATSC carry them (the trailer is parity).
inline Bytes withPacketSize(const Bytes& ts188, size_t size) {
  Bytes out;
  for (size_t at = 0; at + 188 <= ts188.size(); at += 188) {
    out.insert(out.end(), ts188.begin() + static_cast<ptrdiff_t>(at), ts188.begin() + static_cast<ptrdiff_t>(at + 188));
    for (size_t i = 188; i < size; ++i) out.push_back(static_cast<uint8_t>(0x47 ^ i));
  }
  return out;
}

}  // namespace ts_fixtures
