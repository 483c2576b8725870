// The web side of the online update tests: the web client's two services as small libcurl
// functions of the test's own (the slot the real web client fills later), update packages
// made as zip files, and an HTTPS server that can hold an answer back until the test lets it
// go, for downloads whose size is not known yet or that stall half way.
#pragma once

#include "app/update/update_hooks.h"
#include "sound/bassio/curl_safe.h"

#include <curl/curl.h>
#include <httplib.h>
#include <minizip/zip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace update_test {

inline size_t appendToString(char* data, size_t size, size_t count, void* out)
{
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// GET and HEAD over libcurl with the program's safe options (the test CA through
// VOCAMOR_CA_FILE), answering as the web client's services do.
inline UpdateWebHooks curlWebHooks()
{
  UpdateWebHooks hooks;
  hooks.getWebPageDefault = [](const std::string& url, long* status) {
    std::string body;
    *status = 0;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_set_safe_options(curl);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(curl);
    return body;
  };
  hooks.getHttpFileSize32 = [](const std::string& url, uint32_t* size) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_set_safe_options(curl);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) return -1;
    if (status != 200 && status != 206) return 0;
    *size = length > 0 ? static_cast<uint32_t>(length) : 0;
    return 1;
  };
  return hooks;
}

// Bytes that deflate cannot shrink, so that a package has the size it is given.
inline std::string noise(size_t size, uint32_t seed = 12345)
{
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// A zip archive of the named entries, made in the host folder `scratch`.
inline std::string makeZip(const std::string& scratch, const std::vector<std::pair<std::string, std::string>>& entries)
{
  const std::string path = scratch + "/package.zip";
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return {};
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::ifstream file(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

// An HTTPS server on 127.0.0.1 whose GET answers can be held: before anything is sent (the
// client knows no size), or after the first half of the body. HEAD always answers at once
// with the length. release() lets every held answer go on; the destructor does too.
class cHeldServer {
public:
  enum eHold { eHoldNothing, eHoldBeforeAnswer, eHoldAfterHalf };

  cHeldServer(const std::string& certFile, const std::string& keyFile) : m_server(certFile.c_str(), keyFile.c_str())
  {
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~cHeldServer()
  {
    release();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  cHeldServer(const cHeldServer&) = delete;
  cHeldServer& operator=(const cHeldServer&) = delete;

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }

  void serve(const std::string& path, std::string body, eHold hold)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[path] = {std::make_shared<const std::string>(std::move(body)), hold};
  }

  void release()
  {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_released = true;
    }
    m_wake.notify_all();
  }

  // How many GET requests reached the server.
  int gets() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_gets;
  }

private:
  struct sEntry {
    std::shared_ptr<const std::string> body;
    eHold hold = eHoldNothing;
  };

  void waitForRelease()
  {
    std::unique_lock<std::mutex> guard(m_lock);
    m_wake.wait_for(guard, std::chrono::seconds(60), [this] { return m_released; });
  }

  void answer(const httplib::Request& request, httplib::Response& response)
  {
    sEntry entry;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      const auto found = m_entries.find(request.path);
      if (found == m_entries.end()) {
        response.status = 404;
        return;
      }
      entry = found->second;
      if (request.method == "GET") ++m_gets;
    }
    if (request.method == "HEAD" || entry.hold == eHoldNothing) {
      response.set_content(*entry.body, "application/zip");
      return;
    }
    if (entry.hold == eHoldBeforeAnswer) {
      waitForRelease();
      response.set_content(*entry.body, "application/zip");
      return;
    }
    const auto body = entry.body;
    response.set_content_provider(body->size(), "application/zip",
                                  [this, body](size_t offset, size_t length, httplib::DataSink& sink) {
                                    const size_t half = body->size() / 2;
                                    if (offset >= half) waitForRelease();
                                    const size_t end = offset < half ? half : body->size();
                                    return sink.write(body->data() + offset, std::min(length, end - offset));
                                  });
  }

  httplib::SSLServer m_server;
  std::thread m_thread;
  int m_port = -1;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_released = false;
  int m_gets = 0;
  std::map<std::string, sEntry> m_entries;
};

}  // namespace update_test
