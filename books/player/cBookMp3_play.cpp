// Playing the player's current file or playlist from the stored offset; afterwards the reader
// stands where playback reached and knows the file's length. A playlist naming streams needs
// the Wi-Fi connection first.
#include "books/player/cBookMp3.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_case.h"
#include "app/utils/filename_speech.h"
#include "app/win32any/win_files.h"
#include "internet/playlist/M3uPlaylist.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "sound/speech/sound_types.h"
#include "storage/media/cMedia.h"

#include <algorithm>

namespace {

constexpr const char* kHelpContext = "CTXID_PLAYER";
constexpr const char* kRateSetting = "rate_mp3";
constexpr int kNormalRate = 4;
constexpr int kMaxRate = 15;
constexpr int kLoudContext = 2;
// Breaks the connection attempt allows (Stop and the mode keys).
constexpr int kWifiAllowedBreaks = 3;

// A list that may name network streams: a PLS list, or an M3U list with a URL entry. A list
// of the card's own files plays without a network.
bool namesNetworkStreams(const std::string& path)
{
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = path.substr(dot);
  if (equals_nocase(extension, ".PLS")) return true;
  if (!equals_nocase(extension, ".M3U")) return false;
  M3uPlaylist playlist;
  return M3uPlaylist::load(playlist, path.c_str(), 0, nullptr, eM3uAcceptNetwork, 0) && !playlist.entries.empty();
}

// A playlist may name network streams: without a connection there is nothing to play.
bool connectForPlaylist()
{
  const BassNetHooks hooks = bass_net_hooks().get();
  if (!hooks.wifiConnect) return true;
  WiFiContextPush(0, "cBookMp3::play");
  const bool connected = hooks.wifiConnect(kWifiAllowedBreaks, false, true) == 0;
  WiFiContextPop();
  return connected;
}

void sayUnplayable(const std::string& path)
{
  cComplexPhrase phrase(1);
  phrase.appendMessage("MSGID_ERROR");
  phrase.appendPause();
  phrase.appendMessage("MSGID_FILE");
  phrase.appendPause();
  phrase.appendText1251(filename_to_speech(path.c_str()).c_str());
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

int cBookMp3::play()
{
  const std::string path = getFullPath();
  if (namesNetworkStreams(path) && !connectForPlaylist()) {
    sdlog_message("%s: no connection, exit", "cBookMp3::play");
    return ePlayNoConnection;
  }

  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  cPlayFile3 player;
  player.setRate(std::clamp(settings.getInt(kRateSetting, kNormalRate), 0, kMaxRate));
  cStackElementMp3Doc* location = currentLocation();
  player.m_whilePlaying = [&](int positionMs) {
    if (!placeDue()) return;
    cStackElementMp3Doc place = *location;
    place.offset_ = positionMs;
    saveBookAndVolumePosition(&place);
  };
  int result = ePlayError;
  {
    const cKbdHelpContextGuard help(kHelpContext, "cBookMp3::play");
    int rest = 0;
    result = player.play2(path.c_str(), 0, location->offset_, &rewind_step_, &rest,
                          pass_by_ == ePassByLoudRewind ? kLoudContext : 0);
  }
  if (result == ePlayError || result == ePlayBadFile) {
    sayUnplayable(path);
    // An empty or cut file (a recording a power cut left unfinished) does not stop the
    // player: it is named and passed over like a file that has ended. A file that is gone
    // with its medium stops it, or every file of the medium would be named in turn.
    if (win_path_exists(path)) {
      sdlog_message("%s: '%s' cannot be played, passed over", "cBookMp3::play", path.c_str());
      return ePlayFragmentCompleted;
    }
    return ePlayError;
  }
  const int rate = player.m_rateOffset + kNormalRate;
  if (rate != std::clamp(rate, 0, kMaxRate)) player.rateLimitSignal();
  settings.setInt(kRateSetting, std::clamp(rate, 0, kMaxRate), true);
  location->offset_ = player.m_positionMs;
  duration_ms_ = static_cast<int>(player.m_durationMs);
  syncBookmarkPosition();
  return result;
}
