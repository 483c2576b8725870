/*
 * Builds the episodes one by one: ffmpeg encodes a sine tone into a scratch file, whose bytes are
 * read into memory, served at the episode's path and described by an RSS item. The items are
 * collected as one text, which setFeedLead() wraps in the feed and announces in the OPML list. The
 * constructor ends with that call, and a test may repeat it, since it touches only those two
 * documents and leaves the episodes as they are.
 */
#include "testsupport/cFakePodcastServer.h"

#include "testsupport/fake_web_text.h"
#include "testsupport/run_program.h"

#include <cstdlib>
#include <filesystem>

cFakePodcastServer::cFakePodcastServer(cFakeHttpServer& server, int seconds, size_t bytesPerSecond)
    : cFakePodcastServer(server, seconds, bytesPerSecond, sOptions())
{
}

cFakePodcastServer::cFakePodcastServer(cFakeHttpServer& server, int seconds, size_t bytesPerSecond,
                                       const sOptions& options)
    : m_server(server)
{
  struct sMake {
    const char* title;
    const char* file;
    const char* type;
    int hz;
    std::vector<std::string> encode;
    bool plain = false;
  };
  // The order must match eEpisode, because episode() and the other accessors use the enum value as
  // an index into m_episodes. The plain episodes are therefore appended after these three, at 3
  // and 4.
  std::vector<sMake> makes = {
      {"Выпуск в MP3", "/episodes/ep1.mp3", "audio/mpeg", 440, {"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"}},
      {"Выпуск в M4A", "/episodes/ep2.m4a", "audio/mp4", 660,
       {"-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-movflags", "+frag_keyframe+empty_moov+default_base_moof+global_sidx",
        "-frag_duration", "1000000"}},
      {"Выпуск в TS", "/episodes/ep3.ts", "video/MP2T", 880, {"-c:a", "aac", "-b:a", "128k", "-f", "mpegts"}},
  };
  if (options.plainM4a) {
    makes.push_back({"Обычный M4A", "/episodes/ep4.m4a", "audio/mp4", 550,
                     {"-c:a", "aac", "-b:a", "64k", "-f", "mp4", "-movflags", "+faststart"}, true});
    makes.push_back({"M4A с индексом в конце", "/episodes/ep5.m4a", "audio/mp4", 770,
                     {"-c:a", "aac", "-b:a", "64k", "-f", "mp4"}, true});
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "podcasts-XXXXXX").string();
  // mkdtemp() replaces the X characters inside the pattern's own buffer, so the pattern has to be
  // a writable string.
  const char* made = mkdtemp(pattern.data());
  // Without a scratch folder nothing is served and ok() stays false.
  if (made == nullptr) return;
  const std::string dir = made;
  m_ok = true;
  std::string items;
  for (const sMake& make : makes) {
    const std::string file = dir + "/episode";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                     "-i", "sine=frequency=" + std::to_string(make.hz) + ":duration=" +
                                               std::to_string(seconds) + ":sample_rate=44100",
                                     "-ac", "2"};
    args.insert(args.end(), make.encode.begin(), make.encode.end());
    args.push_back(file);
    sEpisode episode{make.title, make.file, make.type, make.hz, std::string()};
    if (runProgram(args)) episode.body = fakeFileBytes(file);
    // A failed encode leaves the body empty and clears ok(), but the episode is still served and
    // stored, so that later ones keep their index.
    if (episode.body.empty()) m_ok = false;
    std::filesystem::remove(file);
    server.serve(episode.path, episode.body, episode.contentType);
    // A rate of 0 means no throttle: with the default options a plain episode goes out
    // unthrottled, whatever bytesPerSecond is.
    const size_t rate = make.plain ? options.plainBytesPerSecond : bytesPerSecond;
    if (rate > 0) server.throttle(episode.path, rate);
    items += "<item><title>" + episode.title + "</title><enclosure url=\"" + server.url(episode.path) +
             "\" length=\"" + std::to_string(episode.body.size()) + "\" type=\"" + episode.contentType +
             "\"/></item>";
    m_episodes.push_back(std::move(episode));
  }
  std::filesystem::remove_all(dir);
  m_items = items;
  // Needs m_items to be set already, since the feed is put together from it.
  setFeedLead(options.feedLead);
}

void cFakePodcastServer::setFeedLead(eFeedLead lead)
{
  std::string before;
  if (lead == eFeedLeadBlankLine) before = "\n";
  if (lead == eFeedLeadByteOrderMark) before = "\xEF\xBB\xBF";
  m_server.serve("/feed.rss",
                 before + "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>" +
                     feedTitle() + "</title>" + m_items + "</channel></rss>",
                 "application/rss+xml");
  m_server.serve("/podcasts.opml",
                 before + "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"1.0\"><head><title>Подкасты</title>"
                          "</head><body><outline text=\"" + feedTitle() + "\" title=\"" + feedTitle() +
                     "\" type=\"rss\" xmlUrl=\"" + m_server.url("/feed.rss") + "\"/></body></opml>",
                 "text/x-opml");
}
