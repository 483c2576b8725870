/*
 * Plays one podcast episode through a DownloadAndPlay2 while it downloads, and saves its file to
 * the card. execute opens the player, starts it at m_resumeMs and then polls the keyboard,
 * offering every key to handleRewind before its own switch. Stop and up or down store the position
 * for the next start, while playback that runs out sets it back to 0. setPlayer is the only place
 * that replaces m_player, because positionMs may read through it from another thread. The player
 * can vanish during the context menu, so code after that must check it again.
 */
#include "online/podcasts/PodcastNodes.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "online/podcasts/podcast_save.h"
#include "online/youtube/search_query.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"

#include <cstdio>
#include <cstdlib>

namespace {

const std::string kTagPodcastItem = "PodcastItemNode2";
constexpr char kNode2Card[] = "/External Card";
constexpr char kNode2UserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/110.0.0.0 Safari/537.36";
constexpr uint32_t kNode2PollMs = 100;

void downloaderLogCallback(int, int, const char* text, void*)
{
  // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  sdlog_message("%s\n", text);
}

}  // namespace

PodcastItemNode2::PodcastItemNode2(const std::string& title, const std::string& url, const std::string& description,
                                   const std::string& mimeType, const std::string& lengthText, int index)
    : VoiceMenuNode(title, std::string()),
      m_url(url),
      m_description(description),
      m_mimeType(mimeType),
      m_lengthText(lengthText),
      m_index(index)
{
}

PodcastItemNode2::~PodcastItemNode2()
{
  closeDlp();
}

VoiceMenuNodeKind PodcastItemNode2::nodeKind()
{
  return eNodeLeaf;
}

void PodcastItemNode2::onLeave()
{
  closeDlp();
}

// The lock spans both the check and the call, so setPlayer cannot take the player away between
// them.
int64_t PodcastItemNode2::positionMs()
{
  std::lock_guard<std::mutex> lock(m_playerLock);
  DownloadAndPlay2* player = m_player.get();
  return player != nullptr && player->hasStream() ? player->currenTimePos() : m_resumeMs.load();
}

void PodcastItemNode2::setPlayer(std::unique_ptr<DownloadAndPlay2> player)
{
  std::lock_guard<std::mutex> lock(m_playerLock);
  // After the swap the old player sits in the parameter, which outlives the local lock. Its
  // destructor therefore runs with the mutex free and cannot hold up positionMs.
  m_player.swap(player);
}

// Keeps a player that already exists and opens it again; a new one gets its callbacks before
// setPlayer makes it visible to positionMs. A failed open drops the player, so m_player is null
// whenever this returns false.
bool PodcastItemNode2::openDownloader()
{
  InetPlayer::stop(InetPlayer::instance());
  // Zero tells the player that the length is unknown: "-1" and an empty text both end up as 0,
  // while "5000000" is passed on as 5000000.
  const long length = std::strtol(m_lengthText.c_str(), nullptr, 10);
  if (!m_player) {
    auto player = std::make_unique<DownloadAndPlay2>(this);
    player->setLogCallback(downloaderLogCallback);
    player->setCallbacks(this, nullptr, nullptr);
    setPlayer(std::move(player));
  }
  if (m_player->OpenDownloader(static_cast<uint32_t>(m_index), m_title, m_url, m_mimeType, kNode2UserAgent, nullptr,
                               length > 0 ? static_cast<uint32_t>(length) : 0)) {
    return true;
  }
  setPlayer(nullptr);
  SayMessageOrSignal("MSGID_ERROR", true);
  return false;
}

void PodcastItemNode2::ClosePodcastDownloader(std::string* response, long* status)
{
  std::string text, type;
  long code = 0;
  if (m_player) {
    // The answer has to be taken before setPlayer destroys the player that holds it. Without a
    // player the caller gets an empty text and status 0.
    m_player->GetResponse(&text, &type, &code);
    setPlayer(nullptr);
  }
  sdlog_message("PodcastItemNode2::ClosePodcastDownloader: http=%ld mime=%s\n", code, type.c_str());
  if (response != nullptr) *response = text;
  if (status != nullptr) *status = code;
}

// Runs from both onLeave and the destructor; the second call finds no player and returns at once.
void PodcastItemNode2::closeDlp()
{
  sdlog_message("PodcastItemNode2::closeDlp: m_pDlp=%p\n", static_cast<void*>(m_player.get()));
  if (!m_player) return;
  m_player->stop();
  ClosePodcastDownloader(nullptr, nullptr);
}

