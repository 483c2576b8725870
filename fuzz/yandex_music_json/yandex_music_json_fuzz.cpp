// Feeds arbitrary bytes to the music service's search answer parser. A refused answer that
// still added tracks, or a negative page count, aborts.
#include "online/music/music_json.h"
#include "online/music/yandex_music.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<YandexTrack> list;
  int pages = -1;
  const bool parsed = YandexMusicParseSearchAnswer(list, text, pages);
  if (!parsed && (!list.empty() || pages != -1)) std::abort();
  if (parsed && pages < 0) std::abort();
  // The address answers are read with the same member helpers.
  const sJsonValue document = parseServiceJson(text);
  const sJsonValue* root = jsonObject(document);
  (void)memberString(root, "src");
  (void)memberInteger(root, "total");
  return 0;
}
