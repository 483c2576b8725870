/*
 * Plays one episode or stream from the network and can save it to the card. execute() checks the
 * free space, has openDownloader() open the player on a temporary file and then polls the keys
 * until playback ends. m_open tells whether that download is still usable: an episode left by Stop
 * or a navigation key is only paused and goes on at the next execute(), while a stream is closed
 * and its file deleted. onLeave() ends both kinds. Saving is a separate transfer that does not use
 * the player.
 */
#include "online/podcasts/PodcastItemNode.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/manual/cHelpPlayer.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_paths.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "books/base/cBookBase.h"
#include "internet/webhelpers/web_helpers.h"
#include "online/news/card_save.h"
#include "online/news/news_text.h"
#include "online/podcasts/podcast_save.h"
#include "online/youtube/search_query.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "storage/upkeep/storage_upkeep.h"

#include <cstdlib>

namespace {

constexpr char kCard[] = "/External Card";
constexpr char kTempFolder[] = "/Internal Card/RUNTIME/TMP/";
constexpr char kUserAgent[] = "varuriduduvivu405";
constexpr char kItemHelp[] = "HLPID_INTERNET_MODE";
constexpr int kBreakKind = 4;
constexpr uint32_t kPollMs = 10;

// A length text as a byte count; a negative value or no number is unknown (0).
int64_t knownLength(const std::string& lengthText)
{
  // `end` stays at the start when there are no digits, which tells "abc" or an empty text from a
  // number. "1234" gives 1234; "-1" gives 0.
  char* end = nullptr;
  const long long value = std::strtoll(lengthText.c_str(), &end, 10);
  if (end == lengthText.c_str() || value < 0) return 0;
  return value;
}

// The extension of the file-form save: the type compared exactly, then the URL, then "mp3".
std::string saveExtension(const std::string& type, const std::string& url)
{
  // A type with anything added to it, such as "audio/mpeg; x", matches none of these and falls
  // through to the URL.
  if (type == "audio/mpeg" || type == "audio/mp3") return "mp3";
  if (type == "audio/mp4") return "mp4";
  if (type == "audio/aac") return "aac";
  if (type == "audio/ogg" || type == "audio/vorbis") return "ogg";
  if (type == "audio/x-ms-wma") return "wma";
  // The extension may stand anywhere in the URL, so "/a.ogg?id=5" gives "ogg". If several occur,
  // the order of this list decides.
  for (const char* ext : {"mp3", "mp4", "aac", "ogg", "wma"}) {
    if (url.find(std::string(".") + ext) != std::string::npos) return ext;
  }
  return "mp3";
}

}  // namespace

PodcastItemNode::PodcastItemNode(const std::string& title, const std::string& url, const std::string& extra,
                                 const std::string& type, const std::string& lengthText)
    : VoiceMenuNode(title, std::string()),
      m_player(this),
      m_tmpPath(cp1251_to_wstring(std::string(kTempFolder) + escape_file_name(title, 260))),
      m_url(url),
      m_extra(extra),
      m_type(type),
      m_lengthText(lengthText)
{
}

PodcastItemNode::~PodcastItemNode()
{
  // In a destructor the call goes to this class's own onLeave(), so a download still open is
  // closed and a stream's file is removed.
  onLeave();
}

VoiceMenuNodeKind PodcastItemNode::nodeKind()
{
  return eNodeLeaf;
}

int PodcastItemNode::breakCheck(void*)
{
  // The key is only looked at, not taken, so it is still pending after the opening has been broken
  // off.
  const int key = kbd_pending_key();
  if (key != eScanNone && kbd_is_break_key(key, kBreakKind, true)) return key;
  return 0;
}

void PodcastItemNode::playerEvent(int, void*)
{
  // The player's end shows in isPlaying; nothing else is wanted of its events here.
}

bool PodcastItemNode::openDownloader()
{
  // A paused episode comes back through here and keeps its player and the data it has already
  // fetched.
  if (m_open) return true;
  m_player.setCallbacks(nullptr, nullptr, breakCheck, playerEvent);
  uint32_t length = 0;
  if (!isStream()) {
    const int64_t announced = knownLength(m_lengthText);
    // The player takes a 32-bit length. An announced one above UINT32_MAX counts as unknown, and
    // the server is asked instead.
    if (announced > 0 && announced <= UINT32_MAX) length = static_cast<uint32_t>(announced);
    if (length == 0) {
      uint32_t asked = 0;
      if (getHttpFileSize32(m_url, asked) != 1 || asked < 1) return false;
      length = asked;
    }
  }
  if (m_player.open(m_url, m_tmpPath, kUserAgent, nullptr, 0, length, m_type == "audio/mp4", false, isStream())) {
    m_open = true;
    return true;
  }
  // The break code is fetched before the player is closed. Stop gets its own sound, 0 means that
  // no key was involved and so a real error, and another key ends the attempt without a message.
  const int code = m_player.takeBreakCode();
  m_player._close();
  if (isStream()) m_player._delete_file();
  if (code == eScanStop) {
    AloudStop(true);
  } else if (code == 0) {
    SayMessageOrSignal("MSGID_ERROR", true);
  }
  return false;
}

void PodcastItemNode::holdOrClose()
{
  if (isStream()) {
    m_player._close();
    m_player._delete_file();
    m_open = false;
  } else {
    m_player.pause();
  }
}

