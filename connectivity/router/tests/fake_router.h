// A pocket router's web interface on 127.0.0.1 for the router tests: scripted answers to the
// login form and the status query, every request recorded with its raw target, body and
// headers, and a session cookie handed out at login. Runs on its own thread until destroyed.
#pragma once

// The same configuration the test support library's server is built with.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace router_test {

class cFakeRouter {
public:
  struct Request {
    std::string method;
    std::string target;  // path and raw query
    std::string body;
    std::string contentType;
    std::string referer;
    std::string requestedWith;
    std::string cookie;
  };
  struct Answer {
    int status = 200;
    std::string body;
  };

  cFakeRouter()
  {
    m_server.Post("/goform/goform_set_cmd_process", [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response, m_login);
      response.set_header("Set-Cookie", "stok=session42; Path=/");
    });
    m_server.Get("/goform/goform_get_cmd_process", [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response, m_status);
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~cFakeRouter()
  {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  cFakeRouter(const cFakeRouter&) = delete;
  cFakeRouter& operator=(const cFakeRouter&) = delete;

  // The gateway text that reaches this router: address and port.
  std::string gateway() const { return "127.0.0.1:" + std::to_string(m_port); }

  void loginAnswer(int status, std::string body)
  {
    std::lock_guard guard(m_lock);
    m_login = {status, std::move(body)};
  }
  void statusAnswer(int status, std::string body)
  {
    std::lock_guard guard(m_lock);
    m_status = {status, std::move(body)};
  }

  std::vector<Request> requests() const
  {
    std::lock_guard guard(m_lock);
    return m_requests;
  }

private:
  void answer(const httplib::Request& request, httplib::Response& response, const Answer& scripted)
  {
    std::lock_guard guard(m_lock);
    m_requests.push_back({request.method, request.target, request.body, request.get_header_value("Content-Type"),
                          request.get_header_value("Referer"), request.get_header_value("X-Requested-With"),
                          request.get_header_value("Cookie")});
    response.status = scripted.status;
    response.set_content(scripted.body, "text/html");
  }

  httplib::Server m_server;
  std::thread m_thread;
  int m_port = -1;
  mutable std::mutex m_lock;
  Answer m_login{200, R"({"result":"0"})"};
  Answer m_status;
  std::vector<Request> m_requests;
};

}  // namespace router_test
