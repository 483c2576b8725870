/*
 * Turns one playlist into menu entries when its node is opened, and lets a stored playlist be
 * deleted from its context menu. createChildren fetches the text if a feed or outline has none
 * yet, then the type picks the builder that parses it and adds a child per usable entry. Outline
 * entries become further nodes of this same class, which fetch their own feed only when opened.
 * The text stays in m_content between openings, while m_items holds feed items only during a
 * build. A cancel by key during feed parsing travels back to the builder through m_cancelled.
 */
#include "online/playlists/PlaylistNode.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/menus/MenuElement.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "internet/playlist/OpmlParse.h"
#include "internet/playlist/PlsParse.h"
#include "internet/playlist/RssFeedParser.h"
#include "internet/webclient/web_log.h"
#include "online/news/NewsListNode.h"
#include "online/playlists/ImportedM3uNodes.h"
#include "online/playlists/inet_store.h"
#include "online/podcasts/PodcastItemNode.h"
#include "online/podcasts/PodcastNodes.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "sound/waits/cWaitSound.h"

#include <sstream>

// Kept in UTF-8; converted to Windows-1251 where it is spoken.
const char kRssListCreationText[] = "Создание списка из эр эс эс подачи";

namespace {

const std::string kTagPlaylistNode = "PlaylistNode";
constexpr char kSoundsFolder[] = "/Internal Card/sounds";
constexpr char kHelp[] = "HLPID_INTERNET_MODE";
// libcurl's result for a transfer that a callback aborted, told to the user as a cancel and not as
// a network failure.
constexpr int kCurlAborted = 42;
// Feeds longer than this report progress while their entries are made.
constexpr size_t kQuietFeedItems = 20;
// The break kind of long operations: Stop, an event, Up, Down, Sleep, ContextMenu and the
// function keys that leave.
constexpr int kBreakKindLongOperation = 4;

std::unique_ptr<SoundLoopThread> makePercentLoop()
{
  return std::make_unique<SoundLoopThread>([](unsigned percent, unsigned total) { AloudPercent(percent, total); },
                                           kSoundsFolder);
}

// The reader counts bytes in longs; the node's progress takes ints, and a feed is far below 2 GiB.
int rssProgress(void* node, long done, long total)
{
  return nodeProgressForward(node, static_cast<int>(done), static_cast<int>(total));
}

// Readers leave the index unset; the nodes are given it as text all the same.
std::string indexText(const M3uRecord& entry)
{
  return std::to_string(entry.index);
}

}  // namespace

PlaylistNode::PlaylistNode(const std::string& title, const std::string& guid, const std::string& content,
                           const std::string& type, const std::string& source)
    : VoiceMenuNode(speakable_name_cp1251(title), std::string()),
      m_soundLoop(makePercentLoop()),
      m_content(content),
      m_source(source),
      m_type(type),
      m_guid(guid)
{
}

PlaylistNode::~PlaylistNode() = default;

VoiceMenuNodeKind PlaylistNode::nodeKind()
{
  return eNodeList;
}

void PlaylistNode::execute()
{
}

// Becomes true only after deletePlaylist has removed the playlist from the store.
bool PlaylistNode::isRemoved()
{
  return m_removed;
}

void PlaylistNode::createChildren()
{
  // A list that is already built stays as it is; removeChildren must run before it can be built
  // again.
  if (childCount() > 0) return;
  RetailMsgLog(kTagPlaylistNode, "DEBUG", "PlaylistNode::createChildren()\r");
  // Only feeds and outlines are downloaded, and only while there is no text. A fetched text is
  // kept, so closing and reopening the node builds from it without a new request.
  if (m_content.empty() && (m_type == "rss" || m_type == "opml") && !m_source.empty()) {
    if (!fetchContent()) return;
  }
  // Types are matched exactly, in lower case. "pls" is the one type sent on without a check for
  // text that matters, since buildPls can load it from the store.
  if (m_type == "opml" && !m_content.empty()) buildOpml();
  else if (m_type == "rss" && !m_content.empty()) buildRss();
  else if (m_type == "pls") buildPls();
  else if (m_type == "m3u") buildM3u();
}

