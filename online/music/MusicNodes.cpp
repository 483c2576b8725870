/*
 * Builds the menu branches of three music services and plays or saves the tracks under them. A
 * search node reads a query, passes it to its service's search function and turns the results into
 * child track nodes. Yandex and Mp3Vc track nodes hold identifiers and ask for a playable address
 * when one is needed, then hand it to playMusicTrack() or saveMusicTrack(). A Vritme node already
 * holds its address and streams it through BASS itself, which first needs program-wide BASS
 * settings.
 */
#include "online/music/MusicNodes.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/text/url_redact.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "online/music/mp3vc_music.h"
#include "online/music/music_track.h"
#include "online/music/vritme_music.h"
#include "online/music/yandex_music.h"
#include "online/youtube/search_query.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_errors.h"
#include "sound/messages/playmsg.h"


namespace {

const std::string kTagYandexSearch = "YandexMusicSearchNode";
const std::string kTagYandexTrack = "YandexMusicTrackNode";
const std::string kTagVritmeSearch = "VritmeMusicSearchNode";
const std::string kTagVritmeTrack = "VritmeMusicTrackNode";
const std::string kTagMp3VcSearch = "Mp3VcMusicSearchNode";
const std::string kTagMp3VcTrack = "Mp3VcMusicTrackNode";
constexpr size_t kSearchLimit = 100;

constexpr DWORD kConfigNetTimeout = 11;
constexpr DWORD kConfigNetAgent = 16;
constexpr DWORD kConfigVerifyLength = 23;
// A flag joined to the option number with a bitwise or; it tells BASS that the text behind the
// pointer is UTF-16.
constexpr DWORD kUnicodeConfig = 0x80000000;
constexpr DWORD kStreamStatus = 0x800000;
// BASS_GetVersion() packs one byte per version part, highest first, so a plain numeric comparison
// orders versions: 0x02040C00 reads as 2, 4, 12, 0.
constexpr DWORD kVersionWithAnsiAgent = 0x02040C00;
constexpr char kVritmeAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/71.0.3578.98 "
    "Safari/537.36 OPR/58.0.3135.127";

// Each entry is tied to one class's saveTrack(), which casts an untyped pointer back to that
// class. Run an entry only with a node of its own class: the cast is unchecked, so another class's
// node would be read with the wrong members.
MenuElement g_yandexSave = makeResultSaveItem("MSGID_SAVE_TRACK", YandexMusicTrackNode::saveTrack);
MenuElement g_vritmeSave = makeResultSaveItem("MSGID_SAVE_TRACK", VritmeMusicTrackNode::saveTrack);
MenuElement g_mp3VcSave = makeResultSaveItem("MSGID_SAVE_TRACK", Mp3VcMusicTrackNode::saveTrack);

// BASS keeps the agent it is given by address on older versions, so it lives for the program.
wchar_t g_wideAgent[256];

// Must run before the stream is opened. Newer BASS takes the narrow constant as it is; older BASS
// gets a wide copy in g_wideAgent.
void setVritmeAgent()
{
  if (BASS_GetVersion() >= kVersionWithAnsiAgent) {
    BASS_SetConfigPtr(kConfigNetAgent, kVritmeAgent);
    return;
  }
  // The agent is ASCII, where Windows-1251 and UTF-16 agree unit for unit.
  size_t length = 0;
  // Stopping at 255 keeps the last of the 256 units free for the terminator, even if the agent
  // text grows.
  for (; length < 255 && kVritmeAgent[length] != '\0'; ++length)
    g_wideAgent[length] = static_cast<unsigned char>(kVritmeAgent[length]);
  g_wideAgent[length] = L'\0';
  BASS_SetConfigPtr(kConfigNetAgent | kUnicodeConfig, g_wideAgent);
}

}  // namespace

// ---- Yandex Music

YandexMusicSearchNode::YandexMusicSearchNode(const std::string& title, bool keyboard)
    : VoiceMenuNode(title), m_keyboard(keyboard)
{
}