void PodcastItemNode::execute()
{
  InetPlayer::stop(InetPlayer::instance());
  RetailMsgLog("PodcastItemNode", "DEBUG", "PodcastItemNode::execute()\r");
  // A stream's file grows without a known end, so it is checked for no bytes of its own; an
  // episode of unknown length is not checked.
  const int64_t need = isStream() ? 0 : knownLength(m_lengthText);
  if ((isStream() || need > 0) && check_freespace(static_cast<uint64_t>(need), 4) == 0) {
    SayMessageOrSignal("MSGID_LOW_SPACE", true);
    return;
  }
  if (!openDownloader()) return;
  // The break check served only the opening; from here on the loop below reads the keys itself.
  m_player.setCallbacks(nullptr, nullptr, nullptr, playerEvent);
  if (!m_player.play(false)) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  while (m_player.isPlaying()) {
    const int key = kbd_pending_key();
    switch (key) {
      case eScanNone:
        Sleep(kPollMs);
        break;
      // Playback pauses while the position is spoken and then resumes. A stream has no total time,
      // so 0xFFFFFFFF is passed in its place.
      case eScanPlay: {
        kbd_take_pending_key();
        m_player.pause();
        const unsigned total = isStream() ? 0xFFFFFFFFu : m_player.lengthMs();
        SayPositionAndTotalTime(m_player.currentTimeMs(), total);
        m_player.play(false);
        break;
      }
      case eScanStop:
        holdOrClose();
        AloudStop(true);
        // Stop is taken here so that it does not reach the navigator as a second command.
        kbd_take_pending_key();
        return;
      case eScanJoystickDown:
      case eScanJoystickUp:
      case eScanFuncForward:
        // The key stays for the navigator.
        holdOrClose();
        return;
      case eScanContextHelp:
        m_player.pause();
        kbd_take_pending_key();
        PlayLoudHelp(kItemHelp);
        m_player.play(false);
        break;
      case eScanFuncJoystickLeft:
        kbd_take_pending_key();
        // holdOrClose() has closed the stream and deleted its file, so it must be opened anew
        // before play(true). An episode still has its download and needs only the pause.
        if (isStream()) {
          holdOrClose();
          if (!openDownloader()) return;
          m_player.setCallbacks(nullptr, nullptr, nullptr, playerEvent);
          if (!m_player.play(true)) return;
        } else {
          m_player.pause();
          m_player.play(true);
        }
        break;
      default:
        // An unused key must be taken as well; left pending, it would be met again on each pass
        // and hide the keys after it.
        kbd_take_pending_key();
        break;
    }
  }
}

void PodcastItemNode::onLeave()
{
  // The player is closed before the file is deleted. Clearing m_open makes the next execute() open
  // the download again.
  m_player._close();
  m_open = false;
  if (isStream()) m_player._delete_file();
}

bool PodcastItemNode::saveFromMenu(int, void* node)
{
  static_cast<PodcastItemNode*>(node)->saveAudioFile();
  return false;
}

void PodcastItemNode::contextMenu()
{
  // The menu item is built once and shared by all nodes of this class; the node it acts on is
  // passed with each call.
  static MenuElement saveItem = makeResultSaveItem("MSGID_SAVE_AUDIOFILE", saveFromMenu);
  runResultContextMenu(saveItem, this);
  // The base version is named on purpose: a plain execute() would start playback.
  VoiceMenuNode::execute();
}

void PodcastItemNode::saveAudioFile()
{
  if (!is_directory_a(kCard, eIoReportQuietMissing, false)) {
    AloudNoExternalCard();
    return;
  }
  // An unknown length is asked for; still unknown, the save goes on without a space check.
  int64_t need = knownLength(m_lengthText);
  if (need == 0) {
    int64_t asked = -1;
    if (getHttpFileSize(m_url, asked) == 1 && asked > 0) need = asked;
  }
  // A file exactly as large as the free space is refused too: 1000 bytes do not go onto a card
  // with 1000 free.
  if (need > 0 && static_cast<uint64_t>(need) >= external_card_free_bytes()) {
    SayMessageOrSignal("MSGID_LOW_MEDIA_SPACE", true);
    return;
  }
  if (create_dir_tree(kPodcastsCardFolder, false, eIoReportQuietMissing, true) != 1) return;
  const std::string path = std::string(kPodcastsCardFolder) + "/" + makeSafeFileName(m_title) + "." +
                           saveExtension(m_type, m_url);
  cCardSave save(path);
  long status = 0;
  CURLcode result = CURLE_OK;
  // Without a temporary path no transfer is started, and `ran` stays false with status 0.
  const bool ran =
      !save.tempPath().empty() && GetWebFile(m_url, save.tempPath(), status, true, true, need, &result);
  // Only an answer of 200 is committed under the final name, so the body of a 404 page never
  // becomes an audio file.
  if (ran && status == 200 && save.commit()) {
    SayMessageOrSignal("MSGID_DONE", true);
    return;
  }
  save.discard();
  // A completed transfer answered 200 but not committed is a failure of its own.
  if (ran && status == 200)
    sayPodcastSaveFailure(0, CURLE_OK);
  else
    sayPodcastSaveFailure(status, ran ? result : CURLE_OK);
}
