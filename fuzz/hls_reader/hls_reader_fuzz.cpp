// Splits the input at lines "@@" into playlists (parts beginning with "#EXTM3U") and segment
// bodies; each body ends the transfer of the oldest segment still downloading, with a result
// and status taken from its first byte. Between the parts the reader delivers in odd-sized
// pieces. Broken invariants (more queued than the bound, delivery out of the head segment's
// bytes, a sequence number going back) abort.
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
  std::optional<uint64_t> nextToEnd;  // the oldest sequence still downloading, once any is
  std::vector<char> buffer(4096);
  size_t delivered = 0;
  for (const std::string& part : parts) {
    if (part.rfind("#EXTM3U", 0) == 0) {
      reader.feedPlaylist(part);
      const size_t queued = reader.queuedCount();
      if (queued > HlsLiveReader::kMaxQueuedSegments) std::abort();
      const std::optional<uint64_t> taken = reader.lastTakenSequence();
      if (lastTaken && (!taken || *taken < *lastTaken)) std::abort();
      lastTaken = taken;
      if (!nextToEnd && taken && queued > 0) nextToEnd = *taken - queued + 1;
    } else if (!part.empty() && nextToEnd) {
      const unsigned char how = static_cast<unsigned char>(part[0]);
      const int result = (how & 1) != 0 ? 18 : 0;
      const long status = (how & 2) != 0 ? 404 : 200;
      // Skipped sequences were never queued; the last number of all has no successor.
      uint64_t& next = *nextToEnd;
      for (bool fed = false; !fed && next <= *lastTaken;) {
        fed = reader.feedSegment(next, part.substr(1), result, status);
        if (next == UINT64_MAX) break;
        ++next;
      }
    }
    const size_t piece = 1 + (part.size() % buffer.size());
    for (size_t got; (got = reader.readReady(buffer.data(), piece)) > 0;) {
      if (got > piece) std::abort();
      delivered += got;
    }
  }
  (void)delivered;
  return 0;
}