// Reads the query and searches anew on each call. The query is in Windows-1251, and the titles
// built from the results are too.
void YandexMusicSearchNode::createChildren()
{
  const std::string query = readMusicQuery(kTagYandexSearch, m_keyboard);
  // No query means no children and no announcement; readMusicQuery() has already logged it.
  // "Nothing found" is said only after a search that really ran.
  if (query.empty()) return;
  std::vector<YandexTrack> tracks;
  YandexMusicSearch(tracks, query, kSearchLimit);
  for (const YandexTrack& track : tracks) {
    addChild(new YandexMusicTrackNode(musicResultTitle(track.artistName, track.title), track.id, track.albumId,
                                      track.storageDir));
  }
  if (childCount() == 0) sayNothingFound();
}

void YandexMusicSearchNode::removeChildren()
{
  RetailMsgLog(kTagYandexSearch, "DEBUG", "YandexMusicSearchNode::removeChildren()");
  deleteChildren();
}

// Only gives the hint that suits the way of input; the query itself is read in createChildren().
void YandexMusicSearchNode::execute()
{
  saySearchHint(m_title, m_keyboard);
}

YandexMusicTrackNode::YandexMusicTrackNode(const std::string& title, const std::string& trackId,
                                           const std::string& albumId, const std::string& storageDir)
    : VoiceMenuNode(title), m_trackId(trackId), m_albumId(albumId), m_storageDir(storageDir)
{
}

// The address is requested anew on each play, because the node keeps identifiers and not a link.
void YandexMusicTrackNode::execute()
{
  playMusicTrack(this, YandexMusicGetDownloadLink(m_trackId, m_albumId), kTagYandexTrack,
                 "YandexMusicTrackNode::execute()");
}

void YandexMusicTrackNode::contextMenu()
{
  runResultContextMenu(g_yandexSave, this);
  // Naming the base class bypasses the virtual call. A plain execute() would run this class's
  // override and start playing the track when its menu closes.
  VoiceMenuNode::execute();
}

bool YandexMusicTrackNode::saveTrack(int, void* node)
{
  auto* track = static_cast<YandexMusicTrackNode*>(node);
  // Asks for its own fresh address, as playing does. The title becomes the file's name on the
  // card.
  saveMusicTrack(YandexMusicGetDownloadLink(track->m_trackId, track->m_albumId), track->m_title);
  return false;
}

// ---- Vritme

VritmeMusicSearchNode::VritmeMusicSearchNode(const std::string& title, bool keyboard)
    : VoiceMenuNode(title), m_keyboard(keyboard)
{
}

// Works like the Yandex search, except that each result brings its own address, so no lookup is
// needed later.
void VritmeMusicSearchNode::createChildren()
{
  const std::string query = readMusicQuery(kTagVritmeSearch, m_keyboard);
  if (query.empty()) return;
  std::vector<VritmeTrack> tracks;
  VritmeSearch(tracks, query, kSearchLimit);
  for (const VritmeTrack& track : tracks)
    addChild(new VritmeMusicTrackNode(musicResultTitle(track.artist, track.title), track.address));
  if (childCount() == 0) sayNothingFound();
}

void VritmeMusicSearchNode::removeChildren()
{
  RetailMsgLog(kTagVritmeSearch, "DEBUG", "VritmeMusicSearchNode::removeChildren()");
  deleteChildren();
}

VritmeMusicTrackNode::VritmeMusicTrackNode(const std::string& title, const std::string& address)
    : VoiceMenuNode(title), m_address(address)
{
}