// Returns true only for a completed transfer with status 200 or 206. In every other case m_content
// is emptied, so that an error page is not parsed as a feed and the next opening tries again.
bool PlaylistNode::fetchContent()
{
  m_webContext.pageUrl = m_source;
  cWaitSound wait(0, true);
  int curlResult = 0;
  long status = 0;
  bool made = false;
  m_webContext.curl_handle = curlEasyInitEx(m_source.c_str(), 30, nullptr, false, webLogToProgram, nullptr);
  if (m_webContext.curl_handle) {
    made = true;
    std::string contentType;
    m_webContext.GetWebPage(curlResult, status, contentType, m_content, 60);
    m_webContext.releaseHandle();
    // A Stop still waiting after the abort is taken here, or it would be acted on a second time;
    // any other key is left in place.
    if (curlResult == kCurlAborted && kbd_peek_key(0, false) == eScanStop) kbd_get_key_nowait(0, false);
  } else {
    AloudError();
  }
  // The wait sound ends on every path before a result is spoken.
  wait.stop(true);
  if (made && curlResult == 0 && (status == 200 || status == 206)) return true;
  m_content.clear();
  // The missing handle was already announced above.
  if (!made) return false;
  // The transfer result is judged before the status: a completed transfer with 404 reaches
  // AloudHttpError, a broken one never does.
  if (curlResult == kCurlAborted) AloudCancelled();
  else if (curlResult != 0) SayMessageOrSignal("MSGID_NO_HTTP", true);
  else AloudHttpError(static_cast<unsigned>(status));
  return false;
}

void PlaylistNode::buildOpml()
{
  cWaitSound wait(0, true);
  M3uPlaylist playlist;
  std::istringstream text(m_content);
  const bool read = OpmlParse(&m_webContext, playlist, text);
  wait.stop(true);
  if (!read) return;
  for (const M3uRecord& entry : playlist.entries) {
    // The reader keeps the type as written; only the exact lower-case type is a feed.
    if (entry.type != "rss") continue;
    // The child gets no text and the feed address as its source, so createChildren downloads it on
    // opening. Its empty guid keeps it without a delete menu, as it is not a stored playlist
    // itself.
    addChild(new PlaylistNode(entry.author, std::string(), std::string(), entry.type, entry.url));
  }
}

void PlaylistNode::buildRss()
{
  RssFeedParser parser(rssProgress, this);
  // Cleared for each build, or a cancel from an earlier opening would be announced for a later
  // parse failure.
  m_cancelled = false;
  m_soundLoop->setProgress64(0, m_content.size());
  m_soundLoop->start();
  const bool read = RssFeedParse(parser, m_content, m_items);
  m_soundLoop->stop();
  if (read) makeRssChildren();
  else if (m_cancelled) AloudCancelled();
  m_items.clear();
}

// Makes one child per parsed item, with its own percent loop, as the one in m_soundLoop served the
// parsing. The loop speaks only for more than 20 items: 20 stay quiet, 21 are announced.
void PlaylistNode::makeRssChildren()
{
  std::unique_ptr<SoundLoopThread> loop = makePercentLoop();
  const size_t count = m_items.size();
  if (count > kQuietFeedItems) {
    loop->setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
    SayTextCp1251(iconv_utf8_to_cp1251(kRssListCreationText).c_str());
    loop->start();
  }
  bool cancelled = false;
  for (size_t i = 0; i < count; ++i) {
    const int key = kbd_get_key_nowait(0, false);
    // Any key cancels here, whereas parsing stops only for the break keys. The rest of the loop
    // then just takes further waiting keys, one per item, and the children made so far remain: a
    // key read at i = 5 leaves those of items 0 to 4.
    if (key != 0) cancelled = true;
    if (cancelled) continue;
    loop->setProgress(static_cast<uint32_t>(i), static_cast<uint32_t>(count));
    const RssItem& item = m_items[i];
    const std::string title = speakable_name_cp1251(item.title);
    const std::string description = speakable_text_cp1251(item.description);
    // The enclosure picks the node: none gives a news item, the length text "-1" a
    // PodcastItemNode, any other length a PodcastItemNode2. Its number is the position in the
    // whole feed from 1, so the item at i = 2 gets 3 even if the first two were news.
    if (item.enclosureType.empty()) {
      addChild(new NewsItemNode(title, item.link, description));
    } else if (item.enclosureLength == "-1") {
      addChild(new PodcastItemNode(title, item.enclosureUrl, description, item.enclosureType, item.enclosureLength));
    } else {
      addChild(new PodcastItemNode2(title, item.enclosureUrl, description, item.enclosureType, item.enclosureLength,
                                    static_cast<int>(i) + 1));
    }
  }
  loop->stop();
  if (cancelled) AloudCancelled();
}

