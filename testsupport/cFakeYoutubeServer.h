// The YouTube side of the catalogue for tests: the search answer the catalogue gives for a
// query (an XML list of videos), each video's audio as a fragmented M4A resource, and the link
// conversation of the fake catalogue service that leads from a video's watch page to it.
#pragma once

#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cFakeHttpServer.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class cFakeYoutubeServer {
public:
  // One video of a search answer; an element left out when its flag says so.
  struct Video {
    std::string title;  // UTF-8
    std::string videoId;
    std::string dSign;
    bool omitTitle = false;
    bool omitVideoId = false;
    bool omitDSign = false;
  };

  // Search and audio are served on `server`, which the test owns.
  explicit cFakeYoutubeServer(cFakeHttpServer& server);
  ~cFakeYoutubeServer();
  cFakeYoutubeServer(const cFakeYoutubeServer&) = delete;
  cFakeYoutubeServer& operator=(const cFakeYoutubeServer&) = delete;

  // The XML text of a search answer (root "videos").
  static std::string searchXml(const std::vector<Video>& videos);
  // Answers every query at `path` with the videos; returns the search URL.
  std::string serveSearch(const std::string& path, const std::vector<Video>& videos);
  // Answers every query at `path` with the text as it stands and the status.
  std::string serveSearchText(const std::string& path, const std::string& text, int status = 200,
                              const std::string& contentType = "text/plain");
  // The decoded "q" of every search request, in order.
  std::vector<std::string> queries() const;

  // Serves the audio bytes as "/audio/<video id>.m4a", sent at most `bytesPerSecond` when not
  // 0; returns the URL.
  std::string serveAudio(const std::string& videoId, const std::string& m4a, size_t bytesPerSecond = 0);
  // GET requests for the video's audio so far.
  size_t audioRequests(const std::string& videoId) const;

  // The watch page the device names to the catalogue: plain HTTP on the video site's host.
  static std::string watchPage(const std::string& host, const std::string& videoId);
  // Scripts the catalogue's conversation for the watch page: one play_audio answer whose "140"
  // format is the URL with the size. Keeps the service's current token.
  static void scriptLink(cFakeCatalogService& service, const std::string& watchPageUrl, const std::string& audioUrl,
                         size_t size);

private:
  struct sState;
  cFakeHttpServer& m_server;
  std::shared_ptr<sState> m_state;
};
