/*
 * Connects catalogue link types to the menu entries that open them, and hands the lower layers the
 * makers for imported playlists and the Daisy library along with the background download. Each row
 * pairs a link type with a callback that takes the link's title and address and appends newly
 * allocated nodes to the vector it is given. Registration only stores these callbacks, so no node
 * is built and no service is contacted while the rows are being installed. Search types append two
 * nodes, the other types one.
 */
#include "online/install/online_install.h"

#include "app/text/IconvConverter.h"
#include "internet/menu/VoiceMenuController.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/opds_link_types.h"
#include "online/bookdownload/book_download.h"
#include "online/daisyonline/DaisyOnlineChoiceNode.h"
#include "online/limehd/LimeHDArchNodes.h"
#include "online/music/MusicNodes.h"
#include "online/news/NewsListNode.h"
#include "online/playlists/ImportedM3uNodes.h"
#include "online/podcasts/PodcastNodes.h"
#include "online/youtube/YoutubeSearchNode.h"

namespace {

// A search link makes a spoken entry first, then a typed one.
constexpr char kVoicePrefix[] = "Голосовой ";
// The trailing space in both prefixes is the only separator between the prefix and the link's
// title.
constexpr char kTextPrefix[] = "Текстовый ";

// Converts the UTF-8 prefix to Windows-1251 before joining it, because the title is appended
// unconverted; without the conversion one string would mix two encodings. A link titled "X"
// becomes "Голосовой X".
std::string voiceTitle(const OpdsLinkArgs& args)
{
  return iconv_utf8_to_cp1251(kVoicePrefix) + args.title;
}

// Labels the typed twin of an entry made with voiceTitle, using the same conversion. In each
// search row this title must go with the node whose last argument is true.
std::string textTitle(const OpdsLinkArgs& args)
{
  return iconv_utf8_to_cp1251(kTextPrefix) + args.title;
}

void installNewsAndYoutubeRows()
{
  // Both nodes get the same address; the last argument is false for the spoken entry and true for
  // the typed one. Swapping the flags would leave each title describing the other entry.
  registerOpdsLinkRow("application/vnd.quorvane.kvra.youtube_search", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new YoutubeSearchNode(voiceTitle(args), args.url, false));
                        made.push_back(new YoutubeSearchNode(textTitle(args), args.url, true));
                      });
  registerOpdsLinkRow("application/vnd.quorvane.kvra.news_opml", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new NewsListNode(args.title, args.url));
                      });
  registerOpdsLinkRow("application/rss+xml", true, [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
    made.push_back(new NewsNode(args.title, args.url, false, false));
  });
  // Uses the same node class as the plain feed row, but with the third argument true in both
  // nodes. The fourth argument then separates spoken from typed; the plain feed passes false for
  // both.
  registerOpdsLinkRow("application/vnd.quorvane.kvra.search.rss+xml", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new NewsNode(voiceTitle(args), args.url, true, false));
                        made.push_back(new NewsNode(textTitle(args), args.url, true, true));
                      });
  registerOpdsLinkRow("application/vnd.quorvane.kvra.text", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new NewsItemNode(args.title, args.url, std::string()));
                      });
}

// The music and TV rows want a link address like every catalogue row, but their nodes talk to
// their services directly and are not given it.
void installMusicAndTvRows()
{
  registerOpdsLinkRow("application/vnd.quorvane.kvra.yandex_music_search", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new YandexMusicSearchNode(voiceTitle(args), false));
                        made.push_back(new YandexMusicSearchNode(textTitle(args), true));
                      });
  registerOpdsLinkRow("application/vnd.quorvane.kvra.vritme_music_search", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new VritmeMusicSearchNode(voiceTitle(args), false));
                        made.push_back(new VritmeMusicSearchNode(textTitle(args), true));
                      });
  registerOpdsLinkRow("application/vnd.quorvane.kvra.mp3vk_music_search", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new Mp3VcMusicSearchNode(voiceTitle(args), false));
                        made.push_back(new Mp3VcMusicSearchNode(textTitle(args), true));
                      });
  // The node receives the title alone. It requests its channel list in createChildren(), so making
  // the entry costs no network traffic.
  registerOpdsLinkRow("application/vnd.quorvane.kvra.tv_arch", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new LimeHDArchNode(args.title));
                      });
}

void installPodcastRows()
{
  registerOpdsLinkRow("application/vnd.quorvane.kvra.podcasts_opml", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new PodcastListNode(args.title, args.url, true));
                      });
  // This type is the news search type plus "+podcast". The ending is all that separates the two
  // strings, so it has to stay exact for podcast searches to get podcast nodes.
  registerOpdsLinkRow("application/vnd.quorvane.kvra.search.rss+xml+podcast", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new PodcastNode2(voiceTitle(args), args.url, true, false));
                        made.push_back(new PodcastNode2(textTitle(args), args.url, true, true));
                      });
  registerOpdsLinkRow("application/vnd.quorvane.kvra.podcast_search", true,
                      [](const OpdsLinkArgs& args, std::vector<VoiceMenuNode*>& made) {
                        made.push_back(new PodcastSearchNode(voiceTitle(args), args.url, false));
                        made.push_back(new PodcastSearchNode(textTitle(args), args.url, true));
                      });
}

}  // namespace

// The three groups share no link type, so no row registered by one group repeats a row of another.
void onlineInstallServices()
{
  installMusicAndTvRows();
  installNewsAndYoutubeRows();
  installPodcastRows();
  // The maker is passed without being called, so the playlists node is not built here; the same
  // holds for the Daisy library maker below.
  setImportedPlaylistsMaker(makeImportedM3uFilesNode);
  // The main cycle drives the background download through the application core's slot.
  book_download::installBookDownload();
  setDaisyOnlineLibraryMaker(makeDaisyOnlineLibraryNode);
}