// A paused player just goes on, and one without a stream is first started at m_resumeMs. From
// startAt a positive result leads on to resume, zero closes the player without a message, and a
// negative one closes it and says why. Every failure path closes the player. Needs a successful
// openDownloader before it, since m_player is used unchecked.
bool PodcastItemNode2::startPlayback()
{
  if (m_player->isPaused()) return m_player->resume();
  if (!m_player->hasStream()) {
    const int started = m_player->startAt(static_cast<uint32_t>(m_resumeMs));
    if (started == 0) {
      ClosePodcastDownloader(nullptr, nullptr);
      return false;
    }
    if (started < 0) {
      std::string response;
      long status = 0;
      ClosePodcastDownloader(&response, &status);
      SayMessageOrSignal("MSGID_ERROR", true);
      // With status 200 the server did answer properly, so the fault is put down to the audio
      // stream; any other status is spoken together with the server's own text.
      if (status == 200) {
        SayTextCp1251(iconv_utf8_to_cp1251("Ошибка аудиопотока").c_str());
      } else {
        char line[64];
        // The conversion leaves the ASCII "%ld" intact, and Windows-1251 takes one byte per
        // letter, so the 20 characters before the number leave ample room in 64 bytes.
        std::snprintf(line, sizeof line, iconv_utf8_to_cp1251("Эйч ти ти пи статус %ld").c_str(), status);
        SayTextCp1251(line);
        SayTextCp1251(iconv_utf8_to_cp1251("Ответ от сервера").c_str());
        SayTextCp1251(speakable_text_cp1251(response).c_str());
      }
      return false;
    }
  }
  if (m_player->resume()) return true;
  ClosePodcastDownloader(nullptr, nullptr);
  SayMessageOrSignal("MSGID_ERROR", true);
  return false;
}

void PodcastItemNode2::execute()
{
  if (!openDownloader()) return;
  kbd_reset_rewind();
  m_rewind.reset();
  ApplySoundVolume();
  if (!startPlayback()) return;
  kbd_reset_rewind();
  // A held rewind key keeps the loop going while its two-second preview has stopped the stream.
  while (m_player && (m_player->isPlaying() || m_rewind.previewing())) {
    Sleep(kNode2PollMs);
    const int key = kbd_pending_key();
    // True means the rewind used this pass, so the key must not reach the switch as well.
    if (handleRewind(key)) continue;
    if (!m_player) return;
    switch (key) {
      case eScanNone:
        Sleep(kNode2PollMs);
        break;
      // Starts the episode over: the stored position is cleared first, so it stays 0 even if the
      // new start fails.
      case eScanFuncJoystickLeft:
        m_player->stop();
        m_resumeMs = 0;
        if (m_player->startAt(0) > 0) m_player->resume();
        kbd_take_pending_key();
        break;
      case eScanStop:
      case eScanForceStop:
        kbd_take_pending_key();
        // The player is paused but not closed, and its position is kept too: after stopping at
        // 83000 ms, a start without a stream calls startAt(83000).
        m_resumeMs = static_cast<int>(m_player->pause());
        AloudStop(true);
        return;
      case eScanJoystickDown:
      case eScanJoystickUp:
        // The key stays for the navigator, which moves on.
        m_resumeMs = static_cast<int>(m_player->stop());
        AloudStop(true);
        return;
      case eScanContextMenu:
        m_player->pause();
        kbd_take_pending_key();
        contextMenu();
        // The menu's save entry can reach openDownloader through save_podcast, and a failed open
        // there removes the player.
        if (m_player) m_player->resume();
        break;
      case eScanSleep:
        // Paused while the time and status are spoken, so that the episode does not sound over
        // them.
        m_player->pause();
        kbd_take_pending_key();
        AloudTimeAndStatus();
        m_player->resume();
        break;
      case eScanPlay:
        m_player->pause();
        kbd_take_pending_key();
        VoiceMenuNode::execute();
        m_player->resume();
        break;
      default:
        kbd_take_pending_key();
        break;
    }
  }
  // Only a loop that ended by its own condition gets here, as the leaving keys return above; the
  // next execute then starts from the beginning.
  if (m_player) m_player->stop();
  m_resumeMs = 0;
  AloudStop(true);
}

