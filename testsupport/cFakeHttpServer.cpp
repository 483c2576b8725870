#include "testsupport/cFakeHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

struct cFakeHttpServer::sState {
  struct sEntry {
    std::string body;
    std::string contentType;
    int status = 200;
    size_t getLimit = std::string::npos;
  };

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  bool secure = false;
  int port = -1;
  mutable std::mutex lock;
  std::map<std::string, sEntry> entries;
  std::vector<Request> seen;
  bool ignoreRanges = false;

  void handle(const httplib::Request& request, httplib::Response& response)
  {
    std::lock_guard guard(lock);
    seen.push_back({request.method, request.path, request.get_header_value("Range")});
    auto found = entries.find(request.path);
    if (found == entries.end()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    // The library applies the parsed ranges after the handler; the request object is the
    // server's own, so forgetting them here sends the whole body.
    if (ignoreRanges) const_cast<httplib::Request&>(request).ranges.clear();
    const sEntry& entry = found->second;
    response.status = entry.status;
    const size_t limit = request.method == "GET" ? entry.getLimit : std::string::npos;
    response.set_content(entry.body.substr(0, limit), entry.contentType.c_str());
  }
};

cFakeHttpServer::cFakeHttpServer() : m_state(std::make_unique<sState>())
{
  m_state->server = std::make_unique<httplib::Server>();
  start();
}

cFakeHttpServer::cFakeHttpServer(const std::string& certFile, const std::string& keyFile)
    : m_state(std::make_unique<sState>())
{
  m_state->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  m_state->secure = true;
  start();
}

void cFakeHttpServer::start()
{
  sState& state = *m_state;
  if (!state.server->is_valid()) return;
  auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
    state.handle(request, response);
  };
  state.server->Get(".*", handler);
  state.port = state.server->bind_to_any_port("127.0.0.1");
  if (state.port <= 0) return;
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!state.server->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

cFakeHttpServer::~cFakeHttpServer()
{
  m_state->server->stop();
  if (m_state->thread.joinable()) m_state->thread.join();
}

bool cFakeHttpServer::running() const
{
  return m_state->server->is_running();
}

std::string cFakeHttpServer::url(const std::string& path) const
{
  return std::string(m_state->secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_state->port) + path;
}

void cFakeHttpServer::serve(const std::string& path, std::string body, std::string contentType)
{
  std::lock_guard guard(m_state->lock);
  m_state->entries[path] = {std::move(body), std::move(contentType), 200};
}

void cFakeHttpServer::fail(const std::string& path, int status)
{
  std::lock_guard guard(m_state->lock);
  m_state->entries[path] = {"error " + std::to_string(status), "text/plain", status};
}

void cFakeHttpServer::ignoreRanges(bool ignore)
{
  std::lock_guard guard(m_state->lock);
  m_state->ignoreRanges = ignore;
}

void cFakeHttpServer::truncate(const std::string& path, size_t bytes)
{
  std::lock_guard guard(m_state->lock);
  m_state->entries[path].getLimit = bytes;
}

std::vector<cFakeHttpServer::Request> cFakeHttpServer::requests() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->seen;
}

size_t cFakeHttpServer::count(const std::string& method, const std::string& path, bool ranged) const
{
  std::lock_guard guard(m_state->lock);
  size_t found = 0;
  for (const Request& request : m_state->seen) {
    if (request.method == method && request.path == path && (!ranged || !request.range.empty())) ++found;
  }
  return found;
}
