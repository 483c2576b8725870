// Feeds arbitrary bytes to the YouTube search answer reader and checks what it promises: no
// more videos than the text has "<video" tags, and the same videos every time.
#include "fuzz/fuzz_support.h"
#include "online/youtube/youtube_search_answer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<YoutubeSearchResult> videos = parseYoutubeSearchAnswer(text);
  size_t tags = 0;
  for (size_t at = text.find("<video"); at != std::string::npos; at = text.find("<video", at + 1)) ++tags;
  // Entities of an internal DTD may hold tags of their own, but they stay references.
  fuzz_check(videos.size() <= tags);
  const std::vector<YoutubeSearchResult> again = parseYoutubeSearchAnswer(text);
  fuzz_check(again.size() == videos.size());
  for (size_t i = 0; i < videos.size(); ++i) {
    fuzz_check(again[i].title == videos[i].title && again[i].videoId == videos[i].videoId &&
               again[i].dSign == videos[i].dSign);
  }
  return 0;
}
