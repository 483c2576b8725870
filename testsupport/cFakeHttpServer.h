// A web server on 127.0.0.1 for tests of HTTP and HTTPS clients: serves bodies by path (HEAD
// answers with the length, GET honours Range unless told to ignore it), answers chosen paths
// with an error status, a handler, a redirect, a body without a length, a throttled or an
// endless body, and records every request it saw. Runs on its own thread until destroyed;
// bodies still being sent then end at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class cFakeHttpServer {
public:
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  // One request as the server saw it.
  struct Request {
    std::string method;
    std::string path;
    std::string range;  // the Range header, empty when none
    std::string query;  // the text after "?" as sent, empty when none
    HeaderList headers;
    std::string body;
    std::string tlsVersion;  // of the connection ("TLSv1.2"); empty for plain HTTP
    std::string tlsCipher;

    // The value of the first header of that name (case-insensitive); empty when none.
    std::string header(const std::string& name) const;
  };

  // How an answer's end is told: by Content-Length, by chunked transfer encoding, or by the
  // server closing the connection.
  enum eLength { eLengthKnown, eLengthChunked, eLengthClose };

  // What a handler answers.
  struct Answer {
    int status = 200;
    HeaderList headers;  // sent in order; one name may come twice
    std::string body;
    std::string contentType = "text/plain";
    eLength length = eLengthKnown;
  };
  using Handler = std::function<Answer(const Request&)>;

  // The body of an endless answer: the piece that starts at `offset`; an empty piece ends it.
  using Generator = std::function<std::string(size_t offset)>;

  // How long a connection may take to send its request. The library's own wait is a few host
  // seconds, which a client held up on a loaded host can pass, and it then closes the
  // connection unanswered (the client sees an empty reply). eRequestWaitPatient waits a bound
  // that grows with the build's slowness and answers one request per connection, so that no
  // idle connection holds one of the server's threads that long.
  enum eRequestWait { eRequestWaitLibrary, eRequestWaitPatient };

  // A plain HTTP server on an ephemeral port.
  cFakeHttpServer();
  explicit cFakeHttpServer(eRequestWait requestWait);
  // An HTTPS server with the PEM certificate and key (see cFakeHttpCa).
  cFakeHttpServer(const std::string& certFile, const std::string& keyFile);
  ~cFakeHttpServer();
  cFakeHttpServer(const cFakeHttpServer&) = delete;
  cFakeHttpServer& operator=(const cFakeHttpServer&) = delete;

  // Whether the server listens.
  bool running() const;
  // The port it listens on.
  int port() const;
  // The URL of `path` ("/book.mp3") on this server, with the right scheme and port; with a
  // host ("api.example.localhost") that name stands in for 127.0.0.1.
  std::string url(const std::string& path) const;
  std::string url(const std::string& host, const std::string& path) const;

  // Serves `body` at `path`.
  void serve(const std::string& path, std::string body, std::string contentType = "application/octet-stream");
  // Answers every request for `path` with `status` and a short text body.
  void fail(const std::string& path, int status);
  // With true, GET sends the whole body whatever Range asks (a server that ignores ranges).
  void ignoreRanges(bool ignore);
  // GET of `path` sends at most its first `bytes` (ranges cut to them); HEAD still announces
  // the whole body, as a server whose file shrank.
  void truncate(const std::string& path, size_t bytes);

  // Every method (GET, HEAD, POST, PUT, DELETE) of `path` is answered by the handler, which
  // runs on the server's thread.
  void handle(const std::string& path, Handler handler);
  // Answers `path` with `status` and a Location of `target` (a path of this server or a URL).
  void redirect(const std::string& path, const std::string& target, int status = 302);
  // Serves `body` at `path` without a Content-Length: chunked or ended by closing.
  void serveWithoutLength(const std::string& path, std::string body, eLength length,
                          std::string contentType = "application/octet-stream");
  // HEAD of `path` gets 405 Method Not Allowed; other methods are served as before.
  void refuseHead(const std::string& path);
  // GET bodies of `path` (served, without length or endless) go out at most `bytesPerSecond`,
  // after their first `burstBytes` sent at once (as a radio server fills a new listener's buffer).
  void throttle(const std::string& path, size_t bytesPerSecond, size_t burstBytes = 0);
  // GET bodies of `path` (served, without length or endless) stop after their first
  // `afterBytes`, headers sent: the connection stays open, silent, until dropped or the server
  // goes (a server that stalls).
  void stall(const std::string& path, size_t afterBytes = 0);
  // An endless body at `path`, without a length, made by the generator as it is sent.
  void serveEndless(const std::string& path, Generator generator, std::string contentType = "audio/mpeg",
                    eLength length = eLengthClose);

  // Ends the bodies of `path` now being sent (throttled, without length or endless): their
  // connections close. Later requests are answered as before.
  void dropConnections(const std::string& path);

  // The requests seen so far, in order.
  std::vector<Request> requests() const;
  // How many requests were seen in all.
  size_t requestCount() const;
  // How many requests of `method` for `path` were seen; those with a Range header when `ranged`.
  size_t count(const std::string& method, const std::string& path, bool ranged = false) const;

private:
  struct sState;
  void start(eRequestWait requestWait = eRequestWaitLibrary);

  std::unique_ptr<sState> m_state;
};
