// The catalogue service for tests of its protocol, over two fake web servers that the test
// owns: the secure one answers the token ("/get_token/", refused with a chosen status on
// demand) and the article extraction ("/extract/"), the plain one holds the link conversation
// ("/yt_proxy/get_link/<token>/<page in base64url>" names the exchange, whose answers are
// scripted do_request and play_audio steps) and records what the device posts back.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cFakeCatalogService {
public:
  // A request the service asks the device to perform.
  struct ProxyAsk {
    std::string url;
    std::string method = "GET";
    cFakeHttpServer::HeaderList headers;  // sent as the "headers" object
    std::string body;                     // raw; sent in base64url
  };

  // One entry of a play_audio list; `omitContainer` leaves its "container" member out.
  struct AudioEntry {
    std::string formatId;
    int asr = 44100;
    int filesize = 1000;
    double tbr = 129.5;
    std::string url;
    std::string ext = "m4a";
    std::string acodec = "mp4a.40.2";
    std::string container = "m4a_dash";
    std::string protocol = "https";
    std::string format = "audio only";
    std::string formatNote = "medium";
    cFakeHttpServer::HeaderList headers{{"User-Agent", "TestAgent/1.0"}};
    bool omitContainer = false;
  };

  // What the device posted after performing a request, decoded.
  struct Posted {
    std::string body;     // the response body it received
    std::string headers;  // the JSON text of the response headers
    std::string status;
    std::vector<std::string> fieldOrder;  // the form fields' names as sent
  };

  cFakeCatalogService(cFakeHttpServer& secure, cFakeHttpServer& plain);
  ~cFakeCatalogService();
  cFakeCatalogService(const cFakeCatalogService&) = delete;
  cFakeCatalogService& operator=(const cFakeCatalogService&) = delete;

  // The bases of the catalogue and of its link proxy, for the service address table.
  std::string catalogBase() const;
  std::string linkProxyBase() const;

  // The token handed out; with a status other than 0 the token request gets that status and a
  // page in place of the token.
  void setToken(const std::string& token);
  void refuseToken(int status);
  size_t tokenRequests() const;

  // Opens the conversation for `pageUrl` under the current token; the exchange's answers are
  // the steps added since, in order. The last step repeats once the script is used up.
  void expectLink(const std::string& pageUrl);
  void askRequest(const ProxyAsk& ask);
  void playAudio(const std::vector<AudioEntry>& entries);
  // A step whose answer is the text as it stands.
  void answerRaw(const std::string& text);
  // Starts the script over for the next conversation; what was posted is forgotten.
  void restart();

  // Requests for the link path, and answers of the exchange given so far.
  size_t linkRequests() const;
  size_t exchanges() const;
  std::vector<Posted> posted() const;
  // The header lines of every request to the link proxy, in order, as "Name: value" texts.
  std::vector<std::vector<std::string>> exchangeHeaders() const;

  // The article text served for `pageUrl` under either query key; other pages get 404.
  void serveArticle(const std::string& pageUrl, const std::string& text);

  // OPDS feeds of the catalogue (on the secure server). A link without `rel` when `rel` is
  // empty; an entry's authors each become one atom:author.
  struct FeedLink {
    std::string type;
    std::string href;
    std::string rel;
  };
  struct FeedEntry {
    std::string title;
    std::vector<std::string> authors;
    std::vector<FeedLink> links;
  };
  enum eNextLink { eNextRelative, eNextAbsolute };
  // The Atom text of one page; with a `nextHref` the feed links to it with rel="next".
  static std::string opdsFeed(const std::vector<FeedEntry>& entries, const std::string& nextHref = std::string());
  // Serves the pages at `path` and at "page/2", "page/3" ... beside it, each but the last
  // linking to the next: relative to the first page's folder (so only resolving against the
  // first page finds them) or absolute. Returns the first page's URL.
  std::string serveOpdsFeed(const std::string& path, const std::vector<std::vector<FeedEntry>>& pages,
                            eNextLink form = eNextRelative);
  // The URL of a page that serveOpdsFeed put at `path` as page `number` (1 is `path` itself).
  std::string opdsPageUrl(const std::string& path, int number) const;
  // Serves a text of the test's own at `path`; returns its URL.
  std::string serveOpdsPage(const std::string& path, const std::string& text);
  // Answers `path` with the status and a short page.
  void failPage(const std::string& path, int status);
  // GET requests seen for `path` on the catalogue's server.
  size_t pageRequests(const std::string& path) const;

  // An OPDS 1.x catalogue as public servers write it, for the libraries the device is pointed
  // at: every page carries feed-level self, start, up and search links (and a next link when
  // the section goes on); a navigation entry links to its own entry document (alternate) and
  // to its section (rel "subsection", or the OPDS sort relation it was given); a book entry
  // carries an alternate link, a related link to its author's books, a cover and thumbnail,
  // and acquisition links as FB2 zip, EPUB and MOBI. Links write rel before href and type.
  struct RealSection {
    std::string title;  // UTF-8
    std::string path;   // the section's feed on the catalogue's server
    std::string rel = "subsection";
  };
  struct RealBook {
    std::string title;  // UTF-8
    std::vector<std::string> authors;
    std::string id;     // the acquisition files are "/get/<id>.fb2.zip" and the like
  };
  // The Atom text of one page of navigation entries and book entries (in that order); `selfPath`
  // is the page's own path, `nextHref` the continuation when not empty.
  static std::string realOpdsPage(const std::string& selfPath, const std::vector<RealSection>& sections,
                                  const std::vector<RealBook>& books, const std::string& nextHref = std::string());
  // Serves realOpdsPage at `path`; returns its URL.
  std::string serveRealOpdsPage(const std::string& path, const std::vector<RealSection>& sections,
                                const std::vector<RealBook>& books, const std::string& nextHref = std::string());
  // The acquisition type of FB2 zips, the one the device reads.
  static constexpr const char* kFb2ZipType = "application/fb2+zip";

  // The libraries OPML: one direct outline of the body per library.
  struct Library {
    std::string title;
    std::string serverUrl;
    std::string type;
  };
  static std::string librariesOpml(const std::vector<Library>& libraries);
  // Serves the libraries OPML at `path`; returns its URL.
  std::string serveLibraries(const std::string& path, const std::vector<Library>& libraries);

  // The JSON texts of the steps, for tests that feed answers to the parser directly.
  static std::string doRequestJson(const ProxyAsk& ask, const std::string& postResultTo);
  static std::string playAudioJson(const std::vector<AudioEntry>& entries);

private:
  struct sState;
  std::shared_ptr<sState> m_state;  // shared with the handlers the servers hold
};
