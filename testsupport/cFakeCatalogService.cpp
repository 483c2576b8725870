/*
 * Scripts the web services a client talks to, on two fake HTTP servers, so that a test decides the
 * answers and sees what was asked. The secure server gives the token, article texts, OPDS feeds
 * and library lists; the plain one runs the link exchange. There a link request, with the token in
 * its path, is answered with the exchange address, and requests to that address get the queued
 * JSON steps in order while their posted forms are decoded and kept. A test sets the token before
 * expectLink, queues steps with askRequest, playAudio or answerRaw, and then reads the counters
 * and records. Handlers and methods share one state under one mutex, while feeds and lists go to
 * the server as finished text.
 */
#include "testsupport/cFakeCatalogService.h"

#include "app/text/base64.h"
#include "testsupport/fake_web_text.h"
#include "app/text/xml_text.h"

#include <cstdio>
#include <mutex>

namespace {

// The same path is registered on the plain server, given out as the answer to a link request and
// named in post_result_to, so the three must stay one constant.
constexpr char kExchangePath[] = "/yt_proxy/exchange/";

// Members keep the order of the list, and a name given twice is written twice; an empty list gives
// "{}".
std::string jsonObject(const cFakeHttpServer::HeaderList& members)
{
  std::string out = "{";
  for (const auto& [name, value] : members) {
    // More than the opening brace in the text means that a member came before, so a comma is due.
    if (out.size() > 1) out += ",";
    out += fakeJsonString(name) + ":" + fakeJsonString(value);
  }
  return out + "}";
}

std::string base64url(const std::string& bytes)
{
  return base64url_encode(bytes.data(), bytes.size());
}

// The fields of a URL-encoded form, in the order sent.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body)
{
  std::vector<std::pair<std::string, std::string>> fields;
  size_t begin = 0;
  // With "<=" the loop also runs once for an empty body and once after a trailing "&"; both give
  // an empty pair, which is skipped below.
  while (begin <= body.size()) {
    size_t end = body.find('&', begin);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(begin, end - begin);
    const size_t equals = pair.find('=');
    if (!pair.empty()) {
      // Split first and decoded after, so an encoded "&" or "=" inside a value cannot break the
      // pair. Just the first "=" divides: "a=b=c" gives "a" and "b=c". A name without "=" gets an
      // empty value.
      fields.emplace_back(fakePercentDecode(pair.substr(0, equals), true),
                          equals == std::string::npos ? std::string() : fakePercentDecode(pair.substr(equals + 1), true));
    }
    begin = end + 1;
  }
  return fields;
}

// The path up to and including its last slash: "/opds/new" gives "/opds/". Without a slash, npos +
// 1 wraps to 0 and the result is empty.
std::string pageFolder(const std::string& path)
{
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

// Held by the service through a shared_ptr and by the server handlers through weak ones. The mutex
// guards all fields but the two server references, which the service uses for its whole life, so
// both servers must outlive it.
struct cFakeCatalogService::sState {
  cFakeHttpServer& secure;
  cFakeHttpServer& plain;
  mutable std::mutex lock;
  std::string token = "test-token-1";
  // HTTP status for token requests to fail with; 0 means the token is given.
  int tokenRefusal = 0;
  size_t tokenRequests = 0;
  // The script: JSON texts answered by the exchange, in order. It is not used up, so restart() can
  // play it again.
  std::vector<std::string> steps;
  size_t linkRequests = 0;
  // Requests answered from the script since the last restart; also the index of the next step
  // until the script runs out.
  size_t exchanges = 0;
  std::vector<Posted> posted;
  // Header lines as "name: value", one list per request, from link requests and exchange requests
  // together in order of arrival.
  std::vector<std::vector<std::string>> exchangeHeaders;
  std::map<std::string, std::string> articles;

  sState(cFakeHttpServer& secureServer, cFakeHttpServer& plainServer) : secure(secureServer), plain(plainServer) {}

  // The caller must already hold the lock; taking it here as well would lock a std::mutex twice in
  // one thread.
  void noteHeaders(const cFakeHttpServer::Request& request)
  {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
    exchangeHeaders.push_back(std::move(lines));
  }

  // Records the request first and then picks the answer, so a request that finds no script still
  // leaves its headers and form behind.
  cFakeHttpServer::Answer exchange(const cFakeHttpServer::Request& request)
  {
    std::lock_guard guard(lock);
    noteHeaders(request);
    if (request.method == "POST") {
      Posted entry;
      for (const auto& [name, value] : formFields(request.body)) {
        // Names are kept as sent, unknown and repeated ones too, so a test can check the order of
        // the fields.
        entry.fieldOrder.push_back(name);
        // The status travels as plain text; the other fields are base64. If a field is repeated,
        // its last value stays.
        const std::string decoded = name == "status" ? value : base64_decode_str(value, true);
        if (name == "body") entry.body = decoded;
        if (name == "headers") entry.headers = decoded;
        if (name == "status") entry.status = decoded;
      }
      posted.push_back(std::move(entry));
    }
    cFakeHttpServer::Answer answer;
    answer.contentType = "application/json";
    // An empty script must be caught here, as steps.size() - 1 below would wrap round. This answer
    // does not count as an exchange.
    if (steps.empty()) {
      answer.status = 500;
      answer.body = "no script";
      return answer;
    }
    // After the last step that step is repeated: with two steps, requests 1, 2, 3 and 4 get steps
    // 0, 1, 1 and 1.
    answer.body = steps[std::min(exchanges, steps.size() - 1)];
    ++exchanges;
    return answer;
  }
};

cFakeCatalogService::cFakeCatalogService(cFakeHttpServer& secure, cFakeHttpServer& plain)
    : m_state(std::make_shared<sState>(secure, plain))
{
  // The handlers stay registered on the servers, so they hold the state weakly: a strong pointer
  // would keep it alive with them, and a raw one would dangle. Once the service is gone they
  // return a default Answer. While one runs, lock() keeps the state alive for it.
  std::weak_ptr<sState> weak = m_state;
  secure.handle("/get_token/", [weak](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    const auto state = weak.lock();
    if (!state) return answer;
    std::lock_guard guard(state->lock);
    // Counted before the refusal is looked at, so refused requests are in tokenRequests() too.
    ++state->tokenRequests;
    if (state->tokenRefusal != 0) {
      answer.status = state->tokenRefusal;
      answer.contentType = "text/html";
      answer.body = "<html><body>refused</body></html>";
    } else {
      answer.body = state->token;
    }
    return answer;
  });
  secure.handle("/extract/", [weak](const cFakeHttpServer::Request& request) {
    cFakeHttpServer::Answer answer;
    const auto state = weak.lock();
    if (!state) return answer;
    std::lock_guard guard(state->lock);
    std::string page;
    for (const auto& [name, value] : formFields(request.query)) {
      // Either name may carry the page address; if both come, the later one in the query counts.
      if (name == "url" || name == "m_url") page = value;
    }
    // The key is the decoded address and must equal the one given to serveArticle character for
    // character.
    const auto found = state->articles.find(page);
    if (found == state->articles.end()) {
      answer.status = 404;
      answer.body = "not found";
    } else {
      answer.contentType = "text/plain; charset=utf-8";
      answer.body = found->second;
    }
    return answer;
  });
  // No lock is taken here, because exchange() takes it itself.
  plain.handle(kExchangePath, [weak](const cFakeHttpServer::Request& request) {
    const auto state = weak.lock();
    return state ? state->exchange(request) : cFakeHttpServer::Answer();
  });
}

cFakeCatalogService::~cFakeCatalogService() = default;

std::string cFakeCatalogService::catalogBase() const
{
  return m_state->secure.url("");
}

std::string cFakeCatalogService::linkProxyBase() const
{
  return m_state->plain.url("");
}

// Links already announced with expectLink keep the old token in their path, so set the token
// before them.
void cFakeCatalogService::setToken(const std::string& token)
{
  std::lock_guard guard(m_state->lock);
  m_state->token = token;
}

// Stays in force for all later token requests until it is called with 0.
void cFakeCatalogService::refuseToken(int status)
{
  std::lock_guard guard(m_state->lock);
  m_state->tokenRefusal = status;
}

size_t cFakeCatalogService::tokenRequests() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->tokenRequests;
}

// Registers the link address for one page, built from the token of this moment and the page
// address in base64url. Pages announced this way all lead to the same exchange address and so
// share one script and one step counter.
void cFakeCatalogService::expectLink(const std::string& pageUrl)
{
  // Copied out so that the lock is free again before the server is called.
  std::string token;
  {
    std::lock_guard guard(m_state->lock);
    token = m_state->token;
  }
  std::weak_ptr<sState> weak = m_state;
  const std::string exchangeUrl = m_state->plain.url(kExchangePath);
  m_state->plain.handle("/yt_proxy/get_link/" + token + "/" + base64url(pageUrl),
                        [weak, exchangeUrl](const cFakeHttpServer::Request& request) {
                          cFakeHttpServer::Answer answer;
                          const auto state = weak.lock();
                          if (!state) return answer;
                          std::lock_guard guard(state->lock);
                          ++state->linkRequests;
                          state->noteHeaders(request);
                          answer.body = exchangeUrl;
                          return answer;
                        });
}

// Queues a step that tells the client to make a request itself and post the result back to the
// exchange, where the next step awaits it. Queue the whole script before the client starts: the
// counter runs on past the end, so if one step was asked for three times and two more are then
// added, the next request gets index 2 and index 1 is skipped.
void cFakeCatalogService::askRequest(const ProxyAsk& ask)
{
  std::lock_guard guard(m_state->lock);
  m_state->steps.push_back(doRequestJson(ask, m_state->plain.url(kExchangePath)));
}

void cFakeCatalogService::playAudio(const std::vector<AudioEntry>& entries)
{
  std::lock_guard guard(m_state->lock);
  m_state->steps.push_back(playAudioJson(entries));
}

// The text goes out unchanged, so a test can send broken or unknown JSON; the content type is
// still application/json.
void cFakeCatalogService::answerRaw(const std::string& text)
{
  std::lock_guard guard(m_state->lock);
  m_state->steps.push_back(text);
}

// Rewinds the script to its first step and forgets what was posted. The steps, the token, the
// articles and the counts of token and link requests stay, so compare those counts with their
// values before the restart.
void cFakeCatalogService::restart()
{
  std::lock_guard guard(m_state->lock);
  m_state->exchanges = 0;
  m_state->posted.clear();
  m_state->exchangeHeaders.clear();
}

size_t cFakeCatalogService::linkRequests() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->linkRequests;
}

