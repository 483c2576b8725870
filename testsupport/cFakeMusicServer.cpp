/*
 * Makes two fake HTTP servers answer like music sites: paged JSON search with a signed download,
 * an HTML search with audio by key, and a posted search whose tracks are resolved to addresses.
 * The constructor registers the fixed paths, and later calls fill the shared state those handlers
 * read or register further paths. Handlers note what they were asked, so a test can compare it
 * afterwards. They run on the servers' threads, so the state has its own lock, and they hold it
 * weakly because the servers may outlive this object.
 */
#include "testsupport/cFakeMusicServer.h"

#include "testsupport/fake_web_text.h"
#include "testsupport/run_program.h"
#include "app/text/xml_text.h"

#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

using Answer = cFakeHttpServer::Answer;
using Request = cFakeHttpServer::Request;

}  // namespace

// Holds references to the two servers, which must outlive it. They are set once; the other fields
// are guarded by `lock`.
struct cFakeMusicServer::sState {
  sState(cFakeHttpServer& siteServer, cFakeHttpServer& catalogServer) : site(siteServer), catalog(catalogServer) {}

  cFakeHttpServer& site;
  cFakeHttpServer& catalog;
  mutable std::mutex lock;
  std::vector<YandexItem> yandexItems;
  int perPage = 20;
  int total = 0;
  std::vector<int> pagesAsked;
  std::string lastText;
  std::map<std::string, std::string> signs;  // "z" value -> sign
  // Named with an underscore because `signed` is a keyword. Values for which no sign was found are
  // kept too.
  std::vector<std::string> signed_;
  std::vector<std::string> retpaths;
  std::string vritmePage;
  std::string vritmeQuery;
  std::map<std::string, std::string> vritmeBodies;
  std::vector<std::string> vritmePlays;
  std::vector<std::string> posts;
  // Keyed by the "oid" and "eurl" of the lookup request together, so the right track with a wrong
  // oid is not found.
  std::map<std::pair<std::string, std::string>, std::string> mp3VcAddresses;
  std::vector<std::pair<std::string, std::string>> resolves;
  int trackCounter = 0;
};

cFakeMusicServer::cFakeMusicServer(cFakeHttpServer& site, cFakeHttpServer& catalog)
    : m_state(std::make_shared<sState>(site, catalog))
{
  // The servers keep the handlers, so a shared pointer here would keep the state alive as long as
  // they do. Once this object is gone, lock() gives null and the handler returns a default Answer,
  // which is 200 with an empty body.
  std::weak_ptr<sState> weak = m_state;
  site.handle("/handlers/music-search.jsx", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    // atoi gives 0 for a missing or non-numeric value, so such a request gets the first page.
    const int page = std::atoi(queryValue(request.query, "page").c_str());
    state->pagesAsked.push_back(page);
    state->lastText = queryValue(request.query, "text");
    std::vector<YandexItem> items;
    // With 20 per page and 45 items, page 2 covers indices 40 to 44, and page 3 gives an empty
    // list.
    for (size_t i = static_cast<size_t>(page) * state->perPage;
         i < state->yandexItems.size() && i < static_cast<size_t>(page + 1) * state->perPage; ++i) {
      items.push_back(state->yandexItems[i]);
    }
    return fakeAnswer(200, yandexAnswer(items, state->total, state->perPage), "application/json");
  });
  catalog.handle("/music/dym/", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    const std::string z = queryValue(request.query, "z");
    state->signed_.push_back(z);
    const auto found = state->signs.find(z);
    return found == state->signs.end() ? fakeAnswer(404, "no sign") : fakeAnswer(200, found->second);
  });
  // Paths are matched whole, so this answers the root and does not catch other unknown paths. An
  // empty page stands for a search that fails with 404.
  site.handle("/", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    state->vritmeQuery = queryValue(request.query, "q");
    return state->vritmePage.empty() ? fakeAnswer(404, "none") : fakeAnswer(200, state->vritmePage, "text/html");
  });
  site.handle("/audio.php", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    const std::string play = queryValue(request.query, "play");
    // HEAD requests are answered but not noted, so the list shows the bodies that were asked for.
    if (request.method == "GET") state->vritmePlays.push_back(play);
    const auto found = state->vritmeBodies.find(play);
    return found == state->vritmeBodies.end() ? fakeAnswer(404, "none") : fakeAnswer(200, found->second, "audio/mpeg");
  });
  // The answer until mp3VcSearch replaces this handler; the posted body is noted either way.
  site.handle("/public/api.search.php", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    state->posts.push_back(request.body);
    return fakeAnswer(404, "no search");
  });
  // Stands until mp3VcSite registers another answer for the path.
  catalog.handle("/music/vcu/", [](const Request&) { return fakeAnswer(404, "none"); });
  catalog.handle("/music/dvc/", [weak](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    const std::pair<std::string, std::string> key{queryValue(request.query, "oid"), queryValue(request.query, "eurl")};
    // Noted before the lookup, so failed lookups show up in mp3VcResolves as well.
    state->resolves.push_back(key);
    const auto found = state->mp3VcAddresses.find(key);
    return found == state->mp3VcAddresses.end() ? fakeAnswer(404, "none") : fakeAnswer(200, found->second);
  });
}

