// A podcast host for tests: an OPML list with one feed, the feed's RSS with three episodes made
// by ffmpeg (an MP3, a fragmented M4A and an MPEG-TS file, each a steady tone of its own
// frequency so that a capture tells which one played), every episode throttled so that it plays
// while it downloads. Options add two plain M4A episodes as ffmpeg writes them (the movie box
// at the start with +faststart, and at the end, its default) and put a blank line or a
// byte-order mark before the feed's XML declaration, as real feeds come. Serves through a
// cFakeHttpServer the test owns.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <string>
#include <vector>

class cFakePodcastServer {
public:
  enum eEpisode {
    eEpisodeMp3 = 0,
    eEpisodeM4a = 1,
    eEpisodeTs = 2,
    eEpisodePlainM4a = 3,           // with sOptions::plainM4a: the movie box before the media data
    eEpisodePlainM4aMovieLast = 4,  // with sOptions::plainM4a: the movie box after it
  };

  // What comes before the "<?xml" declaration of the feed and of the podcast list.
  enum eFeedLead { eFeedLeadNone, eFeedLeadBlankLine, eFeedLeadByteOrderMark };

  struct sOptions {
    bool plainM4a = false;
    // The plain episodes' throttle; 0 serves them unthrottled. A movie at the end is only
    // read once the whole file is there.
    size_t plainBytesPerSecond = 0;
    eFeedLead feedLead = eFeedLeadNone;
  };

  struct sEpisode {
    std::string title;  // UTF-8
    std::string path;
    std::string contentType;
    int toneHz = 0;
    std::string body;
  };

  // Makes the episodes (`seconds` long each, in a scratch folder removed again) and serves the
  // list at "/podcasts.opml" and the feed at "/feed.rss". ok() tells whether ffmpeg made them.
  cFakePodcastServer(cFakeHttpServer& server, int seconds, size_t bytesPerSecond);
  cFakePodcastServer(cFakeHttpServer& server, int seconds, size_t bytesPerSecond, const sOptions& options);

  bool ok() const { return m_ok; }
  const sEpisode& episode(eEpisode which) const { return m_episodes[which]; }
  size_t episodeCount() const { return m_episodes.size(); }
  std::string opmlUrl() const { return m_server.url("/podcasts.opml"); }
  std::string feedUrl() const { return m_server.url("/feed.rss"); }
  std::string episodeUrl(eEpisode which) const { return m_server.url(m_episodes[which].path); }
  // The feed's title in the list (UTF-8).
  static const char* feedTitle() { return "Научный подкаст"; }
  // Serves the feed and the list anew with another lead before their declarations.
  void setFeedLead(eFeedLead lead);
  // GET requests seen for the episode.
  size_t episodeRequests(eEpisode which) const { return m_server.count("GET", m_episodes[which].path); }

private:
  cFakeHttpServer& m_server;
  std::vector<sEpisode> m_episodes;
  std::string m_items;  // the feed's items, as served
  bool m_ok = false;
};