void PlaylistNode::buildPls()
{
  if (m_content.empty()) {
    M3uPlaylist stored;
    if (!inetStoreLoadPlaylist(m_guid, stored)) {
      AloudError();
      return;
    }
    // Kept for the next opening, which then needs no store access.
    m_content = stored.raw_content;
  }
  if (m_content.empty()) return;
  M3uPlaylist playlist;
  std::string errorText;
  std::istringstream text(m_content);
  if (!PlsParse(playlist, text, errorText)) {
    SayTextCp1251(errorText.c_str());
    return;
  }
  // Counts only the entries that are not streams, unlike the numbering of feed items: file,
  // stream, file gives the files 1 and 2.
  int n = 0;
  for (const M3uRecord& entry : playlist.entries) {
    const std::string name = speakable_name_cp1251(entry.name);
    if (entry.type == "stream") {
      addChild(new PodcastItemNode(name, entry.url, entry.author, entry.type, indexText(entry)));
    } else {
      // The reader has no further text for an entry; the player is given the empty type.
      addChild(new PodcastItemNode2(name, entry.url, entry.author, std::string(), indexText(entry), ++n));
    }
  }
}

void PlaylistNode::buildM3u()
{
  M3uPlaylist playlist;
  std::istringstream text(m_content);
  if (!M3uPlaylist::parse(playlist, text, 6, nullptr, eM3uAcceptNetwork)) {
    SayTextCp1251("");
    return;
  }
  // Entries of other types get no child. An "hls" entry goes to the station node, which opens and
  // plays it itself.
  for (const M3uRecord& entry : playlist.entries) {
    if (entry.type == "stream") {
      addChild(new PodcastItemNode(speakable_name_cp1251(entry.name), entry.url, entry.author, entry.type, "-1"));
    } else if (entry.type == "hls") {
      addChild(new ImportedM3uStationNode(entry));
    }
  }
}

// m_content is left alone, so a reopened node can be rebuilt from it.
void PlaylistNode::removeChildren()
{
  RetailMsgLog(kTagPlaylistNode, "DEBUG", "PlaylistNode::removeChildren()\r");
  deleteChildren();
  m_items.clear();
}

// A return of 1 asks the reader to stop. m_cancelled is set with it, as buildRss otherwise could
// not tell a cancel from a feed that failed to parse.
int PlaylistNode::onProgress(int done, int total)
{
  m_soundLoop->setProgress(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
  if (kbd_check_break(kBreakKindLongOperation, true)) {
    m_cancelled = true;
    return 1;
  }
  return 0;
}

void PlaylistNode::contextMenu()
{
  // Without a guid there is nothing in the store to delete.
  if (m_guid.empty()) return;
  MenuElement action(nullptr, eMenuAction, "MSGID_DELETE_PLAYLIST", nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                     deletePlaylist, nullptr, nullptr, kHelp, 0);
  EnterMenu(&action, this, true, kHelp, false);
}

// Returns false only after a deletion; a refusal or a store error returns true and leaves the node
// unmarked.
bool PlaylistNode::deletePlaylist(int, void* object)
{
  auto* node = static_cast<PlaylistNode*>(object);
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendMessage("MSGID_DELETE_PLAYLIST");
  // m_title is Windows-1251, while the phrase takes UTF-8 strings.
  phrase.appendString(iconv_cp1251_to_utf8(node->m_title));
  phrase.flush(eSoundProfileNarrator);
  if (!AskConfirm()) return true;
  if (!inetStoreDeletePlaylist(node->m_guid)) {
    AloudError();
    return true;
  }
  // The node is only marked, not destroyed, as it is still in use here; isRemoved() passes the
  // mark on.
  node->m_removed = true;
  AloudDone();
  return false;
}
