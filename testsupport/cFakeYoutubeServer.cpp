/*
 * Puts canned search answers and audio bytes on a borrowed web server and scripts the catalogue
 * service so that a watch page leads to that audio. Search handlers record each decoded query in a
 * shared, locked state, whereas audio requests are counted from the web server's own record. A
 * test usually passes the URL returned by serveAudio() to scriptLink() along with a watch page
 * address.
 */
#include "testsupport/cFakeYoutubeServer.h"

#include "testsupport/fake_web_text.h"
#include "app/text/xml_text.h"

#include <algorithm>
#include <mutex>

// Shared by the search handlers of all paths, so queries to different paths end up in one list in
// order of arrival.
struct cFakeYoutubeServer::sState {
  mutable std::mutex lock;
  std::vector<std::string> queries;
};

cFakeYoutubeServer::cFakeYoutubeServer(cFakeHttpServer& server)
    : m_server(server), m_state(std::make_shared<sState>())
{
}

cFakeYoutubeServer::~cFakeYoutubeServer() = default;

std::string cFakeYoutubeServer::searchXml(const std::vector<Video>& videos)
{
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<videos>\n";
  for (const Video& video : videos) {
    xml += "  <video>";
    // The flag drops the whole element; an empty title without the flag still gives
    // "<title></title>".
    if (!video.omitTitle) xml += "<title>" + xml_escaped(video.title) + "</title>";
    if (!video.omitVideoId) xml += "<videoId>" + xml_escaped(video.videoId) + "</videoId>";
    if (!video.omitDSign) xml += "<d_sign>" + xml_escaped(video.dSign) + "</d_sign>";
    xml += "</video>\n";
  }
  return xml + "</videos>\n";
}

std::string cFakeYoutubeServer::serveSearch(const std::string& path, const std::vector<Video>& videos)
{
  return serveSearchText(path, searchXml(videos), 200, "text/xml");
}

std::string cFakeYoutubeServer::serveSearchText(const std::string& path, const std::string& text, int status,
                                                const std::string& contentType)
{
  // The handler owns a share of the state, so it can still record queries after this object is
  // destroyed.
  std::shared_ptr<sState> state = m_state;
  m_server.handle(path, [state, text, status, contentType](const cFakeHttpServer::Request& request) {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->queries.push_back(fakeQueryValue(request.query, "q", true));
    }
    return fakeAnswer(status, text, contentType);
  });
  return m_server.url(path);
}

std::vector<std::string> cFakeYoutubeServer::queries() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->queries;
}

std::string cFakeYoutubeServer::serveAudio(const std::string& videoId, const std::string& m4a, size_t bytesPerSecond)
{
  const std::string path = "/audio/" + videoId + ".m4a";
  m_server.serve(path, m4a, "audio/mp4");
  // Zero means no limit, so throttle() is not called for it.
  if (bytesPerSecond != 0) m_server.throttle(path, bytesPerSecond);
  return m_server.url(path);
}

size_t cFakeYoutubeServer::audioRequests(const std::string& videoId) const
{
  // Must be built exactly as in serveAudio(), or nothing matches. Other methods, such as HEAD, are
  // left out of the count.
  const std::string path = "/audio/" + videoId + ".m4a";
  size_t count = 0;
  for (const cFakeHttpServer::Request& request : m_server.requests()) {
    if (request.path == path && request.method == "GET") ++count;
  }
  return count;
}

std::string cFakeYoutubeServer::watchPage(const std::string& host, const std::string& videoId)
{
  return "http://" + host + "/watch?v=" + videoId;
}

void cFakeYoutubeServer::scriptLink(cFakeCatalogService& service, const std::string& watchPageUrl,
                                    const std::string& audioUrl, size_t size)
{
  // The one format offered; its URL and size reach the program through the service's play_audio
  // answer.
  cFakeCatalogService::AudioEntry entry;
  entry.formatId = "140";
  entry.url = audioUrl;
  entry.filesize = static_cast<int>(size);
  service.expectLink(watchPageUrl);
  service.playAudio({entry});
}
