// Feeds arbitrary bytes as a station address's answer: the first byte picks the content type
// it came with, the rest is the body. Broken invariants (a stream that is no web address, or
// one with blanks around it) abort.
#include "internet/webhelpers/station_playlist.h"
#include "internet/webhelpers/web_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const char* const kTypes[] = {"",
                                       "audio/x-scpls",
                                       "audio/x-mpegurl; charset=utf-8",
                                       "application/vnd.apple.mpegurl",
                                       "text/plain",
                                       "audio/mpeg",
                                       "application/octet-stream",
                                       "AUDIO/SCPLS"};
  if (size == 0) return 0;
  const std::string type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  stationAnswerIsPlaylist(type, body.substr(0, kStationAnswerHead));
  const std::string stream = stationPlaylistFirstStream(body, type);
  if (stream.empty()) return 0;
  if (!isWebUrl(stream)) std::abort();
  if (stream != trimString(stream)) std::abort();
  return 0;
}