size_t cFakeCatalogService::exchanges() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->exchanges;
}

// Returns a copy made under the lock, so exchanges that come later do not change what the caller
// holds.
std::vector<cFakeCatalogService::Posted> cFakeCatalogService::posted() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->posted;
}

std::vector<std::vector<std::string>> cFakeCatalogService::exchangeHeaders() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->exchangeHeaders;
}

void cFakeCatalogService::serveArticle(const std::string& pageUrl, const std::string& text)
{
  std::lock_guard guard(m_state->lock);
  m_state->articles[pageUrl] = text;
}

// The body is base64url, since it may hold bytes that JSON text cannot; address, method and
// headers are plain strings.
std::string cFakeCatalogService::doRequestJson(const ProxyAsk& ask, const std::string& postResultTo)
{
  return "{\"type\":\"do_request\",\"url\":" + fakeJsonString(ask.url) + ",\"body\":" + fakeJsonString(base64url(ask.body)) +
         ",\"headers\":" + jsonObject(ask.headers) + ",\"method\":" + fakeJsonString(ask.method) +
         ",\"post_result_to\":" + fakeJsonString(postResultTo) + "}";
}

std::string cFakeCatalogService::playAudioJson(const std::vector<AudioEntry>& entries)
{
  std::string urls;
  for (const AudioEntry& entry : entries) {
    if (!urls.empty()) urls += ",";
    char numbers[128];
    // Numbers stand unquoted, and tbr has three decimals: 129.5 is written as 129.500.
    std::snprintf(numbers, sizeof numbers, "\"asr\":%d,\"filesize\":%d,\"tbr\":%.3f", entry.asr, entry.filesize,
                  entry.tbr);
    urls += "{\"format_note\":" + fakeJsonString(entry.formatNote) + "," + numbers +
            ",\"format_id\":" + fakeJsonString(entry.formatId) + ",\"url\":" + fakeJsonString(entry.url) +
            ",\"ext\":" + fakeJsonString(entry.ext) + ",\"acodec\":" + fakeJsonString(entry.acodec) +
            (entry.omitContainer ? std::string() : ",\"container\":" + fakeJsonString(entry.container)) +
            ",\"protocol\":" + fakeJsonString(entry.protocol) + ",\"format\":" + fakeJsonString(entry.format) +
            ",\"http_headers\":" + jsonObject(entry.headers) + "}";
  }
  return "{\"type\":\"play_audio\",\"urls\":[" + urls + "]}";
}