// Blocks the caller until a key is pressed. The order matters: the settings come first, then the
// stream is opened, and only a stream that opened is announced and played.
void VritmeMusicTrackNode::execute()
{
  RetailMsgLog(kTagVritmeTrack, "DEBUG", "VritmeMusicTrackNode::execute()\r");
  InetPlayer::stop(InetPlayer::instance());
  setVritmeAgent();
  // These stay in force for every later stream of the program.
  BASS_SetConfig(kConfigNetTimeout, 10000);
  // The timeout above is in milliseconds, so 10000 is ten seconds; this length is in bytes and
  // bounds how much data BASS examines to recognise the format.
  BASS_SetConfig(kConfigVerifyLength, 100000);
  const HSTREAM stream = BASS_StreamCreateCURL(m_address.c_str(), kStreamStatus, kVritmeAgent, nullptr, nullptr);
  // A zero handle means failure. The error code is read at once, since a later BASS call would
  // replace it, and the address is logged only in its redacted form.
  if (!stream) {
    const int code = BASS_ErrorGetCode();
    sdlog_error("%s(%u): BASS_ErrorGetCode() err=%d, errstr=%s, file '%s'\n", "VritmeMusicTrackNode::execute",
                static_cast<unsigned>(__LINE__), code, Bass_ErrorCodeName(code), redact_url(m_address).c_str());
    return;
  }
  SayMessageOrSignal("MSGID_SHELVE_PRE", true);
  BASS_ChannelPlay(stream, FALSE);
  int key = 0;
  // Looks for a key about ten times a second. Any nonzero code ends the loop, and the code is then
  // dropped, so the key has no other effect here.
  while (key == 0) {
    Sleep(100);
    key = kbd_get_key(0, false);
  }
  BASS_StreamFree(stream);
  // The key that stopped the stream may come again as it is released or held.
  kbd_get_key(0, false);
}

void VritmeMusicTrackNode::contextMenu()
{
  runResultContextMenu(g_vritmeSave, this);
  VoiceMenuNode::execute();
}

bool VritmeMusicTrackNode::saveTrack(int, void* node)
{
  auto* track = static_cast<VritmeMusicTrackNode*>(node);
  // The stored address is used directly; there is no link to resolve for this service.
  saveMusicTrack(track->m_address, track->m_title);
  return false;
}

// ---- Mp3Vc

Mp3VcMusicSearchNode::Mp3VcMusicSearchNode(const std::string& title, bool keyboard)
    : VoiceMenuNode(title), m_keyboard(keyboard)
{
}

// Mp3VcParsePage() puts artist and title together in name and leaves artist empty, so name
// supplies the whole visible title. The node keeps dataMp3 and oid because resolving the link
// takes both.
void Mp3VcMusicSearchNode::createChildren()
{
  const std::string query = readMusicQuery(kTagMp3VcSearch, m_keyboard);
  if (query.empty()) return;
  std::vector<Mp3VcTrack> tracks;
  Mp3VcSearch(tracks, query, kSearchLimit);
  for (const Mp3VcTrack& track : tracks)
    addChild(new Mp3VcMusicTrackNode(musicResultTitle(track.artist, track.name), track.dataMp3, track.oid));
  if (childCount() == 0) sayNothingFound();
}

void Mp3VcMusicSearchNode::removeChildren()
{
  RetailMsgLog(kTagMp3VcSearch, "DEBUG", "Mp3VcMusicSearchNode::removeChildren()");
  deleteChildren();
}

Mp3VcMusicTrackNode::Mp3VcMusicTrackNode(const std::string& title, const std::string& dataMp3,
                                         const std::string& oid)
    : VoiceMenuNode(title), m_dataMp3(dataMp3), m_oid(oid)
{
}

void Mp3VcMusicTrackNode::execute()
{
  // Mind the order: this call takes oid first, while the constructor takes dataMp3 first. Both are
  // strings, so a swap would still compile.
  playMusicTrack(this, Mp3VcResolveTrackLink(m_oid, m_dataMp3), kTagMp3VcTrack, "Mp3VcMusicTrackNode::execute()");
}

void Mp3VcMusicTrackNode::contextMenu()
{
  runResultContextMenu(g_mp3VcSave, this);
  VoiceMenuNode::execute();
}

bool Mp3VcMusicTrackNode::saveTrack(int, void* node)
{
  auto* track = static_cast<Mp3VcMusicTrackNode*>(node);
  saveMusicTrack(Mp3VcResolveTrackLink(track->m_oid, track->m_dataMp3), track->m_title);
  return false;
}
