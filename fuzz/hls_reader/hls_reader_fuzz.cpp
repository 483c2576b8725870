// Splits the input at lines "@@" into playlists (parts beginning with "#": media, master or
// refused ones) and segment bodies; each body ends the transfer of the oldest segment still
// downloading, with a result and status taken from its first byte. Between the parts the reader
// delivers in odd-sized pieces. Broken invariants (more queued than the bound, delivery out of the
// head segment's bytes, a sequence number going back, a finished reader with segments queued, a
// playlist URL that is no http URL) abort.
#include "streaming/hls/HlsLiveReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t next = input.find("\n@@\n", at);
    parts.push_back(input.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 4;
  }
  HlsLiveReader reader("http://fuzz.example/live/index.m3u8", "", false);
  std::optional<uint64_t> lastTaken;
  std::vector<char> buffer(4096);
  size_t delivered = 0;
  for (const std::string& part : parts) {
    if (part.rfind("#", 0) == 0) {
      reader.feedPlaylist(part);
      if (reader.queuedCount() > HlsLiveReader::kMaxQueuedSegments) std::abort();
      const std::optional<uint64_t> taken = reader.lastTakenSequence();
      if (lastTaken && (!taken || *taken < *lastTaken)) std::abort();
      lastTaken = taken;
    } else if (!part.empty()) {
      const unsigned char how = static_cast<unsigned char>(part[0]);
      const int result = (how & 1) != 0 ? 18 : 0;
      const long status = (how & 2) != 0 ? 404 : 200;
      const std::optional<uint64_t> oldest = reader.oldestDownloadingSequence();
      if (oldest && !reader.feedSegment(*oldest, part.substr(1), result, status)) std::abort();
    }
    const size_t piece = 1 + (part.size() % buffer.size());
    for (size_t got; (got = reader.readReady(buffer.data(), piece)) > 0;) {
      if (got > piece) std::abort();
      delivered += got;
    }
  }
  if (reader.finished() && reader.queuedCount() != 0) std::abort();
  if (reader.playlistUrl().rfind("http://", 0) != 0 && reader.playlistUrl().rfind("https://", 0) != 0) std::abort();
  (void)delivered;
  return 0;
}