std::string cFakeCatalogService::opdsFeed(const std::vector<FeedEntry>& entries, const std::string& nextHref)
{
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:opds=\"http://opds-spec.org/2010/catalog\">\n"
                    "<id>urn:test:catalog</id><title>Catalogue</title>\n";
  // An empty nextHref marks the last page: no next link is written.
  if (!nextHref.empty())
    out += "<link rel=\"next\" href=\"" + xml_escaped(nextHref) +
           "\" type=\"application/atom+xml;profile=opds-catalog;kind=navigation\"/>\n";
  for (const FeedEntry& entry : entries) {
    out += "<entry><title>" + xml_escaped(entry.title) + "</title>";
    for (const std::string& author : entry.authors) out += "<author><name>" + xml_escaped(author) + "</name></author>";
    for (const FeedLink& link : entry.links) {
      out += "<link type=\"" + xml_escaped(link.type) + "\" href=\"" + xml_escaped(link.href) + "\"";
      // An empty rel gives a link without the attribute, not one with an empty value.
      if (!link.rel.empty()) out += " rel=\"" + xml_escaped(link.rel) + "\"";
      out += "/>";
    }
    out += "</entry>\n";
  }
  return out + "</feed>\n";
}

// Page 1, or any lower number, is the path itself; later pages replace its last part: "/opds/new"
// with number 3 gives the address of "/opds/page/3". Two feeds in one folder would thus share
// their later pages, so give each paged feed its own folder.
std::string cFakeCatalogService::opdsPageUrl(const std::string& path, int number) const
{
  return m_state->secure.url(number <= 1 ? path : pageFolder(path) + "page/" + std::to_string(number));
}

