// Feeds arbitrary bytes to the channel list and the guide parsers. An archive base that still
// holds "index" aborts.
#include "online/limehd/limehd_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<LimeHDChannel> channels;
  LimeHDParseChannels(channels, text);
  for (const LimeHDChannel& channel : channels) (void)limeHdChannelListed(channel.name);
  std::vector<LimeHDTelecast> telecasts;
  LimeHDParseEpg(telecasts, text);
  for (const LimeHDTelecast& telecast : telecasts)
    if (telecast.archiveBase.find("index") != std::string::npos) std::abort();
  return 0;
}
