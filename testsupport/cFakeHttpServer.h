// A web server on 127.0.0.1 for tests of HTTP and HTTPS clients: serves bodies by path (HEAD
// answers with the length, GET honours Range unless told to ignore it), answers chosen paths
// with an error status, and records every request it saw. Runs on its own thread until destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

class cFakeHttpServer {
public:
  // One request as the server saw it.
  struct Request {
    std::string method;
    std::string path;
    std::string range;  // the Range header, empty when none
  };

  // A plain HTTP server on an ephemeral port.
  cFakeHttpServer();
  // An HTTPS server with the PEM certificate and key (see cFakeHttpCa).
  cFakeHttpServer(const std::string& certFile, const std::string& keyFile);
  ~cFakeHttpServer();
  cFakeHttpServer(const cFakeHttpServer&) = delete;
  cFakeHttpServer& operator=(const cFakeHttpServer&) = delete;

  // Whether the server listens.
  bool running() const;
  // The URL of `path` ("/book.mp3") on this server, with the right scheme and port.
  std::string url(const std::string& path) const;

  // Serves `body` at `path`.
  void serve(const std::string& path, std::string body, std::string contentType = "application/octet-stream");
  // Answers every request for `path` with `status` and a short text body.
  void fail(const std::string& path, int status);
  // With true, GET sends the whole body whatever Range asks (a server that ignores ranges).
  void ignoreRanges(bool ignore);
  // GET of `path` sends at most its first `bytes` (ranges cut to them); HEAD still announces
  // the whole body, as a server whose file shrank.
  void truncate(const std::string& path, size_t bytes);

  // The requests seen so far, in order.
  std::vector<Request> requests() const;
  // How many requests of `method` for `path` were seen; those with a Range header when `ranged`.
  size_t count(const std::string& method, const std::string& path, bool ranged = false) const;

private:
  struct sState;
  void start();

  std::unique_ptr<sState> m_state;
};
