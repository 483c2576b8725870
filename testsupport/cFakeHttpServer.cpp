/*
 * Answers HTTP requests from tables keyed by path, which a test can fill while the server's thread
 * is running. The library hands a request to sState::handle, which records it, copies what the
 * path needs under the lock, and answers with the lock released. Paced, endless and length-less
 * bodies are written by callbacks that return to the same state between pieces to learn whether to
 * stop. The destructor ends those bodies and joins the thread before the state is freed.
 */
#include "testsupport/cFakeHttpServer.h"

#include "platform/clock/slow_build.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Pieces of a throttled body go out this often.
constexpr std::chrono::milliseconds kPace(50);
// How long a patient server waits for a connection's request, before the build's slowdown.
constexpr std::chrono::seconds kPatientRequestWait(60);

}  // namespace

std::string cFakeHttpServer::Request::header(const std::string& name) const
{
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

// The library's threads reach this object through plain pointers and references, so it has to
// outlive them. `lock` guards the fields from `stopping` down; server, thread, secure and port are
// set during construction and read without it.
struct cFakeHttpServer::sState {
  enum eKind { eBody, eHandler, eRedirect, eEndless };
  struct sEntry {
    eKind kind = eBody;
    // Shared, so that a request does not copy a large body it may only ask the length of.
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    std::string contentType;
    int status = 200;
    size_t getLimit = std::string::npos;
    eLength length = eLengthKnown;
    Handler handler;
    Generator generator;
    std::string target;
  };

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  bool secure = false;
  int port = -1;
  mutable std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;
  std::map<std::string, sEntry> entries;
  // Kept apart from entries, like rates and drops, so that serving a path again does not lose
  // these settings and they may be set first.
  std::set<std::string> headRefused;
  // Per path: the rate and the bytes of each body sent at once before it applies.
  struct sRate {
    size_t bytesPerSecond = 0;
    size_t burst = 0;
    bool stall = false;  // nothing after the burst

    // A burst with neither rate nor stall does not count: the body then goes out unpaced.
    bool shaped() const { return bytesPerSecond != 0 || stall; }
  };
  std::map<std::string, sRate> rates;
  // Bumped by dropConnections; a body sent under an older value ends.
  std::map<std::string, unsigned> drops;
  std::vector<Request> seen;
  bool ignoreRanges = false;

  // Waits one pace; false when the server is going away.
  bool pace()
  {
    std::unique_lock guard(lock);
    // wait_for returns the predicate's value, so a spurious wakeup does not end the wait early,
    // while the destructor's notify ends it at once.
    return !stopped.wait_for(guard, kPace, [this] { return stopping; });
  }

  bool isStopping()
  {
    std::lock_guard guard(lock);
    return stopping;
  }

  // What a body being sent needs to know whether it was dropped.
  struct sDropMark {
    std::string path;
    unsigned generation = 0;
  };

  // Takes the lock itself, so callers must not hold it. A path that was not dropped yet reads as 0
  // through operator[], which equals the generation in its marks.
  bool isDropped(const sDropMark& mark)
  {
    std::lock_guard guard(lock);
    return drops[mark.path] != mark.generation;
  }

  // Writes `data` to the sink, at most `rate` bytes a second when a rate is set.
  // `offset` is where the data starts in the body: the rate's burst is sent unpaced.
  bool send(httplib::DataSink& sink, const char* data, size_t size, const sRate& rate, const sDropMark& mark,
            size_t offset)
  {
    while (size > 0) {
      if (isStopping() || isDropped(mark) || !sink.is_writable()) return false;
      // With a burst of 0 this holds from the first byte. The loop wakes once per pace, so a drop
      // or a client that left is noticed within about 50 ms.
      if (rate.stall && offset >= rate.burst) {
        while (pace() && !isDropped(mark) && sink.is_writable()) {
        }
        return false;
      }
      const bool paced = rate.bytesPerSecond && offset >= rate.burst;
      // At 10000 bytes a second a paced piece is 10000 * 50 / 1000 = 500 bytes. A rate of 10 would
      // come to 0, so the minimum of 1 keeps the loop moving. Within the burst a piece ends at its
      // edge: burst 1000 and offset 600 allow 400 bytes. That subtraction cannot wrap, because its
      // branch is reached only while offset is below the burst.
      size_t piece = size;
      if (paced)
        piece = std::min(size, std::max<size_t>(1, rate.bytesPerSecond * kPace.count() / 1000));
      else if (rate.shaped())
        piece = std::min(size, rate.burst - offset);
      if (!sink.write(data, piece)) return false;
      data += piece;
      size -= piece;
      offset += piece;
      if (paced && !pace()) return false;
    }
    return true;
  }

  static Request record(const httplib::Request& request)
  {
    Request seenRequest;
    seenRequest.method = request.method;
    seenRequest.path = request.path;
    seenRequest.range = request.get_header_value("Range");
    // The raw target is searched because request.path comes without the query: "/a?b=1" gives
    // "b=1".
    const size_t query = request.target.find('?');
    if (query != std::string::npos) seenRequest.query = request.target.substr(query + 1);
    for (const auto& [name, value] : request.headers) {
      // The library adds these of its own; they were not sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      seenRequest.headers.emplace_back(name, value);
    }
    seenRequest.body = request.body;
    if (request.ssl) {
      seenRequest.tlsVersion = SSL_get_version(request.ssl);
      if (const char* cipher = SSL_get_cipher_name(request.ssl)) seenRequest.tlsCipher = cipher;
    }
    return seenRequest;
  }

  // Installs a callback that asks the generator for the piece at `offset` and sends it; the
  // library calls it again with the offset moved on by the bytes written. An empty piece ends the
  // body, so a generator must not return one before it is finished.
  void sendWithoutLength(httplib::Response& response, const std::string& contentType, eLength length,
                         Generator generator, const sRate& rate, const sDropMark& mark)
  {
    // Everything but `this` is captured by value, since the library runs the callback after handle
    // has returned.
    auto provider = [this, generator = std::move(generator), rate, length, mark](size_t offset,
                                                                                  httplib::DataSink& sink) {
      if (isDropped(mark)) return false;
      const std::string piece = generator(offset);
      if (piece.empty()) {
        // The library would keep the connection for another request; refusing to go on is
        // what makes it close, and the close is the body's end.
        if (length == eLengthClose) return false;
        sink.done();
        return true;
      }
      return send(sink, piece.data(), piece.size(), rate, mark, offset);
    };
    if (length == eLengthChunked) {
      response.set_chunked_content_provider(contentType, provider);
    } else {
      // Without a length or chunks the client learns the end from the close, so the answer
      // announces it.
      response.set_header("Connection", "close");
      response.set_content_provider(contentType, provider);
    }
  }

  void handle(const httplib::Request& request, httplib::Response& response)
  {
    std::unique_lock guard(lock);
    // Recorded before the lookup, so requests answered 404 or 405 are counted as well.
    seen.push_back(record(request));
    // A copy, because another request may grow the vector once the lock is released, and a
    // reference would dangle.
    const Request seenRequest = seen.back();
    auto found = entries.find(request.path);
    if (found == entries.end()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    if (request.method == "HEAD" && headRefused.count(request.path)) {
      response.status = 405;
      response.set_header("Allow", "GET");
      return;
    }
    // The library applies the parsed ranges after the handler; the request object is the
    // server's own, so forgetting them here sends the whole body.
    if (ignoreRanges) const_cast<httplib::Request&>(request).ranges.clear();
    // Copied so that a test may replace the entry while this answer is being made; the body itself
    // stays shared.
    const sEntry entry = found->second;
    const sRate rate = rates.count(request.path) ? rates[request.path] : sRate();
    // Taken under the lock: a dropConnections after this point ends this body, one before it does
    // not.
    const sDropMark mark{request.path, drops[request.path]};
    // Released before a handler or generator runs, as either may take long or call back into this
    // server, and the mutex is not recursive.
    guard.unlock();

    // Left unset, the library answers 206 where it applies a Range.
    if (entry.status != 200) response.status = entry.status;
    switch (entry.kind) {
    case eHandler: {
      Answer answer = entry.handler(seenRequest);
      response.status = answer.status;
      for (const auto& [name, value] : answer.headers) response.headers.emplace(name, value);
      if (answer.length == eLengthKnown) {
        response.set_content(answer.body, answer.contentType.c_str());
      } else {
        // Shared so that copies of the callback do not copy the text. The empty rate below means
        // throttle and stall do not shape handler answers, while the mark still lets a drop end
        // them.
        auto body = std::make_shared<std::string>(std::move(answer.body));
        sendWithoutLength(response, answer.contentType, answer.length,
                          [body](size_t offset) { return offset < body->size() ? body->substr(offset) : ""; },
                          sRate(), mark);
      }
      return;
    }
    case eRedirect:
      response.set_redirect(entry.target, entry.status);
      return;
    case eEndless:
      sendWithoutLength(response, entry.contentType, entry.length, entry.generator, rate, mark);
      return;
    case eBody:
      break;
    }
    // A 1000-byte body truncated to 400 is sent by GET as a complete 400-byte answer, while HEAD
    // announces 1000.
    const size_t limit = request.method == "GET" ? entry.getLimit : std::string::npos;
    std::shared_ptr<const std::string> body = entry.body;
    if (limit < body->size()) body = std::make_shared<const std::string>(body->substr(0, limit));
    if (entry.length != eLengthKnown) {
      sendWithoutLength(response, entry.contentType, entry.length,
                        [body](size_t offset) { return offset < body->size() ? body->substr(offset) : ""; }, rate,
                        mark);
    } else if (rate.shaped()) {
      // The offset already includes the start of a Range, so burst and stall count from the start
      // of the body: a range that begins past the burst is paced from its first byte.
      response.set_content_provider(body->size(), entry.contentType,
                                    [this, body, rate, mark](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return send(sink, body->data() + offset, length, rate, mark, offset);
                                    });
    } else if (std::all_of(request.ranges.begin(), request.ranges.end(), [&body](const httplib::Range& range) {
                 // Signed, because the library marks an open side of a range with -1, which has to
                 // pass. For 100 bytes, 0-99 passes and 50-150 does not. Without ranges all_of is
                 // true, so plain requests are sent from the shared body.
                 const auto size = static_cast<ssize_t>(body->size());
                 return range.first < size && range.second < size;
               })) {
      response.set_content_provider(body->size(), entry.contentType,
                                    [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(body->data() + offset, length);
                                    });
    } else {
      // Ranges beyond the end: the library answers them (416, or cut) only for a body it holds.
      response.set_content(std::string(*body), entry.contentType.c_str());
    }
  }
};

cFakeHttpServer::cFakeHttpServer() : cFakeHttpServer(eRequestWaitLibrary) {}

cFakeHttpServer::cFakeHttpServer(eRequestWait requestWait) : m_state(std::make_unique<sState>())
{
  m_state->server = std::make_unique<httplib::Server>();
  start(requestWait);
}

// A certificate or key that cannot be loaded leaves the server invalid; start then returns early
// and running() stays false.
cFakeHttpServer::cFakeHttpServer(const std::string& certFile, const std::string& keyFile)
    : m_state(std::make_unique<sState>())
{
  m_state->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  m_state->secure = true;
  start();
}

// Handlers are registered before the port is bound and the thread started, so no request arrives
// without one. Failure throws nothing here; callers learn of it from running().
void cFakeHttpServer::start(eRequestWait requestWait)
{
  sState& state = *m_state;
  if (!state.server->is_valid()) return;
  if (requestWait == eRequestWaitPatient) {
    // The keep-alive wait is also the wait for a connection's first request.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(clock_host_bound(kPatientRequestWait));
    state.server->set_keep_alive_max_count(1);
    state.server->set_keep_alive_timeout(wait.count());
    state.server->set_read_timeout(wait);
  }
  auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
    state.handle(request, response);
  };
  // Headers and body go out in separate writes; without this each answer would wait for the
  // client's delayed acknowledgement.
  state.server->set_tcp_nodelay(true);
  // The library sends HEAD requests to the GET handlers, so HEAD needs no registration of its own.
  state.server->Get(".*", handler);
  // POST bodies are read here: the library refuses forms beyond 8 KiB with 413 before a plain
  // handler runs, and clients post whole pages back as forms (the catalogue's link exchange).
  state.server->Post(".*", [&state](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
    httplib::Request filled = request;
    reader([&filled](const char* data, size_t length) {
      filled.body.append(data, length);
      return true;
    });
    state.handle(filled, response);
  });
  state.server->Put(".*", handler);
  state.server->Delete(".*", handler);
  state.port = state.server->bind_to_any_port("127.0.0.1");
  if (state.port <= 0) return;
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  // Waits until the library reports itself running, so that running() is true once construction
  // ends. After 10 seconds it returns regardless.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!state.server->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The flag is set and waiters are woken before the join, because stalled and paced bodies would
// otherwise keep their threads busy and the join waiting.
cFakeHttpServer::~cFakeHttpServer()
{
  {
    std::lock_guard guard(m_state->lock);
    m_state->stopping = true;
  }
  m_state->stopped.notify_all();
  m_state->server->stop();
  if (m_state->thread.joinable()) m_state->thread.join();
}

bool cFakeHttpServer::running() const
{
  return m_state->server->is_running();
}

int cFakeHttpServer::port() const
{
  return m_state->port;
}

std::string cFakeHttpServer::url(const std::string& path) const
{
  return url("127.0.0.1", path);
}

// The path is appended as it stands, so it has to begin with a slash; an empty one gives scheme,
// host and port alone.
std::string cFakeHttpServer::url(const std::string& host, const std::string& path) const
{
  return std::string(m_state->secure ? "https" : "http") + "://" + host + ":" + std::to_string(m_state->port) + path;
}

// Replaces the whole entry, including an earlier truncate. Answers already under way keep the old
// body through their shared pointer.
void cFakeHttpServer::serve(const std::string& path, std::string body, std::string contentType)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.body = std::make_shared<const std::string>(std::move(body));
  entry.contentType = std::move(contentType);
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::fail(const std::string& path, int status)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.body = std::make_shared<const std::string>("error " + std::to_string(status));
  entry.contentType = "text/plain";
  entry.status = status;
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::ignoreRanges(bool ignore)
{
  std::lock_guard guard(m_state->lock);
  m_state->ignoreRanges = ignore;
}

// Changes the entry in place, so it belongs after serve. A path not yet known gets an entry with
// an empty body and answers 200.
void cFakeHttpServer::truncate(const std::string& path, size_t bytes)
{
  std::lock_guard guard(m_state->lock);
  m_state->entries[path].getLimit = bytes;
}

// The library may run the handler on several threads at once, so state it shares needs its own
// lock.
void cFakeHttpServer::handle(const std::string& path, Handler handler)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.kind = sState::eHandler;
  entry.handler = std::move(handler);
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::redirect(const std::string& path, const std::string& target, int status)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.kind = sState::eRedirect;
  entry.target = target;
  entry.status = status;
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::serveWithoutLength(const std::string& path, std::string body, eLength length,
                                         std::string contentType)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.body = std::make_shared<const std::string>(std::move(body));
  entry.contentType = std::move(contentType);
  // This answer carries no announced length, so eLengthKnown is taken as eLengthClose.
  entry.length = length == eLengthKnown ? eLengthClose : length;
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::refuseHead(const std::string& path)
{
  std::lock_guard guard(m_state->lock);
  m_state->headRefused.insert(path);
}

void cFakeHttpServer::stall(const std::string& path, size_t afterBytes)
{
  std::lock_guard guard(m_state->lock);
  // Shares its slot with throttle: the later of the two calls for a path wins.
  m_state->rates[path] = {0, afterBytes, true};
}

// A rate of 0 gives an unshaped entry, which lifts an earlier throttle or stall for later
// requests.
void cFakeHttpServer::throttle(const std::string& path, size_t bytesPerSecond, size_t burstBytes)
{
  std::lock_guard guard(m_state->lock);
  m_state->rates[path] = {bytesPerSecond, burstBytes};
}

void cFakeHttpServer::serveEndless(const std::string& path, Generator generator, std::string contentType,
                                   eLength length)
{
  std::lock_guard guard(m_state->lock);
  sState::sEntry entry;
  entry.kind = sState::eEndless;
  entry.generator = std::move(generator);
  entry.contentType = std::move(contentType);
  entry.length = length == eLengthKnown ? eLengthClose : length;
  m_state->entries[path] = std::move(entry);
}

void cFakeHttpServer::dropConnections(const std::string& path)
{
  std::lock_guard guard(m_state->lock);
  // A body begun under generation 0 sees 1 at its next check and ends; a later request starts with
  // 1 and is unaffected.
  ++m_state->drops[path];
}

std::vector<cFakeHttpServer::Request> cFakeHttpServer::requests() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->seen;
}

size_t cFakeHttpServer::requestCount() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->seen.size();
}

// Method and path are compared exactly, and the path excludes the query: "/a?x=1" counts under
// "/a".
size_t cFakeHttpServer::count(const std::string& method, const std::string& path, bool ranged) const
{
  std::lock_guard guard(m_state->lock);
  size_t found = 0;
  for (const Request& request : m_state->seen) {
    if (request.method == method && request.path == path && (!ranged || !request.range.empty())) ++found;
  }
  return found;
}
