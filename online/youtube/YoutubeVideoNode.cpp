/*
 * Plays the audio of one video and saves it to the card, both through one lookup and one
 * demultiplexer. execute and saveAudio first call GetAudioLinks, which keeps the chosen format and
 * the temporary path, and then openSource unless a source is already started; so a save can take
 * over the download of a stopped play. During playback execute polls the keys itself: rewind sees
 * a key first, and the switch handles what rewind refuses. m_resumeMs carries the position of a
 * Stop to a later play that has to start the stream again.
 */
#include "online/youtube/YoutubeVideoNode.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/manual/cHelpPlayer.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_paths.h"
#include "app/text/url_redact.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "internet/catalog/sivracatalog.h"
#include "internet/catalog/youtube_audio_format.h"
#include "internet/webclient/service_addresses.h"
#include "online/news/card_save.h"
#include "online/youtube/search_query.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"
#include "sound/waits/cWaitSound.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* kHelp = "HLPID_INTERNET_MODE";
constexpr char kTempFolder[] = "/Internal Card/RUNTIME/TMP/";
constexpr char kWaitSoundPath[] = "/Internal Card/bin/internet_packets2.mp3";
constexpr char kSoundsFolder[] = "/Internal Card/sounds";
constexpr char kLogsFolder[] = "/Internal Card/RUNTIME/LOGS";
constexpr char kCard[] = "/External Card";
constexpr char kPodcastsFolder[] = "/External Card/Podcasts";

void demuxLog(int level, int, const char* text, void* node)
{
  nodeWebLogKinds(level, 65001, text, node);
}

int neverBreak(void*)
{
  return 0;
}

std::string cp1251Path(const std::wstring& path)
{
  return utf8_to_cp1251_str(wstring_to_utf8(path));
}

}  // namespace

