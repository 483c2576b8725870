#include "online/playlists/ImportedM3uNodes.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_paths.h"
#include "app/utils/filename_speech.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_digest.h"
#include "internet/playlist/PlaylistParse.h"
#include "internet/webclient/web_log.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/web_helpers.h"
#include "online/playlists/PlaylistNode.h"
#include "online/playlists/inet_store.h"
#include "online/rss/FastRssParser.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/wince/threads.h"
#include "sound/bassio/bass_errors.h"
#include "storage/win32any/cfinddir.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "streaming/hls/HlsLiveReader.h"

const char kImportRoot[] = "/External Card";
const char kStationUserAgent[] = "varuriduduvivu405";

namespace {

constexpr unsigned kConfigNetAgent = 16;
constexpr int kBassErrorFileForm = 41;
// Break kinds of the keyboard layer: 1 Stop or a player event; 4 the keys that end a long
// operation.
constexpr int kBreakKindPlay = 1;

// The open of a live stream waits for the station: Stop ends the wait as it ends playback, and
// is taken, so that it stops the station and not the internet mode.
bool hlsOpenBreak(void*)
{
  return kbd_check_break(kBreakKindPlay, true);
}

// An HLS address that is no URL: a variant that a master playlist on the card names relative
// to itself, which only a fetched master could resolve.
bool isLocalHls(const M3uRecord& entry)
{
  return entry.local != 0 || (entry.url.compare(0, 7, "http://") != 0 && entry.url.compare(0, 8, "https://") != 0);
}

// Told by the reader with (text, kind, node); kind 1 may be broken by a key.
void importSay(const char* text, int kind, long)
{
  cComplexPhrase phrase(kind == 1 ? 0 : 1);
  phrase.appendText(text);
  phrase.flush(eSoundProfileNarrator);
}

// The text after the last "." that follows the last ":", "/" or "\".
std::string pathExtension(const std::string& path)
{
  const size_t cut = path.find_last_of(":/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return std::string();
  return path.substr(dot + 1);
}

void sayOffer(const M3uPlaylist& playlist)
{
  cComplexPhrase phrase(0);
  phrase.appendText("Будет выполнен импорт файла ");
  phrase.appendString(playlist.original_file);
  phrase.appendPause();
  phrase.appendText("Название плейлиста ");
  phrase.appendString(playlist.name);
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

void addPlaylistNode(VoiceMenuNode* parent, const std::string& name, const std::string& guid,
                     const std::string& rawContent, const std::string& type, const std::string& originalFile)
{
  parent->addChild(new PlaylistNode(name, guid, rawContent, type, originalFile));
}

VoiceMenuNode* makeImportedM3uFilesNode(const std::string& title1251)
{
  return new ImportedM3uFilesNode(title1251, std::string());
}

ImportedM3uFilesNode::ImportedM3uFilesNode(const std::string& title, const std::string& spokenLabel)
    : VoiceMenuNode(title, spokenLabel)
{
}

ImportedM3uFilesNode::~ImportedM3uFilesNode()
{
  m_playlists.clear();
}

VoiceMenuNodeKind ImportedM3uFilesNode::nodeKind()
{
  return eNodeList;
}

void ImportedM3uFilesNode::createChildren()
{
  RetailMsgLog(kTagImportedM3uFilesNode, "DEBUG", "ImportedM3uFilesNode::createChildren()");
  if (childCount() > 0) return;
  cSettingsRuntime::getInstance(true)->m3u_load_playlists(m_playlists, false);
  addChild(new ImportedM3uAddNewNode(utf8_to_cp1251_str("Импортировать новый плэй лист с эс ди карты"), 0));
  for (const M3uPlaylist& playlist : m_playlists) {
    addPlaylistNode(this, playlist.name, playlist.guid, playlist.raw_content, playlist.type, playlist.original_file);
  }
}

void ImportedM3uFilesNode::removeChildren()
{
  deleteChildren();
}

void ImportedM3uFilesNode::sayEmpty()
{
  SayMessageOrSignal("MSGID_NO_INET_LIBS", true);
}

ImportedM3uAddNewNode::ImportedM3uAddNewNode(const std::string& title, int value)
    : VoiceMenuNode(title, std::string()), m_value(value)
{
}

ImportedM3uAddNewNode::~ImportedM3uAddNewNode() = default;

VoiceMenuNodeKind ImportedM3uAddNewNode::nodeKind()
{
  return eNodeLeaf;
}

int ImportedM3uAddNewNode::takeFile(ImportedM3uAddNewNode* node, const std::string& name, const std::string& path)
{
  const std::string extension = pathExtension(path);
  if (extension == "M3U" || extension == "OPML" || extension == "PLS" || extension == "M3U8") {
    node->m_foundPaths.push_back(path);
    node->m_foundNames.push_back(name);
  }
  return 1;
}

std::vector<M3uPlaylist> ImportedM3uAddNewNode::candidates()
{
  std::vector<M3uPlaylist> offered;
  for (const std::string& path : m_foundPaths) {
    M3uPlaylist playlist;
    playlist.original_file = cp1251_to_utf8_str(file_name_of(path.c_str()));
    playlist.guid = md5_file_hex(cp1251_to_wstring(path));
    playlist.name = cp1251_to_utf8_str(filename_to_speech(file_name_of(path.c_str())));
    M3uPlaylist stored;
    // The guid is the contents' digest: a copy under another name is the same playlist.
    if (playlist.guid.empty() || inetStoreLoadPlaylist(playlist.guid, stored)) continue;
    std::string content;
    std::string errorText;
    if (!PlaylistParse(&m_webContext, path.c_str(), content, playlist, errorText, webLogToProgram, nullptr, 0, 0,
                       nullptr, nullptr, importSay, reinterpret_cast<long>(this))) {
      continue;
    }
    // A master playlist on the card names its variants relative to itself: as files beside it,
    // which hold no stream. Only a fetched master resolves such addresses.
    const size_t found = playlist.entries.size();
    std::erase_if(playlist.entries, [](const M3uRecord& entry) { return entry.type == "hls" && isLocalHls(entry); });
    if (found > 0 && playlist.entries.empty()) {
      sdlog_error("%s: %s names its HLS variants relative to itself\n", __func__, path.c_str());
      SayMessageOrSignal("MSGID_HLS_RELATIVE_ON_CARD", false);
      continue;
    }
    if (playlist.name.empty() && !playlist.entries.empty()) {
      playlist.name = cp1251_to_utf8_str(filename_to_speech_str(speakable_name_cp1251(playlist.original_file)));
    }
    if (!playlist.entries.empty() || playlist.type != "m3u") offered.push_back(std::move(playlist));
  }
  return offered;
}

void ImportedM3uAddNewNode::execute()
{
  m_foundPaths.clear();
  m_foundNames.clear();
  cM3USearch search(this);
  // A listing of a missing folder is empty, not failed: the card's absence is asked first. The
  // walk lists folders too, or it would never leave the card's top folder.
  const bool walked = is_directory(kImportRoot) &&
                      search.run(kImportRoot, 1, cFindDir::eFilesAndFolders);
  if (!walked) {
    sdlog_error("%s: walk of %s failed, status %d, files %u\n", __func__, kImportRoot, search.getStatus(),
                search.getFileCount());
    SayMessageOrSignal("MSGID_CARD_ERROR", false);
    return;
  }
  if (search.getFileCount() == 0 || m_foundPaths.empty()) {
    SayMessageOrSignal("MSGID_FILES_NOT_FOUND", true);
    return;
  }
  std::vector<M3uPlaylist> offered = candidates();
  if (offered.empty()) SayMessageOrSignal("MSGID_NEW_FILES_NOT_FOUND", true);
  for (M3uPlaylist& playlist : offered) {
    sayOffer(playlist);
    if (!AskConfirm()) continue;
    std::string errorText;
    const int saved = inetStoreSavePlaylist(playlist, errorText);
    if (saved == 0) {
      SayMessageOrSignal("MSGID_PL_ALREADY_IMPORTED", true);
    } else if (saved < 0) {
      cComplexPhrase phrase(0);
      phrase.appendMessage("MSGID_ERROR");
      phrase.appendString(errorText);
      phrase.flush(eSoundProfileNarrator);
    } else {
      if (m_parent) {
        addPlaylistNode(m_parent, playlist.name, playlist.guid, playlist.raw_content, playlist.type,
                        playlist.original_file);
      }
      AloudDone();
    }
  }
}

cM3USearch::cM3USearch(ImportedM3uAddNewNode* owner) : m_owner(owner)
{
}

bool cM3USearch::OnDirEnter(const std::string&, const std::string&, const std::string&)
{
  return true;
}

bool cM3USearch::OnDirLeave(const std::string&, const std::string&, const std::string&)
{
  return true;
}

bool cM3USearch::OnFile(const std::string&, const std::string& name, const std::string& fullPath, uint64_t)
{
  return ImportedM3uAddNewNode::takeFile(m_owner, name, fullPath) != 0;
}

ImportedM3uStationNode::ImportedM3uStationNode(const M3uRecord& entry)
    : VoiceMenuNode(speakable_name_cp1251(entry.name), std::string()), m_entry(entry)
{
}

ImportedM3uStationNode::~ImportedM3uStationNode() = default;

VoiceMenuNodeKind ImportedM3uStationNode::nodeKind()
{
  return eNodeLeaf;
}

void ImportedM3uStationNode::sayEmpty()
{
  SayMessageOrSignal("MSGID_FOR_LISTENING_PRESS", true);
}

void ImportedM3uStationNode::execute()
{
  InetPlayer::say(InetPlayer::instance(), m_title);
  // The audio library is 2.4.12 or later: the 8-bit agent is enough.
  BASS_SetConfigPtr(kConfigNetAgent, kStationUserAgent);
  if (m_entry.type == "rss") {
    // A feed entry is read only; what to offer from it is left to the feed's own list.
    std::string body;
    long status = 0;
    GetWebPageDefault(body, m_entry.url, status, "");
    std::vector<RssItem> items;
    FastRssParser parser;
    parser.parse(body, items);
    return;
  }
  int error = 0;
  bool broken = false;
  const bool hls = m_entry.type == "hls";
  if (hls && isLocalHls(m_entry)) {
    sdlog_error("%s: HLS address is no URL: %s\n", __func__, m_entry.url.c_str());
    SayMessageOrSignal("MSGID_HLS_RELATIVE_ON_CARD", false);
    return;
  }
  const HSTREAM stream =
      hls ? BASS_StreamCreateHLS(m_entry.url.c_str(), 0, kStationUserAgent, &error, hlsOpenBreak, nullptr, &broken)
          : BASS_StreamCreateCURL(m_entry.url.c_str(), 0, kStationUserAgent, nullptr, &error);
  if (!stream && broken) {
    sdlog_message("%s: open of the station broken by a key\n", "ImportedM3uStationNode::execute");
    AloudStop(false);
    return;
  }
  if (!stream) {
    if (error == 0) error = BASS_ErrorGetCode();
    sdlog_error("%s: stream not opened, err=%d (%s)\n", __func__, error, Bass_ErrorCodeName(error));
    // Nothing to play at the address, or no audio in what came.
    if (error == kBassErrorFileForm || error == BASS_ERROR_FILEOPEN) {
      SayMessageOrSignal("MSGID_SOURCE_UNAVAIL_OR_BAD", false);
    } else {
      cComplexPhrase phrase(0);
      phrase.appendMessage("MSGID_BASS_ERROR_NUMBER");
      phrase.appendNumber(error, 0);
      phrase.flush(eSoundProfileNarrator);
    }
    return;
  }
  ApplySoundVolume();
  if (BASS_ChannelPlay(stream, FALSE)) {
    bool ended = false;
    do {
      Sleep(100);
      // A whole HLS playlist (a recording) ends its stream; so does a station that stopped
      // sending. Waiting on would be silence until a key.
      ended = BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    } while (!ended && !kbd_check_break_event(kBreakKindPlay, true, stream, false));
    const QWORD played = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    sdlog_message("%s: %s after %.1f s\n", "ImportedM3uStationNode::execute", ended ? "stream ended" : "stopped",
                  played == static_cast<QWORD>(-1) ? 0.0 : BASS_ChannelBytes2Seconds(stream, played));
    BASS_ChannelStop(stream);
    AloudStop(false);
  } else {
    AloudError();
  }
  BASS_StreamFree(stream);
}