// Turns a held key into jumps, each followed by a two-second preview. True tells execute that the
// pass is used up; false hands the key to its switch. A jump stops the stream, starts it at the
// target and arms the preview before resuming.
bool PodcastItemNode2::handleRewind(int key)
{
  if (!m_player) return false;
  const int heldMs = kbd_get_rewind_ms();
  bool previewEnded = false;
  const cHeldRewind::eAsk ask = m_rewind.read(key, heldMs, previewEnded);
  // The key is up, so the two-second limit is lifted and playback can run on.
  if (heldMs == 0) {
    m_player->unsetPlayTime2Sec();
    // The preview of the last jump stopped the stream; playback goes on from there.
    if (previewEnded && m_player->hasStream() && !m_player->isPlaying()) m_player->resume();
  }
  if (ask == cHeldRewind::eAskNone) return false;
  if (key != eScanNone) kbd_take_pending_key();
  // While the preview of the last jump is still sounding, no further jump is made.
  if (m_player->isPlaying() && m_player->isPlayTime2SecArmed()) return true;
  m_rewind.cancel();
  const int64_t position = m_player->stop();
  m_resumeMs = static_cast<int>(position);
  const int jump = m_rewind.jumpMs();
  int64_t target = ask == cHeldRewind::eAskBackward ? position - jump : position + jump;
  // A jump back past the start lands on it: from 12000 ms, a jump of 30000 gives -18000, which
  // becomes 0. The far end is not limited here, so startAt decides about it.
  if (target < 0) target = 0;
  sdlog_message("REWIND: stopped at, %u rewind to %u\n", static_cast<unsigned>(position),
                static_cast<unsigned>(target));
  const int started = m_player->startAt(static_cast<uint32_t>(target));
  if (started > 0) {
    m_resumeMs = static_cast<int>(target);
    m_rewind.landed();
    m_player->setPlayTime2Sec();
    if (m_player->resume()) return true;
    SayMessageOrSignal("MSGID_ERROR", true);
    return false;
  }
  if (started == 0) return false;
  // The target was refused, so playback returns to where it was. m_resumeMs already holds that
  // position, as it moves to the target only after a successful start.
  BeepSignal(4);
  m_player->stop();
  if (m_player->startAt(static_cast<uint32_t>(position)) > 0 && m_player->resume()) return true;
  SayMessageOrSignal("MSGID_ERROR", true);
  return false;
}

bool PodcastItemNode2::saveFromMenu(int, void* node)
{
  static_cast<PodcastItemNode2*>(node)->saveAudioFile();
  return false;
}

void PodcastItemNode2::contextMenu()
{
  // Built once and shared by all episodes, which is why the node is handed over separately as
  // `this` and comes back in saveFromMenu.
  static MenuElement saveItem = makeResultSaveItem("MSGID_SAVE_AUDIOFILE", saveFromMenu);
  runResultContextMenu(saveItem, this);
  VoiceMenuNode::execute();
}

void PodcastItemNode2::saveAudioFile()
{
  if (!is_directory_a(kNode2Card, eIoReportQuietMissing, false)) {
    AloudNoExternalCard();
    return;
  }
  // Any result other than 1 means there is no folder to save into, and the save ends without a
  // message from here.
  if (create_dir_tree(kPodcastsCardFolder, false, eIoReportQuietMissing, true) != 1) return;
  save_podcast(kPodcastsCardFolder);
}

void PodcastItemNode2::save_podcast(const std::string& folder)
{
  sdlog_message("PodcastItemNode2::save_podcast: begin dir=%s label=%s type=%s length=%s url=%s\n", folder.c_str(),
                m_title.c_str(), m_mimeType.c_str(), m_lengthText.c_str(), m_url.c_str());
  int rc = DownloadPodcastOriginalFile(folder, m_title, m_mimeType, m_url, m_lengthText);
  // Only an unknown extension leads to the player, for instance type "audio/flac" with a URL
  // ending in ".flac". A failed or cancelled download does not start a second one.
  if (rc == ePodcastSaveUnsupported) {
    sdlog_message("PodcastItemNode2::save_podcast: unsupported direct format, fallback to DownloadAndPlay2\n");
    if (!openDownloader()) return;
    rc = m_player->saveToCard();
  }
  sdlog_message("PodcastItemNode2::save_podcast: end rc=%d\n", rc);
}