// Serves the pages under the addresses that opdsPageUrl gives and links each to the next. The
// address of page 1 is returned even when `pages` is empty and nothing was served.
std::string cFakeCatalogService::serveOpdsFeed(const std::string& path, const std::vector<std::vector<FeedEntry>>& pages,
                                               eNextLink form)
{
  for (size_t i = 0; i < pages.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // Stays empty for the last page, so opdsFeed ends the chain there.
    std::string next;
    if (i + 1 < pages.size())
      next = form == eNextAbsolute ? opdsPageUrl(path, number + 1) : "page/" + std::to_string(number + 1);
    // Must follow the same rule as opdsPageUrl, or absolute next links would miss the pages.
    const std::string pagePath = number == 1 ? path : pageFolder(path) + "page/" + std::to_string(number);
    m_state->secure.serve(pagePath, opdsFeed(pages[i], next), "application/atom+xml;charset=utf-8");
  }
  return opdsPageUrl(path, 1);
}

std::string cFakeCatalogService::serveOpdsPage(const std::string& path, const std::string& text)
{
  m_state->secure.serve(path, text, "application/atom+xml;charset=utf-8");
  return m_state->secure.url(path);
}

void cFakeCatalogService::failPage(const std::string& path, int status)
{
  m_state->secure.fail(path, status);
}

// Counts GET requests alone. The path is that of one page, so later pages of a feed are asked for
// by their own "page/<number>" path.
size_t cFakeCatalogService::pageRequests(const std::string& path) const
{
  return m_state->secure.count("GET", path);
}

namespace {

constexpr char kNavigationType[] = "application/atom+xml;profile=opds-catalog;kind=navigation";
constexpr char kAcquisitionType[] = "application/atom+xml;profile=opds-catalog;kind=acquisition";
constexpr char kEntryType[] = "application/atom+xml;type=entry;profile=opds-catalog";

std::string realLink(const std::string& rel, const std::string& href, const std::string& type,
                     const std::string& title = std::string())
{
  std::string out = "<link rel=\"" + xml_escaped(rel) + "\" href=\"" + xml_escaped(href) + "\" type=\"" +
                    xml_escaped(type) + "\"";
  if (!title.empty()) out += " title=\"" + xml_escaped(title) + "\"";
  return out + "/>";
}

}  // namespace

