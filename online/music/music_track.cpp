/*
 * Holds the steps that the music nodes share: making titles, reading the query, playing and
 * saving. Playing and saving both ask for the file's size first and stop with a message if there
 * is none. Playing then repeats PlayFileOrUrl() from the kept position until a result ends it,
 * while saving downloads to a temporary path and commits it only after a 200 answer.
 */
#include "online/music/music_track.h"

#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "books/base/cBookBase.h"
#include "internet/menu/VoiceMenuNode.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "online/news/card_save.h"
#include "online/news/news_text.h"
#include "online/youtube/search_query.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/messages/time_jump.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "storage/upkeep/storage_upkeep.h"

#include <cstdint>

namespace {

constexpr char kCard[] = "/External Card";
constexpr int kFreeSpaceWithCleaning = 4;

}  // namespace

std::string musicResultTitle(const std::string& artistUtf8, const std::string& titleUtf8)
{
  return speakable_name_cp1251(artistUtf8) + " " + speakable_name_cp1251(titleUtf8);
}

// Converts the query to Windows-1251 and logs it under the caller's tag. An empty query is logged
// as an error and returned, and the search nodes stop on it.
std::string readMusicQuery(const std::string& tag, bool keyboard)
{
  const std::string query = iconv_utf8_to_cp1251(readSearchQuery(keyboard));
  const std::string trace = tag + "::createChildren() searchtext == \"";
  if (query.empty()) {
    RetailMsgLog(tag, "ERROR", trace + "\"");
    return query;
  }
  RetailMsgLog(tag, "DEBUG", trace + query + "\"");
  return query;
}

void sayNothingFound()
{
  InetPlayer::stop(InetPlayer::instance());
  InetPlayer::say(InetPlayer::instance(), iconv_utf8_to_cp1251("Ничего не найдено."));
}

void playMusicTrack(VoiceMenuNode* node, const std::string& address, const std::string& tag,
                    const char* executeName)
{
  RetailMsgLog(tag, "DEBUG", std::string(executeName) + "\r");
  InetPlayer::stop(InetPlayer::instance());
  uint32_t size = 0;
  // Only 1 counts as success; size is not relied on otherwise.
  if (getHttpFileSize32(address, size) != 1) {
    SayMessageOrSignal("MSGID_LINK_UNAVAILABLE", true);
    return;
  }
  if (!check_freespace(size, kFreeSpaceWithCleaning)) {
    AloudLowSpace();
    return;
  }
  // Both live outside the loop and are passed by address, so each new round starts from the
  // position the last one left or a jump has set.
  int position = 0;
  unsigned duration = 0;
  for (bool playing = true; playing;) {
    const int result = PlayFileOrUrl(address.c_str(), &position, 0, &duration, 0, 1, -1);
    switch (result) {
      case ePlayKeyPlay:
        SayPositionAndTotalTime(static_cast<unsigned>(position), duration);
        break;
      case ePlayKeyPrevious:
      case ePlayKeyNext: {
        // The jump works on a 64-bit value, so the position is copied out and back; the flag is
        // true for the previous key and false for the next.
        int64_t target = position;
        AloudTimeJump(target, duration, result == ePlayKeyPrevious, false);
        position = static_cast<int>(target);
        break;
      }
      default:
        // Results other than the three keys above are judged by resultPlayGoesOn(); false ends the
        // loop.
        playing = resultPlayGoesOn(result, position, node);
        break;
    }
  }
  // Reached only after playing, as the early returns above happen before it starts.
  delete_cache_file(address, false);
}

void saveMusicTrack(const std::string& address, const std::string& title1251)
{
  // The card is checked before any request, so a missing card costs no network wait.
  if (!is_directory_a(kCard, eIoReportSilent, false)) {
    AloudNoExternalCard();
    return;
  }
  const std::string folder = std::string(kCard) + "/" + iconv_utf8_to_cp1251("Музыка");
  uint32_t size = 0;
  if (getHttpFileSize32(address, size) != 1) {
    SayMessageOrSignal("MSGID_LINK_UNAVAILABLE", true);
    return;
  }
  if (!makeCardFolderFor(folder, size, eIoReportAll, false)) return;
  cCardSave save(folder + "/" + makeSafeFileName(title1251) + ".mp3");
  long status = 0;
  CURLcode result = CURLE_OK;
  const bool fetched =
      !save.tempPath().empty() && GetWebFile(address, save.tempPath(), status, true, false, 0, &result);
  if (fetched && status == 200) {
    if (save.commit())
      AloudDone();
    else
      AloudError();
    return;
  }
  // Both a failed fetch and an answer other than 200 arrive here, so an error page is never kept
  // as a track. Only a finished fetch has a status worth announcing.
  save.discard();
  if (fetched)
    AloudWebFileFailure(status, result);
  else
    AloudError();
}
