// The fake web server's answers as a plain libcurl client sees them.
#include "testsupport/cFakeHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Answer = cFakeHttpServer::Answer;
using Request = cFakeHttpServer::Request;

struct sFetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;
  std::string body;
};

size_t appendText(char* data, size_t size, size_t count, void* user)
{
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

sFetched fetch(const std::string& url, const char* method = "GET", const std::string& postBody = "")
{
  sFetched out;
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendText);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendText);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &out.headers);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
  if (std::string(method) == "HEAD") curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  if (std::string(method) == "POST") curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, postBody.c_str());
  out.code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &out.status);
  curl_easy_cleanup(handle);
  return out;
}

TEST(cFakeHttpServerTest, HandlersSeeTheWholeRequest)
{
  cFakeHttpServer server;
  server.handle("/api", [](const Request& seen) {
    Answer answer;
    answer.status = 201;
    answer.headers = {{"X-Echo", seen.method + " " + seen.query + " " + seen.body + " " + seen.header("x-mark")}};
    answer.body = "made";
    return answer;
  });
  CURL* handle = curl_easy_init();
  std::string headers;
  struct curl_slist* list = curl_slist_append(nullptr, "X-Mark: m1");
  curl_easy_setopt(handle, CURLOPT_URL, server.url("/api?a=1&b=%20").c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, "k=v");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendText);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &headers);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendText);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
  ASSERT_EQ(curl_easy_perform(handle), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_easy_cleanup(handle);
  EXPECT_EQ(status, 201);
  EXPECT_NE(headers.find("X-Echo: POST a=1&b=%20 k=v m1"), std::string::npos) << headers;
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api");
}

TEST(cFakeHttpServerTest, RedirectsAndRefusedHead)
{
  cFakeHttpServer server;
  server.serve("/file", "content", "text/plain");
  server.refuseHead("/file");
  server.redirect("/old", "/file", 301);

  const sFetched moved = fetch(server.url("/old"));
  EXPECT_EQ(moved.status, 301);
  EXPECT_NE(moved.headers.find("Location: /file"), std::string::npos) << moved.headers;

  const sFetched head = fetch(server.url("/file"), "HEAD");
  EXPECT_EQ(head.status, 405);
  const sFetched get = fetch(server.url("/file"));
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "content");
  EXPECT_EQ(server.count("HEAD", "/file"), 1u);
  EXPECT_EQ(server.count("GET", "/file"), 1u);
}

TEST(cFakeHttpServerTest, AnswersWithoutLength)
{
  cFakeHttpServer server;
  server.serveWithoutLength("/chunked", "abc", cFakeHttpServer::eLengthChunked);
  server.serveWithoutLength("/closed", "defg", cFakeHttpServer::eLengthClose);
  server.handle("/handler", [](const Request&) {
    Answer answer;
    answer.body = std::string(100000, 'h');
    answer.length = cFakeHttpServer::eLengthClose;
    return answer;
  });
  const sFetched chunked = fetch(server.url("/chunked"));
  EXPECT_EQ(chunked.body, "abc");
  EXPECT_NE(chunked.headers.find("Transfer-Encoding: chunked"), std::string::npos) << chunked.headers;
  for (const char* path : {"/closed", "/handler"}) {
    const sFetched closed = fetch(server.url(path));
    EXPECT_EQ(closed.code, CURLE_OK) << path;
    EXPECT_EQ(closed.headers.find("Content-Length"), std::string::npos) << closed.headers;
    EXPECT_EQ(closed.headers.find("chunked"), std::string::npos) << closed.headers;
  }
  EXPECT_EQ(fetch(server.url("/closed")).body, "defg");
  EXPECT_EQ(fetch(server.url("/handler")).body.size(), 100000u);
}

TEST(cFakeHttpServerTest, ThrottledBodyArrivesWhole)
{
  cFakeHttpServer server;
  std::string body;
  for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
  server.serve("/slow", body, "text/plain");
  server.throttle("/slow", 20000);
  const sFetched slow = fetch(server.url("/slow"));
  EXPECT_EQ(slow.code, CURLE_OK);
  EXPECT_EQ(slow.body, body);
}

TEST(cFakeHttpServerTest, EndlessBodyStopsWhenTheServerGoes)
{
  auto server = std::make_unique<cFakeHttpServer>();
  server->serveEndless("/radio", [](size_t offset) { return std::string(1000, static_cast<char>('0' + offset / 1000 % 10)); });
  server->throttle("/radio", 100000);
  const std::string url = server->url("/radio");
  std::atomic<size_t> received{0};
  std::atomic<int> result{-1};
  std::thread reader([&] {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                     +[](char*, size_t size, size_t count, void* user) {
                       *static_cast<std::atomic<size_t>*>(user) += size * count;
                       return size * count;
                     });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (received < 5000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(received, 5000u);
  server.reset();
  reader.join();
  // Close-delimited: the server's going ends the body, which libcurl takes as its end.
  EXPECT_EQ(result, CURLE_OK);
}

}  // namespace