// Builds a feed with the extra elements that a client has to pass over: icon, facet, search,
// covers, categories and several links per entry. Sections come before books. Timestamps are
// constants, so equal arguments give equal text.
std::string cFakeCatalogService::realOpdsPage(const std::string& selfPath, const std::vector<RealSection>& sections,
                                              const std::vector<RealBook>& books, const std::string& nextHref)
{
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:dc=\"http://purl.org/dc/terms/\" "
                    "xmlns:opds=\"http://opds-spec.org/2010/catalog\" "
                    "xmlns:opensearch=\"http://a9.com/-/spec/opensearch/1.1/\">\n"
                    "  <id>tag:library.example," + xml_escaped(selfPath) + "</id>\n"
                    "  <title>Library</title>\n  <updated>2026-12-01T10:00:00+03:00</updated>\n"
                    "  <icon>/favicon.ico</icon>\n"
                    "  <author><name>Library</name><uri>https://library.example</uri></author>\n  " +
                    realLink("self", selfPath, kNavigationType) + "\n  " + realLink("start", "/opds/", kNavigationType) +
                    "\n  " + realLink("up", "/opds/", kNavigationType) + "\n  " +
                    realLink("search", "/opds/opensearch.xml", "application/opensearchdescription+xml") + "\n  " +
                    realLink("search", "/opds/search?searchTerm={searchTerms}", "application/atom+xml") + "\n  " +
                    realLink("http://opds-spec.org/facet", selfPath + "?sort=title", kAcquisitionType, "By title") + "\n";
  if (!nextHref.empty()) out += "  " + realLink("next", nextHref, kAcquisitionType) + "\n";
  int number = 0;
  for (const RealSection& section : sections) {
    // Numbered from 1 to give each section its own id and entry link.
    ++number;
    out += "  <entry>\n    <updated>2026-12-01T10:00:00+03:00</updated>\n    <id>tag:section:" +
           std::to_string(number) + "</id>\n    <title type=\"text\">" + xml_escaped(section.title) +
           "</title>\n    <content type=\"text\">" + xml_escaped(section.title) + "</content>\n    " +
           realLink("alternate", "/opds/entry/section" + std::to_string(number), kEntryType) + "\n    " +
           realLink(section.rel, section.path, kAcquisitionType) + "\n  </entry>\n";
  }
  // The links are made from the book's id: "b7" gives "/get/b7.fb2.zip", "/get/b7.epub" and
  // "/get/b7.mobi". Ids should therefore differ within a page and suit a path.
  for (const RealBook& book : books) {
    out += "  <entry>\n    <updated>2026-12-01T10:00:00+03:00</updated>\n    <id>tag:book:" + xml_escaped(book.id) +
           "</id>\n    <title>" + xml_escaped(book.title) + "</title>\n";
    for (const std::string& author : book.authors)
      out += "    <author><name>" + xml_escaped(author) + "</name><uri>/a/" + xml_escaped(book.id) + "</uri></author>\n";
    // The content is HTML carried as text, so its own tags are written escaped.
    out += "    <dc:language>ru</dc:language>\n    <dc:format>fb2+zip</dc:format>\n"
           "    <category term=\"prose\" label=\"Prose\"/>\n    <content type=\"text/html\">&lt;p&gt;" +
           xml_escaped(book.title) + "&lt;/p&gt;</content>\n    " +
           realLink("alternate", "/opds/entry/" + book.id, kEntryType) + "\n    " +
           realLink("related", "/opds/author/" + book.id, kAcquisitionType, "All books by the author") + "\n    " +
           realLink("http://opds-spec.org/image", "/covers/" + book.id + ".jpg", "image/jpeg") + "\n    " +
           realLink("http://opds-spec.org/image/thumbnail", "/covers/" + book.id + "-t.jpg", "image/jpeg") + "\n    " +
           realLink("http://opds-spec.org/acquisition/open-access", "/get/" + book.id + ".fb2.zip", kFb2ZipType) +
           "\n    " + realLink("http://opds-spec.org/acquisition/open-access", "/get/" + book.id + ".epub",
                               "application/epub+zip") +
           "\n    " + realLink("http://opds-spec.org/acquisition", "/get/" + book.id + ".mobi",
                               "application/x-mobipocket-ebook") +
           "\n  </entry>\n";
  }
  return out + "</feed>\n";
}

// Serves the page alone. The covers, downloads and entries it links to are not registered here, so
// a test that follows them must serve those paths itself.
std::string cFakeCatalogService::serveRealOpdsPage(const std::string& path, const std::vector<RealSection>& sections,
                                                   const std::vector<RealBook>& books, const std::string& nextHref)
{
  m_state->secure.serve(path, realOpdsPage(path, sections, books, nextHref), "application/atom+xml;charset=utf-8");
  return m_state->secure.url(path);
}

std::string cFakeCatalogService::librariesOpml(const std::vector<Library>& libraries)
{
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                    "<head><title>Libraries</title></head>\n<body>\n";
  for (const Library& library : libraries)
    out += "<outline title=\"" + xml_escaped(library.title) + "\" serverUrl=\"" + xml_escaped(library.serverUrl) +
           "\" type=\"" + xml_escaped(library.type) + "\"/>\n";
  return out + "</body>\n</opml>\n";
}

std::string cFakeCatalogService::serveLibraries(const std::string& path, const std::vector<Library>& libraries)
{
  m_state->secure.serve(path, librariesOpml(libraries), "text/x-opml;charset=utf-8");
  return m_state->secure.url(path);
}