YoutubeVideoNode::YoutubeVideoNode(const std::string& title, const std::string& videoId, const std::string& dSign)
    : VoiceMenuNode(title, std::string()),
      m_demuxer(this, title.c_str()),
      m_videoId(videoId),
      m_dSign(dSign),
      m_progressLoop([](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kSoundsFolder)
{
  m_demuxer.setLogCallback(demuxLog, this);
  m_progressLoop.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
}

YoutubeVideoNode::~YoutubeVideoNode()
{
  // The source is closed before its file is deleted, because the demultiplexer writes to that file
  // and its log callback holds a pointer to this node.
  m_progressLoop.stop();
  m_demuxer.close();
  // The demultiplexer's file is of no use to anyone once the node is gone.
  if (!m_tempAudioPath.empty()) delete_file(cp1251Path(m_tempAudioPath), eIoReportSilent, false);
}

VoiceMenuNodeKind YoutubeVideoNode::nodeKind()
{
  return eNodeLeaf;
}

void YoutubeVideoNode::onLeave()
{
  m_demuxer.close();
}

// A kept URL answers at once, without a request. m_tempAudioPath is set only after the URL proved
// non-empty, so eLinkReady also means that openSource has a path to write to.
int YoutubeVideoNode::GetAudioLinks()
{
  static const char kName[] = "YoutubeVideoNode::GetAudioLinks";
  if (m_videoId.empty()) return eLinkNoVideo;
  if (!m_format.url.empty()) return eLinkReady;
  std::unique_ptr<cWaitSound> wait;
  MakeWaitSound(wait, kWaitSoundPath, true);
  m_webContext.pageUrl = "http://" + serviceHost(eServiceVideoSite) + "/watch?v=" + m_videoId;
  sdlog_message("%s SivracatalogDoYoutube, video_id %s\n", kName, m_videoId.c_str());
  std::vector<YoutubeAudioFormat> formats;
  unsigned chosen = 0;
  // Cleared for each lookup; a cancel left from an earlier one would make a plain failure come
  // back as eLinkCancelled.
  m_webContext.cancelled = 0;
  const bool found = SivracatalogDoYoutube(m_webContext, formats, chosen);
  DeleteWaitSound(wait);
  // The index check also covers an empty list: with no formats, chosen is 0 and 0 >= 0 fails the
  // lookup before formats[0] is touched.
  if (!found || chosen >= formats.size()) return m_webContext.cancelled ? eLinkCancelled : eLinkFailed;
  m_format = formats[chosen];
  // m_format is already overwritten here, but its empty URL makes the next call look up again.
  if (m_format.url.empty()) return eLinkNoStream;
  std::wstring name;
  makeYoutubeAudioFileName(name, m_title, m_format);
  m_tempAudioPath = cp1251_to_wstring(kTempFolder) + name;
  if (sdlog_get_level() >= 3) {
    // The link's signature parameters stay out of the file, as out of every log.
    if (write_string_to_file(redact_url(m_format.url), "%s/youtube_link.txt", kLogsFolder)) {
      sdlog_message("Youtube link saved to %s/youtube_link.txt\n", kLogsFolder);
    }
  }
  return eLinkReady;
}

void YoutubeVideoNode::sayLinkResult(int result)
{
  switch (result) {
    case eLinkReady:
      return;
    case eLinkCancelled:
      AloudCancelled();
      return;
    case eLinkNoStream:
      SayTextCp1251(utf8_to_cp1251_str("Не найден подходящий аудиопоток").c_str());
      return;
    default:
      AloudError();
      return;
  }
}

// `idle` is null for a play, whose keys execute reads itself, and saveKeyCheck for a save, which
// has no key loop of its own.
bool YoutubeVideoNode::openSource(AacDemuxKeyFn idle)
{
  m_demuxer.setCallbacks(nullptr, neverBreak, idle);
  if (m_webContext.verbose) {
    sdlog_debug("%s: открываю ссылку m_demuxer.open_url(%s)\n", "YoutubeVideoNode::execute",
                redact_url(m_format.url).c_str());
  }
  // A size of 0 or below counts as unknown; a negative one cast to uint64_t would turn into an
  // enormous length.
  const uint64_t size = m_format.filesize > 0 ? static_cast<uint64_t>(m_format.filesize) : cAacDemuxer::kUnknownSize;
  return m_demuxer.open_url(m_format.url.c_str(), m_tempAudioPath.c_str(),
                            m_format.userAgent.empty() ? nullptr : m_format.userAgent.c_str(), m_format.headerLines, 0,
                            size);
}

void YoutubeVideoNode::execute()
{
  ApplySoundVolume();
  // After a Stop the stream is only paused, so it resumes where it stands, with no lookup and
  // without m_resumeMs.
  if (m_demuxer.isPaused()) {
    m_demuxer.resume();
  } else {
    const int result = GetAudioLinks();
    if (result != eLinkReady) {
      sayLinkResult(result);
      return;
    }
    // A source left started by a play that ran to its end is used again; only play is called then.
    if (!m_demuxer.isStarted() && !openSource(nullptr)) {
      AloudError();
      return;
    }
    // m_resumeMs changes only on Stop. After Down or a natural end the next start is thus the
    // position of the last Stop, or 0 if there was none.
    if (!m_demuxer.play(m_resumeMs)) {
      AloudError();
      return;
    }
  }
  // A hold from before this play must not count as a rewind, nor its step carry over into the
  // first jump.
  kbd_reset_rewind();
  m_rewind.reset();
  // A held rewind key keeps the loop going while its two-second preview has stopped the stream.
  while (m_demuxer.isPlaying() || m_rewind.previewing()) {
    Sleep(100);
    const int key = kbd_pending_key();
    // Asked before the switch and also without a pending key, since a held joystick asks for steps
    // through its hold time alone.
    if (rewind(key)) continue;
    switch (key) {
      case eScanNone:
        Sleep(100);
        break;
      case eScanStop:
      case eScanForceStop:
        kbd_get_key(0, false);
        m_resumeMs = m_demuxer.pause();
        AloudStop(true);
        return;
      case eScanJoystickDown:
      case eScanJoystickUp:
        // The key stays for the navigator, which moves on.
        m_demuxer.close();
        return;
      case eScanContextHelp:
        m_demuxer.pause();
        kbd_get_key(0, false);
        PlayLoudHelp(kHelp);
        m_demuxer.resume();
        break;
      case eScanContextMenu:
        m_demuxer.pause();
        kbd_get_key(0, false);
        contextMenu();
        m_demuxer.resume();
        break;
      case eScanSleep:
        m_demuxer.pause();
        kbd_get_key(0, false);
        AloudTimeAndStatus();
        m_demuxer.resume();
        break;
      default:
        kbd_get_key(0, false);
        break;
    }
  }
  // The download goes on, so the next Play starts again at the kept position.
  m_demuxer.close_bass();
}

// Makes at most one jump per call. False leaves the key to the switch in execute; true means the
// key was used up here, even when the seek failed or was held back.
bool YoutubeVideoNode::rewind(int key)
{
  const int heldMs = kbd_get_rewind_ms();
  bool previewEnded = false;
  const cHeldRewind::eAsk ask = m_rewind.read(key, heldMs, previewEnded);
  if (heldMs == 0) {
    m_demuxer.unsetPlayTime2Sec();
    // The preview of the last step stopped the stream; playback goes on from there.
    if (previewEnded && m_demuxer.isStarted() && !m_demuxer.isPlaying()) m_demuxer.resume();
  }
  if (ask == cHeldRewind::eAskNone) return false;
  if (key != eScanNone) kbd_get_key(0, false);
  // While playback runs with a play range pending, the ask is used up without a jump. Otherwise a
  // hold would jump again at each poll, about every 100 ms.
  if (m_demuxer.isPlaying() && m_demuxer.isPlayRangePending()) return true;
  // Cancelled before the seek: if the seek fails, a preview still marked as running would keep the
  // loop in execute going with no stream playing.
  m_rewind.cancel();
  m_demuxer.unsetPlayTime2Sec();
  // Read before landed moves the step on: the first jump of a hold is 15000 ms, and 30000 applies
  // from the next one.
  const int step = m_rewind.jumpMs();
  if (m_demuxer.seekRelative(ask == cHeldRewind::eAskBackward ? -step : step)) {
    m_rewind.landed();
    m_demuxer.setPlayTime2Sec();
  } else {
    BeepSignal(4);
  }
  if (m_demuxer.isPaused()) m_demuxer.resume();
  return true;
}

// A returned key interrupts the save and stays pending for whoever reads keys next. Other keys are
// taken out and ignored, so that a stray press neither ends the save nor acts after it.
int YoutubeVideoNode::saveKeyCheck(void*)
{
  const int key = kbd_pending_key();
  switch (key) {
    case eScanNone:
      return 0;
    case eScanStop:
    case eScanForceStop:
    case eScanJoystickDown:
    case eScanJoystickUp:
    case eScanJoystickLeft:
      return key;
    default:
      kbd_take_pending_key();
      return 0;
  }
}

void YoutubeVideoNode::onSaveProgress(uint64_t done, uint64_t total, void* node)
{
  static_cast<YoutubeVideoNode*>(node)->m_progressLoop.setProgress64(done, total);
}

bool YoutubeVideoNode::saveAudio()
{
  const int result = GetAudioLinks();
  if (result != eLinkReady) {
    sayLinkResult(result);
    return false;
  }
  if (m_videoId.empty()) {
    AloudError();
    return false;
  }
  // Checked before the source is opened, so a missing card costs no download.
  if (!is_directory_a(kCard, eIoReportQuietMissing, false)) {
    AloudNoExternalCard();
    return false;
  }
  // A source that an earlier Play opened is reused: the save waits for that download.
  if (!m_demuxer.isStarted() && !openSource(saveKeyCheck)) {
    AloudError();
    return false;
  }
  // Set again whichever way the source was opened: openSource installs no progress callback, and a
  // source opened by a play has no key check.
  m_demuxer.setCallbacks(onSaveProgress, nullptr, saveKeyCheck);
  m_progressLoop.start();
  const int downloaded = m_demuxer.download();
  // Closed on success, cancel and failure alike, before the temporary file is copied. A later play
  // must therefore open the source anew and starts at m_resumeMs.
  m_demuxer.close();
  m_progressLoop.stop();
  if (downloaded == 0) {
    AloudCancelled();
    return false;
  }
  if (downloaded < 0) {
    AloudError();
    return false;
  }
  if (create_dir_tree(kPodcastsFolder, false, eIoReportQuietMissing, true) != 1) {
    SayMessageOrSignal("MSGID_CREATE_FOLDER_PODCAST_ERROR", false);
    return false;
  }
  const std::string target = std::string(kPodcastsFolder) + "/" + escape_file_name(m_title, 260) + ".aac";
  if (!saveCopyToCard(cp1251Path(m_tempAudioPath), target)) {
    AloudError();
    return false;
  }
  return true;
}

bool YoutubeVideoNode::saveFromMenu(int, void* node)
{
  static_cast<YoutubeVideoNode*>(node)->saveAudio();
  return false;
}

void YoutubeVideoNode::contextMenu()
{
  // One save item serves all video nodes. That works because it holds no node: the node is handed
  // to the menu on each run and reaches saveFromMenu as its argument.
  static MenuElement saveItem = makeResultSaveItem("MSGID_SAVE_AUDIOFILE", saveFromMenu);
  runResultContextMenu(saveItem, this);
}