cFakeMusicServer::~cFakeMusicServer() = default;

std::string cFakeMusicServer::siteBase() const
{
  return m_state->site.url("");
}

// `total` is reported as given and need not match the number of items, and "page" stays 0
// whichever page was asked. An item with an empty artist gets an empty "artists" list.
std::string cFakeMusicServer::yandexAnswer(const std::vector<YandexItem>& items, int total, int perPage)
{
  std::ostringstream out;
  out << "{\"pager\":{\"total\":" << total << ",\"perPage\":" << perPage << ",\"page\":0},\"tracks\":{\"items\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    const YandexItem& item = items[i];
    out << (i ? "," : "") << "{\"id\":" << fakeJsonString(item.id) << ",\"title\":" << fakeJsonString(item.title)
        << ",\"storageDir\":\"\",\"durationMs\":180000,\"albums\":[{\"id\":" << fakeJsonString(item.albumId)
        << ",\"title\":\"Album\"}],\"artists\":[";
    if (!item.artist.empty()) out << "{\"name\":" << fakeJsonString(item.artist) << ",\"id\":77}";
    out << "]}";
  }
  out << "]}}";
  return out.str();
}

void cFakeMusicServer::yandexSearch(std::vector<YandexItem> items, int perPage, int total)
{
  std::lock_guard guard(m_state->lock);
  m_state->yandexItems = std::move(items);
  m_state->perPage = perPage;
  m_state->total = total;
  // Starts the page record afresh for the new search; the last text is kept until the next
  // request.
  m_state->pagesAsked.clear();
}

std::vector<int> cFakeMusicServer::yandexPagesAsked() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->pagesAsked;
}

std::string cFakeMusicServer::yandexLastText() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->lastText;
}

// Sets up a download in steps. The track address gives a "src"; that address with "&format=json"
// added gives s, path, host and ts; the catalog turns path followed by s into a sign; and the body
// lies at an address made of sign, ts and path. With id "7" and an empty pathPart, path is
// "/music/7.mp3" and s is "s7", so the catalog is asked for "/music/7.mp3s7", answers "sign7", and
// the body is at "/get-mp3/sign7/0005/music/7.mp3".
void cFakeMusicServer::yandexTrack(const std::string& id, const std::string& albumId, std::string body,
                                   const std::string& pathPart)
{
  cFakeHttpServer& site = m_state->site;
  const std::string info = "/info/" + id;
  const std::string path = "/music/" + id + pathPart + ".mp3";
  const std::string s = "s" + id;
  const std::string sign = "sign" + id;
  {
    std::lock_guard guard(m_state->lock);
    m_state->signs[path + s] = sign;
  }
  std::weak_ptr<sState> weak = m_state;
  site.handle("/api/v2.1/handlers/track/" + id + ":" + albumId + "/web-feed-promotion-playlist-saved/download/m",
              [weak, info, &site](const Request& request) {
                const auto state = weak.lock();
                if (!state) return Answer();
                {
                  std::lock_guard guard(state->lock);
                  state->retpaths.push_back(request.header("X-Retpath-Y"));
                }
                return fakeAnswer(200, "{\"src\":" + fakeJsonString(site.url(info + "?sign=abc")) + "}", "application/json");
              });
  // Cuts the scheme off the base address, leaving host and port as the "host" field carries them.
  const std::string host = site.url("").substr(site.url("").find("://") + 3);
  site.handle(info, [s, path, host](const Request& request) {
    // The whole query is compared, so a client that drops the sign or changes the order gets 400.
    if (request.query != "sign=abc&format=json") return fakeAnswer(400, "bad query");
    return fakeAnswer(200,
                "{\"s\":" + fakeJsonString(s) + ",\"path\":" + fakeJsonString(path) + ",\"host\":" + fakeJsonString(host) +
                    ",\"ts\":\"0005\"}",
                "application/json");
  });
  // "0005" has to stay equal to the "ts" sent above, since the client builds this address from it.
  site.serve("/get-mp3/" + sign + "/0005" + path, std::move(body), "audio/mpeg");
}

std::vector<std::string> cFakeMusicServer::signedValues() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->signed_;
}

std::vector<std::string> cFakeMusicServer::retpaths() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->retpaths;
}

// A field without a value leaves out its element, which lets a test build pages with parts
// missing; an empty string still writes the element.
std::string cFakeMusicServer::vritmePage(const std::vector<VritmeItem>& items)
{
  std::ostringstream out;
  out << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vritme</title></head><body><div class=\"list\">";
  for (const VritmeItem& item : items) {
    out << "<div class=\"audio item\"><div class=\"cover\">";
    if (item.play) out << "<div class=\"play\" data=\"" << xml_escaped(*item.play) << "\"></div>";
    out << "</div><div class=\"info\">";
    if (item.title) out << "<div class=\"title\">" << xml_escaped(*item.title) << "</div>";
    if (item.artist) out << "<div class=\"artist\">" << xml_escaped(*item.artist) << "</div>";
    out << "<div class=\"duration\">3:15</div></div></div>";
  }
  out << "</div></body></html>";
  return out.str();
}

void cFakeMusicServer::vritmeSearch(std::string page)
{
  std::lock_guard guard(m_state->lock);
  m_state->vritmePage = std::move(page);
}

std::string cFakeMusicServer::vritmeLastQuery() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->vritmeQuery;
}

void cFakeMusicServer::vritmeTrack(const std::string& play, std::string body)
{
  std::lock_guard guard(m_state->lock);
  m_state->vritmeBodies[play] = std::move(body);
}

std::vector<std::string> cFakeMusicServer::vritmePlaysAsked() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->vritmePlays;
}

// `oidText` goes into the script unescaped, so a string value must bring its own quotes. Artist
// and title are padded with blanks, a line break and a tab, so a client has to trim them to get
// the bare text.
std::string cFakeMusicServer::mp3VcPage(const std::string& oidText, const std::vector<Mp3VcItem>& items)
{
  std::ostringstream out;
  out << "<html><head><script>var oid = " << oidText << ";</script></head><body><ul class=\"playlist\">";
  for (const Mp3VcItem& item : items) {
    out << "<li class=\"track item\"";
    if (item.dataMp3) out << " data-mp3=\"" << xml_escaped(*item.dataMp3) << "\"";
    out << "><h2 class=\"playlist-name\">";
    if (item.artist) out << "<b>\n  " << xml_escaped(*item.artist) << "\t</b>";
    if (item.title) out << "<em> " << xml_escaped(*item.title) << " </em>";
    out << "</h2><span class=\"playlist-duration\"> " << item.duration << " </span></li>";
  }
  out << "</ul></body></html>";
  return out.str();
}

void cFakeMusicServer::mp3VcSite(const std::string& answer, int status)
{
  // Registering again replaces the handler. It captures copies of its values and needs no shared
  // state.
  m_state->catalog.handle("/music/vcu/", [answer, status](const Request&) { return fakeAnswer(status, answer); });
}

// The search takes two requests: the post is answered with `path` as text, and the client then
// fetches the page from there.
void cFakeMusicServer::mp3VcSearch(const std::string& path, std::string page, int pageStatus)
{
  std::weak_ptr<sState> weak = m_state;
  m_state->site.handle("/public/api.search.php", [weak, path](const Request& request) {
    const auto state = weak.lock();
    if (!state) return Answer();
    std::lock_guard guard(state->lock);
    state->posts.push_back(request.body);
    return fakeAnswer(200, path);
  });
  // The server matches paths without their query, so "/s/1?p=2" is registered as "/s/1". Without a
  // "?" find gives npos and the whole path is kept.
  const std::string pagePath = path.substr(0, path.find('?'));
  m_state->site.handle(pagePath, [page, pageStatus](const Request&) { return fakeAnswer(pageStatus, page, "text/html"); });
}

std::vector<std::string> cFakeMusicServer::mp3VcPosts() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->posts;
}

void cFakeMusicServer::mp3VcTrack(const std::string& oid, const std::string& dataMp3, std::string body)
{
  std::string path;
  {
    std::lock_guard guard(m_state->lock);
    // The counter gives each track its own path, starting with "/mp3vc/1.mp3", so tracks do not
    // overwrite one another's bodies.
    path = "/mp3vc/" + std::to_string(++m_state->trackCounter) + ".mp3";
    m_state->mp3VcAddresses[{oid, dataMp3}] = m_state->site.url(path);
  }
  m_state->site.serve(path, std::move(body), "audio/mpeg");
}

std::vector<std::pair<std::string, std::string>> cFakeMusicServer::mp3VcResolves() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->resolves;
}

// Makes a tone of the given length with ffmpeg and remembers it for the life of the process. The
// lock is held while ffmpeg runs, so callers asking at the same time wait instead of making it
// twice. An empty result means that it failed.
std::string cFakeMusicServer::mp3(int seconds)
{
  static std::mutex lock;
  static std::map<int, std::string> made;
  std::lock_guard guard(lock);
  const auto found = made.find(seconds);
  if (found != made.end()) return found->second;
  char name[] = "/tmp/fake_music_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  // Just the name is needed: ffmpeg opens the file itself, and "-y" lets it overwrite the empty
  // one made here.
  close(fd);
  std::string body;
  if (runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds), "-c:a", "libmp3lame",
                  "-b:a", "64k", "-f", "mp3", name})) {
    body = fakeFileBytes(name);
  }
  unlink(name);
  // Failures are not remembered, so the next call tries again.
  if (!body.empty()) made[seconds] = body;
  return body;
}

std::string cFakeMusicServer::queryValue(const std::string& query, const std::string& key)
{
  return fakeQueryValue(query, key, false);
}
